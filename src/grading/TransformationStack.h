#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/SharedResource.h"
#include "core/Versioned.h"
#include "grading/WarpMesh.h"

class CKvXMLReader;

/// The geometry of one keyframe of a transformation stack: a keystone (offsets of the picture's corners) and
/// an optional spline mesh (offsets of a grid of control points, row by row, bilinear between them). Offsets
/// are in pixels of the picture, x to the right and y down.
struct CKvStackGeometry {
    double time = 0;  // frames from the clip start
    /// Top-left, top-right, bottom-right, bottom-left: x and y each.
    std::array<double, 8> keystone{};
    std::uint32_t gridColumns = 0;  // 0, or 2 and more
    std::uint32_t gridRows = 0;
    std::vector<double> grid;  // x, y per control point

    [[nodiscard]] bool IsIdentity() const;
    /// This geometry blended towards another (1 gives the other); grids blend only when their shapes match.
    [[nodiscard]] CKvStackGeometry Blend(const CKvStackGeometry& other, double t) const;
    /// The offset (pixels) at a point of the unit square.
    void OffsetAt(double u, double v, double& dx, double& dy) const;
};

/// The keyframed geometry correction of one eye of an asset (keystone and spline-mesh items), drawn through a
/// warp mesh that `PrepareRender` builds. Every change draws a new stamp ("*mesh"). Reference counted.
class CKvTransformationStack : public CKvSharedResource, public CKvVersioned {
public:
    /// Quads per side of the mesh built for a spline grid; a keystone alone needs one.
    static constexpr std::uint32_t kMeshSteps = 16;

    CKvTransformationStack() { AddTypeId<CKvTransformationStack>(); }
    CKvTransformationStack(const CKvTransformationStack& source);
    CKvTransformationStack& operator=(const CKvTransformationStack&) = delete;

    [[nodiscard]] CKvString GetOpName() const { return CKvString("*mesh") + CKvString::FromUInt(GetStamp()); }
    /// The geometry at the current frame (and the next keyframe's while blending) is the identity.
    [[nodiscard]] bool IsIdentity() const;

    [[nodiscard]] const std::vector<CKvStackGeometry>& GetKeyframes() const { return m_keys; }
    /// Sets the keyframe at the geometry's time (within 1e-9), or inserts it in time order.
    void SetKeyframe(const CKvStackGeometry& geometry);
    void RemoveKeyframe(double time);
    /// Positions at a frame: the last keyframe at or before it (else the first), blending linearly to the next.
    void SetFrame(double frame);
    [[nodiscard]] double GetFrame() const { return m_frame; }
    /// The geometry in effect at the current frame.
    [[nodiscard]] CKvStackGeometry GetCurrentGeometry() const;

    /// Rebuilds the mesh for a picture whose reciprocal size is given (1 / width, 1 / height) when the geometry
    /// or the size changed. Normalised mapping over the unit square.
    void PrepareRender(double reciprocalWidth, double reciprocalHeight);
    [[nodiscard]] const CKvWarpMesh& GetMesh() const { return m_mesh; }

    /// One "keyframe" element per keyframe at the indent: "time", "keystone" and, with a grid, "grid".
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the element whose start tag was just read; null with a report on failure.
    [[nodiscard]] static CKvRef<CKvTransformationStack> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

protected:
    ~CKvTransformationStack() override = default;

private:
    std::vector<CKvStackGeometry> m_keys;  // by time
    double m_frame = 0;
    CKvWarpMesh m_mesh;
    std::uint32_t m_meshStamp = 0;  // the stamp and frame the mesh was built at
    double m_meshFrame = 0;
    double m_meshReciprocal[2] = {0, 0};
};
