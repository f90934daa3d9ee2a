#include "compositing/gl/GLWarpMesh.h"

#include "compositing/gl/GLApi.h"
#include "grading/WarpMesh.h"

CKvGLWarpMeshes::~CKvGLWarpMeshes() {
    for (auto& [mesh, list] : m_lists)
        if (list.name) glDeleteLists(list.name, 1);
}

void CKvGLWarpMeshes::Forget(const CKvWarpMesh& mesh) {
    const auto found = m_lists.find(&mesh);
    if (found == m_lists.end()) return;
    if (found->second.name) glDeleteLists(found->second.name, 1);
    m_lists.erase(found);
}

void CKvGLWarpMeshes::Draw(const CKvWarpMesh& mesh, const CKvRect& source, const CKvRect& destination) {
    const bool placed = destination.left < destination.right && destination.top < destination.bottom;
    if (placed) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // The unit square onto the destination rectangle.
        glTranslated(destination.left, destination.top, 0);
        glScaled(destination.Width(), destination.Height(), 1);
    }
    // Meshes are not told to us when they go: a bounded number of lists stays, the rest are made again.
    if (m_lists.size() >= kMaxLists && !m_lists.count(&mesh)) {
        for (auto& [known, kept] : m_lists)
            if (kept.name) glDeleteLists(kept.name, 1);
        m_lists.clear();
    }
    List& list = m_lists[&mesh];
    const bool sourceChanged =
        !mesh.IsPixelMapping() && (source.left != list.source.left || source.top != list.source.top ||
                                   source.right != list.source.right || source.bottom != list.source.bottom);
    const bool stale =
        list.name == 0 || list.revision != mesh.GetRevision() || list.faces != mesh.GetFaces().size() || sourceChanged;
    if (list.name == 0) list.name = glGenLists(1);
    if (list.name == 0) {
        if (placed) glPopMatrix();
        return;
    }
    if (IsGlExtensionSupported("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAX_ANISOTROPY_EXT, mesh.GetAnisotropy());
    ClearGlErrors();
    if (stale) {
        list.source = source;
        list.revision = mesh.GetRevision();
        list.faces = mesh.GetFaces().size();
        ++m_compiles;
        // Compiled, then called like every later draw: Mesa draws a list's quads through another path than
        // the same quads given at once, and the two split them along different diagonals.
        glNewList(list.name, GL_COMPILE);
        const auto& vertices = mesh.GetVertices();
        for (const CKvWarpMesh::Face& face : mesh.GetFaces()) {
            glBegin(face.corners == 4 ? GL_QUADS : GL_TRIANGLES);
            for (std::uint32_t corner = 0; corner < face.corners; ++corner) {
                const CKvWarpMesh::Vertex& v = vertices[face.index[corner]];
                double u = v.givenU, w = v.givenV;
                if (!mesh.IsPixelMapping()) {
                    u = source.left + (source.right - source.left) * v.givenU;
                    w = source.top + (source.bottom - source.top) * v.givenV;
                }
                glColor4d(1, 1, 1, v.alpha);
                kvgl::MultiTexCoord2d(GL_TEXTURE0, u, w);
                glVertex2d(v.x, v.y);
            }
            glEnd();
        }
        glEndList();
    }
    glCallList(list.name);
    if (IsGlExtensionSupported("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    ClearGlErrors();
    if (placed) glPopMatrix();
}
