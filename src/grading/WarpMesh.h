#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/Rect.h"
#include "core/String.h"

/// Textured triangles and quadrilaterals that map a rectangle of a source texture onto the target with a
/// geometric correction. Positions are in mesh units (the unit square spans the destination); texture
/// coordinates are normalised over the source rectangle, or texels used as they are with pixel mapping. This
/// is the mesh's data; the OpenGL engine draws it and rebuilds its display list when `GetRevision` changes.
class CKvWarpMesh {
public:
    struct Vertex {
        double x = 0, y = 0;            // mesh units
        double drawnU = 0, drawnV = 0;  // sent to OpenGL
        double givenU = 0, givenV = 0;  // as supplied
        double alpha = 1;
    };
    struct Face {
        std::uint32_t index[4] = {};
        std::uint32_t corners = 3;  // 3 or 4; a triangle's fourth index is unused
    };
    struct Point {
        double x = 0, y = 0;
    };

    CKvWarpMesh() = default;
    virtual ~CKvWarpMesh() = default;

    void AddTriangle(const Point p[3], const Point t[3]);
    void AddQuad(const Point p[4], const Point t[4]);
    void Clear();

    [[nodiscard]] const std::vector<Vertex>& GetVertices() const { return m_vertices; }
    [[nodiscard]] const std::vector<Face>& GetFaces() const { return m_faces; }
    [[nodiscard]] bool IsPixelMapping() const { return m_pixelMapping; }
    [[nodiscard]] float GetAnisotropy() const { return m_anisotropy; }
    /// Changes with every change of the geometry, and is never the same for two meshes: a display list built at
    /// another revision is stale, also when a new mesh takes the memory of one that went.
    [[nodiscard]] std::uint64_t GetRevision() const { return m_revision; }
    /// With normalised mapping, recomputes the drawn coordinates for a new source rectangle (texels); true when
    /// they changed. Pixel mapping keeps the given coordinates.
    bool UpdateDrawnCoordinates(const CKvRect& source);

    /// Reads a mesh file: comments "#…", "VERTICES n", "FACES n", "MAPPING NORMALIZED|PIXELS|NONE",
    /// "SAMPLING LINEAR|ANISOTROPIC a", faces "[ i j k (l) ]" and vertices "x y alpha u v". Null when the file
    /// cannot be read or is not acceptable, with `error` saying why; when an unreadable record ended the scan
    /// early, the report's child names it and its line.
    [[nodiscard]] static std::unique_ptr<CKvWarpMesh> ReadFile(const CKvString& path, std::unique_ptr<CKvError>& error);
    /// The same over a text in memory; `path` only labels the report.
    [[nodiscard]] static std::unique_ptr<CKvWarpMesh> ReadText(const CKvString& text, std::unique_ptr<CKvError>& error,
                                                               const CKvString& path = CKvString());

private:
    void Changed();

    std::vector<Vertex> m_vertices;
    std::vector<Face> m_faces;
    bool m_pixelMapping = false;
    float m_anisotropy = 1.0f;
    CKvRect m_cachedSource{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    std::uint64_t m_revision = 0;
};
