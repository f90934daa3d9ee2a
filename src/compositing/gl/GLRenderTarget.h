#pragma once

#include <array>
#include <cstdint>

#include "core/Rect.h"

/// An offscreen drawing destination: a frame buffer object with a colour and a depth texture, both rectangle
/// textures. Allocated lazily and never shrunk. Binding it saves the window's viewport, scissor and matrices and
/// applies its own (an orthographic view of its pixels, row 0 at the bottom unless allocated flipped); unbinding
/// restores them. Used on the thread of the context it was made in; owners are the compositing engine's pool and
/// the SDI output.
class CKvGLRenderTarget {
public:
    CKvGLRenderTarget() = default;
    ~CKvGLRenderTarget();
    CKvGLRenderTarget(const CKvGLRenderTarget&) = delete;
    CKvGLRenderTarget& operator=(const CKvGLRenderTarget&) = delete;

    /// True at once when the target is at least that large with the same bits per channel (8, 16 or 32);
    /// otherwise reallocates. False, with no size kept, when the frame buffer is incomplete.
    [[nodiscard]] bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bits, bool flipY);
    void Bind();
    void Unbind();
    /// Unbinds and forgets the size, so that the next `Allocate` reallocates.
    void Reset();
    void BindTexture(std::uint32_t unit, bool linear);
    void UnbindTexture();
    /// Clears the colour to `rgba` (alpha ignored: 0) at the next `Bind`; the depth is left as it is.
    void RequestClear(const std::array<std::uint8_t, 4>& rgba);

    [[nodiscard]] std::uint32_t GetWidth() const { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const { return m_height; }
    [[nodiscard]] std::uint32_t GetBits() const { return m_bits; }
    /// Colour plus a 4-byte depth, the figure used for memory accounting.
    [[nodiscard]] std::uint32_t GetBytesPerPixel() const { return m_bytesPerPixel; }
    [[nodiscard]] bool IsBound() const { return m_bound; }
    /// Row 0 of the drawing is the top of the colour texture (allocated flipped).
    [[nodiscard]] bool IsFlippedY() const { return m_flipY; }
    [[nodiscard]] std::uint32_t GetColourTexture() const { return m_colour; }

    /// Where the picture lies on the colour texture; empty while the target is free in the engine's pool.
    CKvRect valid = CKvRect::Empty();

private:
    struct DrawingState {
        std::int32_t viewport[4] = {};
        bool scissor = false;
        std::int32_t scissorBox[4] = {};
        std::array<double, 16> modelView{};
        std::array<double, 16> projection{};
    };
    static void Save(DrawingState& state);
    static void Restore(const DrawingState& state);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bits = 0;
    std::uint32_t m_bytesPerPixel = 0;
    std::uint32_t m_colour = 0;  // GL names; 0 = not created
    std::uint32_t m_frameBuffer = 0;
    std::uint32_t m_depth = 0;
    bool m_bound = false;
    bool m_flipY = false;
    int m_textureUnit = -1;  // the unit the colour texture is bound on for sampling
    bool m_clearPending = false;
    std::array<std::uint8_t, 4> m_clearColour{};
    DrawingState m_windowState;
    DrawingState m_ownState;
};
