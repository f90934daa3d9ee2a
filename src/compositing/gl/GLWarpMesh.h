#pragma once

#include <cstdint>
#include <map>

#include "core/Rect.h"

class CKvWarpMesh;

/// Draws warp meshes for the OpenGL engine through display lists: one per mesh, rebuilt when the mesh's geometry
/// changes (its revision) or, for a normalised mesh, when the source rectangle does; otherwise replayed with one
/// call. Positions are mesh units: the unit square spans the destination rectangle. Lives on the GL thread.
class CKvGLWarpMeshes {
public:
    CKvGLWarpMeshes() = default;
    ~CKvGLWarpMeshes();
    CKvGLWarpMeshes(const CKvGLWarpMeshes&) = delete;
    CKvGLWarpMeshes& operator=(const CKvGLWarpMeshes&) = delete;

    /// `source` in texels of the rectangle texture on unit 0, `destination` in target pixels. Nothing is drawn
    /// when OpenGL gives no display list.
    void Draw(const CKvWarpMesh& mesh, const CKvRect& source, const CKvRect& destination);
    /// Forgets the list of a mesh that is going away (the compositing engine drops all at its end).
    void Forget(const CKvWarpMesh& mesh);
    /// How many times a list was compiled; a second draw with the same source compiles none.
    [[nodiscard]] std::uint64_t GetCompileCount() const { return m_compiles; }

private:
    static constexpr std::size_t kMaxLists = 64;
    struct List {
        std::uint32_t name = 0;
        std::uint64_t revision = 0;
        CKvRect source = CKvRect::Empty();
        std::size_t faces = 0;  // with the revision: a new mesh at a freed mesh's address is not taken for it
    };
    std::map<const CKvWarpMesh*, List> m_lists;
    std::uint64_t m_compiles = 0;
};
