#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "compositing/CompositionWalk.h"
#include "compositing/gl/GLLutTexture.h"
#include "compositing/gl/PictureCoverage.h"
#include "core/Rect.h"

class CKvGLCompositingEngine;
class CKvGLRenderTarget;

/// The picture of one layer of a render on the graphics card: an input frame uploaded into one of the engine's
/// two upload textures when it is first bound, a pooled render target, or a LUT texture. Lives for one render;
/// a target goes back to the pool when the surface is released.
class CKvGLSurface final : public CKvWalkSurface {
public:
    CKvGLSurface(CKvGLCompositingEngine& engine, CKvFrameBuffer& frame);
    CKvGLSurface(CKvGLCompositingEngine& engine, CKvGLRenderTarget& target);
    CKvGLSurface(CKvGLCompositingEngine& engine, std::unique_ptr<CKvGLTexture> texture);

    [[nodiscard]] EKind GetKind() const override;
    [[nodiscard]] CKvFrameBuffer* GetInputFrame() const override { return m_frame; }
    [[nodiscard]] bool GetPictureSize(std::int32_t& width, std::int32_t& height) const override;
    [[nodiscard]] EWalkLutKind GetLutKind() const override;

    /// Binds the picture to `unit` showing a (width, height) rectangle centred in it; uploads an input frame
    /// that its texture does not hold yet. False when it is bound already.
    [[nodiscard]] bool Bind(std::int32_t width, std::int32_t height, std::uint32_t unit, bool toDestination);
    void Unbind();
    /// Copies `rect` of a target's pixels into the frame buffer (its own format and row order); only the part
    /// inside the target is read, into the matching part of the frame.
    void ReadBack(CKvFrameBuffer& frame, const CKvRect& rect) const;
    /// Starts reading `rect` of the target as RGBA floats (halves when `halves`) into the pixel-pack buffer bound
    /// now, rows back to back from its start, top row first; the driver fills it later. False without a target or
    /// when `rect` does not lie inside it.
    [[nodiscard]] bool ReadBackIntoPackBuffer(const CKvRect& rect, bool halves) const;

    [[nodiscard]] CKvGLRenderTarget* GetTarget() const { return m_target; }
    [[nodiscard]] const CKvGLTexture* GetTexture() const { return m_texture.get(); }
    /// Texture coordinates of the picture while bound: top above bottom for a picture stored bottom-up.
    [[nodiscard]] const CKvRect& GetValid() const { return m_valid; }

    /// Set on a target where a transform left part of it without picture, and on the passes drawn from it at its
    /// size; empty where the picture may lie anywhere in it.
    std::optional<SKvPictureCoverage> coverage;

protected:
    ~CKvGLSurface() override;

private:
    [[nodiscard]] bool Upload(CKvFrameBuffer& frame, std::uint32_t unit, bool linear);
    /// Reads `part` (inside the target and `rect`) as floats, row by row, into the frame's pixels at its place
    /// in `rect`.
    void ReadBackThroughFloats(CKvFrameBuffer& frame, const CKvRect& rect, const CKvRect& part) const;

    CKvGLCompositingEngine& m_engine;
    CKvFrameBuffer* m_frame = nullptr;
    CKvGLRenderTarget* m_target = nullptr;
    std::unique_ptr<CKvGLTexture> m_texture;
    bool m_bound = false;
    std::int32_t m_uploadSlot = -1;
    std::uint32_t m_unit = 0;
    CKvRect m_valid = CKvRect::Empty();
};
