#include "compositing/gl/GLApi.h"

namespace kvgl {

bool HasEngineEntryPoints() {
    const CKvGlEntryPoints& e = GlEntryPoints();
    return e.glGenProgramsARB && e.glDeleteProgramsARB && e.glProgramStringARB && e.glBindProgramARB &&
           e.glProgramLocalParameter4dARB && e.glGenFramebuffersEXT && e.glBindFramebufferEXT &&
           e.glFramebufferTexture2DEXT && e.glCheckFramebufferStatusEXT && e.glActiveTextureARB &&
           e.glMultiTexCoord2dARB && IsGlExtensionSupported("GL_ARB_texture_rectangle");
}

}  // namespace kvgl
