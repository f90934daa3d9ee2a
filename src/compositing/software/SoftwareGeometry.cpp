#include "compositing/software/SoftwareGeometry.h"

#include <algorithm>
#include <cmath>

#include "compositing/software/SoftwareSurface.h"
#include "grading/WarpMesh.h"

CKvWorkingPicture BindSurfaceForPass(CKvSoftwareSurface& surface, std::int32_t width, std::int32_t height,
                                     bool transformByMatrix, bool filter) {
    std::int32_t sw = 0, sh = 0;
    (void)surface.GetPictureSize(sw, sh);
    // The part of the source that the pass shows, centred, as the engine on screen binds it.
    const std::int32_t left = (sw - width) / 2, top = (sh - height) / 2;
    const bool flipH = surface.flipHorizontal, flipV = surface.flipVertical;
    const CKvTransform2D& transform = surface.transform;
    const bool warp = transformByMatrix && (!transform.IsIdentity() || transform.GetCrop().IsActive());
    if (!warp && !flipH) {
        // Whole rows as they lie; only a pass larger than the source keeps a transparent border.
        const bool covered = width <= sw && height <= sh;
        CKvWorkingPicture out = covered ? CKvWorkingPicture(width, height, CKvWorkingPicture::Uncleared{})
                                        : CKvWorkingPicture(width, height);
        const std::int32_t first = std::max(0, -left), last = std::min(width, sw - left);
        for (std::int32_t y = 0; y < height; ++y) {
            const std::int32_t sy = flipV ? top + (height - 1 - y) : top + y;
            if (sy < 0 || sy >= sh) continue;
            surface.ReadRow(sy, left + first, last - first, out.At(first, y));
        }
        return out;
    }
    const CKvWorkingPicture& source =
        surface.GetKind() == CKvWalkSurface::EKind::InputFrame ? surface.Pixels() : surface.Target();
    CKvWorkingPicture out(width, height);
    if (!warp) {
        for (std::int32_t y = 0; y < height; ++y) {
            std::int32_t sy = top + y;
            if (flipV) sy = top + (height - 1 - y);
            if (sy < 0 || sy >= sh) continue;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::int32_t sx = left + (width - 1 - x);
                if (sx < 0 || sx >= sw) continue;
                std::copy_n(source.At(sx, sy), 4, out.At(x, y));
            }
        }
        return out;
    }
    CKvRect crop{0, 0, width, height};
    if (transform.GetCrop().IsActive()) {
        CKvRect rect;
        if (transform.GetCrop().GetRect(width, height, rect)) (void)crop.Intersect(rect);
    }
    const bool linear = surface.mayBeFiltered && filter;
    const double cx = width * 0.5, cy = height * 0.5;
    const double scx = sw * 0.5, scy = sh * 0.5;
    // The picture is drawn as one quad: the shown part widened by the margin the source has on both sides of it.
    // Pixels whose centre the quad does not cover stay transparent (a centre on its left or top edge is covered,
    // one on its right or bottom edge is not), as the screen rasterises it.
    const double marginX = std::max(0, std::min(left, sw - left - width));
    const double marginY = std::max(0, std::min(top, sh - top - height));
    const double quadLeft = left - marginX, quadRight = left + width + marginX;
    const double quadTop = top - marginY, quadBottom = top + height + marginY;
    for (std::int32_t y = crop.top; y < crop.bottom; ++y) {
        for (std::int32_t x = crop.left; x < crop.right; ++x) {
            double u = 0, v = 0;
            transform.ApplyInverse(x + 0.5 - cx, y + 0.5 - cy, u, v);
            u += scx;
            v += scy;
            if (u < quadLeft || u >= quadRight || v < quadTop || v >= quadBottom) continue;
            if (flipH) u = 2.0 * left + width - u;
            if (flipV) v = 2.0 * top + height - v;
            source.Sample(u, v, linear, out.At(x, y));
        }
    }
    return out;
}

bool BindsAsItLies(const CKvSoftwareSurface& surface, std::int32_t width, std::int32_t height, bool transformByMatrix) {
    std::int32_t sw = 0, sh = 0;
    if (surface.GetKind() != CKvWalkSurface::EKind::InputFrame || !surface.GetPictureSize(sw, sh)) return false;
    const CKvTransform2D& transform = surface.transform;
    const bool warp = transformByMatrix && (!transform.IsIdentity() || transform.GetCrop().IsActive());
    return !warp && !surface.flipHorizontal && !surface.flipVertical && sw == width && sh == height;
}

