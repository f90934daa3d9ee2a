// What the display's tests share: a small window drawn through Mesa on a pbuffer and read back, its pictures
// and colours, and the fixture that draws a composition into it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "PbufferWindow.h"
#include "SoftwareSdiBoard.h"
#include "composition/ScreenLayout.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Annotations.h"
#include "grading/DrawingContour.h"
#include "grading/Framing.h"
#include "grading/Mask.h"
#include "grading/TransformGizmo.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ImageAnalysis.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/SdiOutput.h"
#include "support/TestCompositionSource.h"

namespace blitter_test {

inline CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

/// Packs a colour as the window reads back: red in the lowest byte.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

constexpr std::uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
                        kWhite = Rgba(255, 255, 255), kYellow = Rgba(255, 255, 0), kBlack = Rgba(0, 0, 0);

/// A picture of `width` x `height` whose pixels are given row by row from the top, opaque.
inline std::unique_ptr<CKvImageBuffer> Picture(std::uint32_t width, std::uint32_t height,
                                               const std::vector<std::uint32_t>& colours) {
    auto image = CKvImageBuffer::Create(width, height, RgbaFloat());
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(image->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = colours[y * width + x];
            for (int k = 0; k < 4; ++k) row[4 * x + k] = float((c >> (8 * k)) & 0xFF) / 255.0f;
        }
    }
    return image;
}

/// An opaque 8-bit BGRA picture stored bottom row first; colours are given row by row from the top.
inline std::unique_ptr<CKvImageBuffer> BgraStill(std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::uint32_t>& colours) {
    auto still = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, false));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = colours[y * width + x];
            std::uint8_t* p = still->GetWritableRows()[y] + 4 * x;
            p[0] = std::uint8_t(c >> 16), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c), p[3] = 255;
        }
    return still;
}

/// Only the colour bytes matter; the window's alpha is what the blending left.
inline std::uint32_t Rgb(std::uint32_t pixel) {
    return pixel & 0x00FFFFFF;
}

/// A source of two eyes: "L" for the main picture, "R" for the second.
class StereoSource final : public IKvCompositionSource {
public:
    CKvFrameBuffer* left = nullptr;
    CKvFrameBuffer* right = nullptr;
    [[nodiscard]] bool IsValid() const override { return true; }
    [[nodiscard]] CKvFraming* GetFraming() override { return nullptr; }
    [[nodiscard]] bool IsStereo() const override { return true; }
    [[nodiscard]] CKvString GetCompositionString(bool, int channel, bool) override { return channel ? "R" : "L"; }
    [[nodiscard]] bool HasFailedInputs() const override { return false; }
    [[nodiscard]] bool HasErrorFrames() const override { return false; }
    [[nodiscard]] CKvFrameBuffer* GetInputImage(const CKvString& name) override {
        return name == "L" ? left : name == "R" ? right : nullptr;
    }
    [[nodiscard]] CKvGrading* GetGrading(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvMask* GetMask(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvPanScan* GetPanScan(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvFloatingWindow* GetFloatingWindow(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvTransformationStack* GetGeometry(const CKvString&) override { return nullptr; }
    [[nodiscard]] bool UsesGrading(const void*) override { return false; }
    [[nodiscard]] CKvArray<CKvAnnotations> GetAnnotations() override { return CKvArray<CKvAnnotations>(); }
};

class OpenGLBlitter : public testing::Test {
protected:
    static constexpr std::int32_t kWidth = 12, kHeight = 6;

    void SetUp() override {
        ASSERT_EQ(m_window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
        ASSERT_TRUE(m_blitter.Initialize(&m_window));
        ASSERT_TRUE(m_blitter.SupportsGpuCompositing());
        m_blitter.SetBackColour(kBlack);
        m_source.inputs = {{"A", m_picture.get()}};
        m_source.composition = "A";
        m_layout.SetPlayheadCount(1, false);
        m_blitter.SetLayout(&m_layout);
    }

    /// The window's colour bytes, row 0 at the top.
    std::vector<std::uint32_t> Frame() {
        auto pixels = m_window.ReadPixels();
        for (auto& p : pixels) p = Rgb(p);
        return pixels;
    }

    /// The window with `picture` drawn into `rect` by nearest pixels (mirrored as asked), black around it.
    static std::vector<std::uint32_t> Expected(const CKvImageBuffer& picture, const std::vector<std::uint32_t>& colours,
                                               const CKvRect& rect, bool mirrorX = false, bool mirrorY = false,
                                               std::vector<std::uint32_t> frame = {}) {
        if (frame.empty()) frame.assign(std::size_t(kWidth * kHeight), 0);
        const auto w = std::int32_t(picture.GetWidth()), h = std::int32_t(picture.GetHeight());
        for (std::int32_t y = std::max(0, rect.top); y < std::min(kHeight, rect.bottom); ++y)
            for (std::int32_t x = std::max(0, rect.left); x < std::min(kWidth, rect.right); ++x) {
                std::int32_t px = (x - rect.left) * w / rect.Width(), py = (y - rect.top) * h / rect.Height();
                if (mirrorX) px = w - 1 - px;
                if (mirrorY) py = h - 1 - py;
                frame[std::size_t(y * kWidth + x)] = Rgb(colours[std::size_t(py * w + px)]);
            }
        return frame;
    }

    /// The smallest rectangle holding every pixel that is not black.
    static CKvRect Bounds(const std::vector<std::uint32_t>& frame) {
        CKvRect bounds = CKvRect::Empty();
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                if (frame[std::size_t(y * kWidth + x)] != 0) bounds.IncludePoint(x, y);
        return bounds;
    }

    /// The window as rows of colours for a readable failure.
    static std::string Text(const std::vector<std::uint32_t>& pixels) {
        std::string text = "\n";
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                char cell[12];
                std::snprintf(cell, sizeof cell, "%06x ", pixels[std::size_t(y * kWidth + x)]);
                text += cell;
            }
            text += '\n';
        }
        return text;
    }

    // 4 x 2: top row red, green, blue, white; bottom row yellow, black, blue, red.
    const std::vector<std::uint32_t> m_colours = {kRed, kGreen, kBlue, kWhite, kYellow, kBlack, kBlue, kRed};
    CPbufferWindow m_window{kWidth, kHeight};
    CKvOpenGLBlitter m_blitter{0};
    std::unique_ptr<CKvImageBuffer> m_picture = Picture(4, 2, m_colours);
    CTestCompositionSource m_source;
    CKvScreenLayout m_layout;
};

}  // namespace blitter_test
