#pragma once

#include <array>
#include <vector>

/// Editor marks over the picture as the display draws them: triangles and lines in window pixels (y down), each
/// vertex with its colour, not premultiplied; they are blended over the picture by their alpha.
struct CKvOverlayDrawing {
    using Colour = std::array<float, 4>;
    struct Vertex {
        double x = 0;
        double y = 0;
        Colour colour{};
    };
    std::vector<Vertex> triangles;  ///< three vertices each
    std::vector<Vertex> lines;      ///< two vertices each

    void AddTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
        triangles.insert(triangles.end(), {a, b, c});
    }
    void AddLine(const Vertex& a, const Vertex& b) { lines.insert(lines.end(), {a, b}); }
    /// A filled square centred on (x, y), `half` pixels from the centre to each edge.
    void AddSquare(double x, double y, double half, const Colour& colour) {
        const Vertex a{x - half, y - half, colour}, b{x + half, y - half, colour}, c{x + half, y + half, colour},
            d{x - half, y + half, colour};
        AddTriangle(a, b, c);
        AddTriangle(a, c, d);
    }
};