CKvWorkingPicture WarpThroughMesh(const CKvWorkingPicture& source, const CKvWarpMesh& mesh, bool linear) {
    // Positions in mesh units span the picture, texture coordinates are normalised over it (or its pixels with
    // pixel mapping); each face's pixels take the colour there and the vertices' alpha, blended as the screen
    // blends a mesh pass (colour times alpha, alpha squared over transparent black). A quadrilateral is two
    // triangles split along its second diagonal (corners 0, 1, 3 and 1, 2, 3), as the screen splits it.
    CKvWorkingPicture out(source.width, source.height);
    const auto& vertices = mesh.GetVertices();
    const double w = source.width, h = source.height;
    const auto corner = [&](std::uint32_t index, double& x, double& y, double& u, double& v, double& a) {
        const CKvWarpMesh::Vertex& vertex = vertices[index];
        x = vertex.x * w;
        y = vertex.y * h;
        u = mesh.IsPixelMapping() ? vertex.givenU : vertex.givenU * w;
        v = mesh.IsPixelMapping() ? vertex.givenV : vertex.givenV * h;
        a = vertex.alpha;
    };
    const auto triangle = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, bool secondHalf) {
        if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) return;
        double x[3], y[3], u[3], v[3], a[3];
        corner(i0, x[0], y[0], u[0], v[0], a[0]);
        corner(i1, x[1], y[1], u[1], v[1], a[1]);
        corner(i2, x[2], y[2], u[2], v[2], a[2]);
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-12) return;
        const std::int32_t left = std::max(0, static_cast<std::int32_t>(std::floor(std::min({x[0], x[1], x[2]}))));
        const std::int32_t right =
            std::min(source.width, static_cast<std::int32_t>(std::ceil(std::max({x[0], x[1], x[2]}))));
        const std::int32_t top = std::max(0, static_cast<std::int32_t>(std::floor(std::min({y[0], y[1], y[2]}))));
        const std::int32_t bottom =
            std::min(source.height, static_cast<std::int32_t>(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (std::int32_t py = top; py < bottom; ++py)
            for (std::int32_t px = left; px < right; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                // Barycentric weights of the pixel centre; a centre on a quadrilateral's diagonal belongs to its
                // first half only.
                const double b1 = ((cx - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (cy - y[0])) / area;
                const double b2 = ((x[1] - x[0]) * (cy - y[0]) - (cx - x[0]) * (y[1] - y[0])) / area;
                const double b0 = 1.0 - b1 - b2;
                if (b0 < 0 || b1 < 0 || b2 < 0 || (secondHalf && b1 == 0)) continue;
                float colour[4];
                source.Sample(b0 * u[0] + b1 * u[1] + b2 * u[2], b0 * v[0] + b1 * v[1] + b2 * v[2], linear, colour);
                const float alpha = static_cast<float>(b0 * a[0] + b1 * a[1] + b2 * a[2]);
                float* dst = out.At(px, py);
                for (int k = 0; k < 3; ++k) dst[k] = colour[k] * alpha + dst[k] * (1.0f - alpha);
                dst[3] = alpha * alpha + dst[3] * (1.0f - alpha);
            }
    };
    for (const CKvWarpMesh::Face& face : mesh.GetFaces()) {
        if (face.corners == 4) {
            triangle(face.index[0], face.index[1], face.index[3], false);
            triangle(face.index[1], face.index[2], face.index[3], true);
        } else {
            triangle(face.index[0], face.index[1], face.index[2], false);
        }
    }
    return out;
}

void DrawStereoGridLines(CKvWorkingPicture& picture, const CKvStereoGrid& grid, bool rightOffset) {
    const double w = picture.width, h = picture.height;
    const double step = w / grid.cellsAcross;
    if (!(step > 0) || !std::isfinite(step)) return;
    const double lw = grid.lineWidth;
    const float colour[4] = {grid.colour[0] / 255.0f, grid.colour[1] / 255.0f, grid.colour[2] / 255.0f, 1.0f};
    // The pixels whose centres c + 0.5 lie in [at - lw / 2, at + lw / 2).
    const auto span = [&](double at, std::int32_t count, std::int32_t& first, std::int32_t& last) {
        first = std::max(0, static_cast<std::int32_t>(std::ceil(at - lw * 0.5 - 0.5)));
        last = std::min(count, static_cast<std::int32_t>(std::ceil(at + lw * 0.5 - 0.5)));
    };
    const auto vertical = [&](double x) {
        std::int32_t first = 0, last = 0;
        span(x, picture.width, first, last);
        for (std::int32_t column = first; column < last; ++column)
            for (std::int32_t y = 0; y < picture.height; ++y) std::copy_n(colour, 4, picture.At(column, y));
    };
    const auto horizontal = [&](double y) {
        std::int32_t first = 0, last = 0;
        span(y, picture.height, first, last);
        for (std::int32_t row = first; row < last; ++row)
            for (std::int32_t x = 0; x < picture.width; ++x) std::copy_n(colour, 4, picture.At(x, row));
    };
    const double x0 = rightOffset ? w * 0.5 + w * grid.offset : w * 0.5 - w * grid.offset;
    for (double x = x0; x >= -lw; x -= step) vertical(x);
    for (double x = x0 + step; x <= w + lw; x += step) vertical(x);
    for (double y = h * 0.5; y >= -lw; y -= step) horizontal(y);
    for (double y = h * 0.5 + step; y <= h + lw; y += step) horizontal(y);
}
