#include "compositing/gl/PictureCoverage.h"

#include <cmath>

#include "compositing/gl/GLApi.h"

namespace {

constexpr double kEdgeAllowance = 1.0 / 64;  // of a pixel

}  // namespace

SKvPictureCoverage SKvPictureCoverage::Placed(double left, double top, double right, double bottom, std::int32_t width,
                                              std::int32_t height) const {
    SKvPictureCoverage placed;
    const double sx = (right - left) / (width > 0 ? width : 1), sy = (bottom - top) / (height > 0 ? height : 1);
    for (std::size_t i = 0; i < corners.size(); ++i)
        placed.corners[i] = {left + corners[i][0] * sx, top + corners[i][1] * sy};
    return placed;
}

CKvCoverageClip::CKvCoverageClip(const std::optional<SKvPictureCoverage>& coverage) {
    if (!coverage) return;
    const auto& c = coverage->corners;
    const double cx = (c[0][0] + c[1][0] + c[2][0] + c[3][0]) / 4, cy = (c[0][1] + c[1][1] + c[2][1] + c[3][1]) / 4;
    // The planes are taken through the model-view matrix in force now, as the quad that they clip is.
    for (std::size_t i = 0; i < c.size(); ++i) {
        const auto& from = c[i];
        const auto& to = c[(i + 1) % c.size()];
        // The edge's unit normal, turned towards the centre: whichever way a mirror or a turn ordered the corners.
        double a = from[1] - to[1], b = to[0] - from[0];
        const double length = std::hypot(a, b);
        if (length > 0) {
            a /= length;
            b /= length;
        }
        double d = -(a * from[0] + b * from[1]);
        if (a * cx + b * cy + d < 0) {
            a = -a;
            b = -b;
            d = -d;
        }
        // A pixel whose centre lies on the edge (a crop of whole rows moves the picture by half of one) is the
        // picture's, as the software engine samples it there.
        const GLdouble plane[4] = {a, b, 0, d + kEdgeAllowance};
        glClipPlane(GLenum(GL_CLIP_PLANE0 + i), plane);
        glEnable(GLenum(GL_CLIP_PLANE0 + i));
    }
    m_active = true;
}

CKvCoverageClip::~CKvCoverageClip() {
    if (!m_active) return;
    for (GLenum i = 0; i < 4; ++i) glDisable(GL_CLIP_PLANE0 + i);
}
