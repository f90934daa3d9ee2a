#pragma once

#include <cstdint>
#include <memory>

#include "compositing/CompositionWalk.h"
#include "compositing/software/WorkingPicture.h"

class CKvCpuShaderMachine;
class CKvFrameBuffer;
class CKvLut;
class CKvScriptInterpreter;

/// What a layer of the software engine's walk shows: an input frame (borrowed from the source, read into floats
/// once and never written), a working picture the engine drew, or a LUT.
class CKvSoftwareSurface final : public CKvWalkSurface {
public:
    explicit CKvSoftwareSurface(CKvFrameBuffer& frame) : m_kind(EKind::InputFrame), m_frame(&frame) {}
    explicit CKvSoftwareSurface(CKvWorkingPicture picture) : m_kind(EKind::Target), m_picture(std::move(picture)) {}
    explicit CKvSoftwareSurface(std::shared_ptr<CKvLut> lut);

    [[nodiscard]] EKind GetKind() const override { return m_kind; }
    [[nodiscard]] CKvFrameBuffer* GetInputFrame() const override { return m_frame; }
    [[nodiscard]] bool GetPictureSize(std::int32_t& width, std::int32_t& height) const override;
    [[nodiscard]] EWalkLutKind GetLutKind() const override { return m_lutKind; }

    /// The pixels as floats: an input frame's are read on the first call; a target's are its own.
    [[nodiscard]] const CKvWorkingPicture& Pixels();
    /// `count` pixels of row `y` from column `x`, all within the picture, as float RGBA: an input frame's straight
    /// from the frame until its pixels have been read whole, which saves a copy of the picture.
    void ReadRow(std::int32_t y, std::int32_t x, std::int32_t count, float* rgba);
    /// A target's picture, to draw into.
    [[nodiscard]] CKvWorkingPicture& Target() { return m_picture; }
    [[nodiscard]] const std::shared_ptr<CKvLut>& Lut() const { return m_lut; }
    /// A target whose last pass drew straight into the render's target frame buffer: it holds no pixels of its
    /// own, and reading it back into that buffer is already done.
    void MarkDrawnIntoTarget() { m_drawnIntoTarget = true; }
    [[nodiscard]] bool IsDrawnIntoTarget() const { return m_drawnIntoTarget; }

    /// The kind of table the LUT is, as the walk names it.
    [[nodiscard]] static EWalkLutKind KindOf(const CKvLut& lut);

private:
    EKind m_kind;
    CKvFrameBuffer* m_frame = nullptr;
    CKvWorkingPicture m_picture;
    std::shared_ptr<CKvLut> m_lut;
    EWalkLutKind m_lutKind = EWalkLutKind::None;
    bool m_drawnIntoTarget = false;
};

[[nodiscard]] inline CKvSoftwareSurface* AsSoftwareSurface(CKvWalkSurface* surface) {
    return static_cast<CKvSoftwareSurface*>(surface);
}

/// Binds a LUT to `unit` (its cube to `unit + 1` after a shaper) and sets "__scale<unit>", "__offset<unit>" from
/// the first table of the chain. False when the machine refuses a table.
[[nodiscard]] bool BindLutToMachine(CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters, const CKvLut& lut,
                                    std::uint32_t unit);
