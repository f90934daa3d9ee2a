#include "compositing/gl/GLLutTexture.h"

#include "colour/Lut.h"
#include "compositing/gl/GLApi.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsInterface.h"

const char* GLTargetSuffix(std::uint32_t target) {
    switch (target) {
        case GL_TEXTURE_1D:
            return "/1D";
        case GL_TEXTURE_2D:
            return "/2D";
        case GL_TEXTURE_3D:
            return "/3D";
        case GL_TEXTURE_RECTANGLE_ARB:
            return "/RECT";
        default:
            return nullptr;
    }
}

namespace {

CKvString KeyOf(const CKvString& path, std::uint32_t target) {
    CKvString key = path;
    if (const char* suffix = GLTargetSuffix(target)) key.Append(suffix);
    return key;
}

IKvSettings& SettingsOr(IKvSettings* settings) {
    if (settings) return *settings;
    return CKvEnvironment::Instance().GetUserSettings();
}

}  // namespace

bool UploadLut(const CKvLut& lut, std::uint32_t target, IKvSettings* settings) {
    const std::uint32_t size = lut.GetSize();
    if (size == 0) return false;
    GLint internalFormat = GL_RGBA8;
    if (IsGlExtensionSupported("GL_ARB_texture_float") &&
        SettingsOr(settings).GetOrInitBool("ColorTransforms.EnableFloatLUTs", true))
        internalFormat = GL_RGBA16F_ARB;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    const float* data = lut.GetData().data();
    if (!lut.Is3D()) {
        GLint limit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        if (limit < GLint(size)) return false;
        if (target == GL_TEXTURE_1D) {
            glTexImage1D(target, 0, internalFormat, GLsizei(size), 0, GL_RGBA, GL_FLOAT, data);
        } else if (target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_ARB) {
            glTexImage2D(target, 0, internalFormat, GLsizei(size), 1, 0, GL_RGBA, GL_FLOAT, data);
        } else {
            return false;
        }
        return true;
    }
    if (target != GL_TEXTURE_3D) return false;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    if (limit < GLint(size)) return false;
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    kvgl::TexImage3D(target, 0, internalFormat, GLsizei(size), GLsizei(size), GLsizei(size), 0, GL_RGBA, GL_FLOAT,
                     data);
    return true;
}

CKvGLTexturePool::~CKvGLTexturePool() {
    // Textures still held elsewhere must not reach back into a pool that is gone.
    for (const auto& entry : m_textures) entry.value->m_pool = nullptr;
}

CKvRef<CKvGLLutTexture> CKvGLTexturePool::Create(const CKvString& path, std::uint32_t target) {
    return CKvRef<CKvGLLutTexture>::Adopt(new CKvGLLutTexture(this, path, target));
}

CKvRef<CKvGLLutTexture> CKvGLTexturePool::Acquire(const CKvString& path, std::uint32_t target) {
    if (target == 0) {
        for (std::uint32_t kind : {std::uint32_t(GL_TEXTURE_3D), std::uint32_t(GL_TEXTURE_1D)})
            if (CKvGLLutTexture* found = Find(KeyOf(path, kind))) return CKvRef<CKvGLLutTexture>::Retain(found);
        for (std::uint32_t kind : {std::uint32_t(GL_TEXTURE_3D), std::uint32_t(GL_TEXTURE_1D)}) {
            CKvRef<CKvGLLutTexture> made = Create(path, kind);
            if (made->GetTexture() != 0) return made;
        }
        return {};
    }
    if (CKvGLLutTexture* found = Find(KeyOf(path, target))) {
        if (found->GetTarget() != target) return {};
        return CKvRef<CKvGLLutTexture>::Retain(found);
    }
    CKvRef<CKvGLLutTexture> made = Create(path, target);
    if (made->GetTexture() == 0) return {};
    return made;
}

CKvGLLutTexture::CKvGLLutTexture(CKvGLTexturePool* pool, const CKvString& path, std::uint32_t target)
    : m_name(path), m_target(target), m_pool(pool) {
    pool->m_textures.Set(GetKey(), this);
    CKvLut lut;
    const bool upsample = !IsGlExtensionSupported("GL_ARB_texture_non_power_of_two");
    const ELutKind kind = target == GL_TEXTURE_3D ? ELutKind::Cube : ELutKind::OneD;
    if (!lut.Load(path, upsample, kind, true)) return;
    Upload(lut, pool->GetSettings());
}

CKvGLLutTexture::CKvGLLutTexture(const CKvLut& lut, IKvSettings* settings)
    : m_target(lut.Is3D() ? GL_TEXTURE_3D : GL_TEXTURE_1D) {
    Upload(lut, settings);
}

void CKvGLLutTexture::Upload(const CKvLut& lut, IKvSettings* settings) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return;
    m_texture = name;
    glBindTexture(m_target, name);
    m_valueCount = std::uint32_t(lut.GetEntryCount() * 3);
    m_size = lut.GetSize();
    if (!UploadLut(lut, m_target, settings)) {
        glDeleteTextures(1, &name);
        m_texture = 0;
        return;
    }
    const CKvLut* mapping = &lut;
    if (const CKvLut* shaper = lut.GetNext()) {
        auto chained = CKvRef<CKvGLLutTexture>::Adopt(new CKvGLLutTexture(*shaper, settings));
        if (chained->GetTexture() == 0) {
            // A cube without the shaper that addresses it would draw wrong colours: the texture fails instead.
            glDeleteTextures(1, &name);
            m_texture = 0;
            return;
        }
        m_chained = std::move(chained);
        mapping = shaper;
    }
    for (int c = 0; c < 4; ++c) {
        m_scale[c] = mapping->GetTexScale()[c];
        m_offset[c] = mapping->GetTexOffset()[c];
    }
}

CKvGLLutTexture::~CKvGLLutTexture() {
    if (m_pool && m_pool->Find(GetKey()) == this) m_pool->m_textures.Set(GetKey(), nullptr);
    m_chained = {};
    if (m_texture != 0) glDeleteTextures(1, &m_texture);
}

const CKvGLLutTexture& CKvGLLutTexture::Innermost() const {
    const CKvGLLutTexture* texture = this;
    while (texture->m_chained) texture = texture->m_chained.Get();
    return *texture;
}

CKvString CKvGLLutTexture::GetKey() const {
    return KeyOf(m_name, m_target);
}

void CKvGLTexture::Bind(std::uint32_t unit) const {
    const auto bindOne = [&](const CKvGLLutTexture& texture, std::uint32_t at) {
        kvgl::ActiveTexture(GL_TEXTURE0 + at);
        const GLenum target = texture.GetTarget();
        glBindTexture(target, texture.GetTexture());
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(m_filter));
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(m_filter));
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(m_wrapS));
        if (target != GL_TEXTURE_1D) glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(m_wrapT));
        if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(m_wrapR));
    };
    if (const CKvGLLutTexture* chained = m_texture->GetChained()) {
        bindOne(*chained, unit);
        ++unit;
    }
    bindOne(*m_texture, unit);
    kvgl::ActiveTexture(GL_TEXTURE0);
}
