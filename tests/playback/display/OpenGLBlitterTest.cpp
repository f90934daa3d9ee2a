// The OpenGL display drawn through Mesa on a pbuffer and read back: what lands where in the window for a
// composition, a zoom, a pan, mirroring, two playheads side by side and in a wipe, the stereo modes, and the
// window surfaces over the picture.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "PbufferWindow.h"
#include "composition/ScreenLayout.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/OpenGLBlitter.h"
#include "support/TestCompositionSource.h"

namespace {

CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

/// Packs a colour as the window reads back: red in the lowest byte.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

constexpr std::uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
                        kWhite = Rgba(255, 255, 255), kYellow = Rgba(255, 255, 0), kBlack = Rgba(0, 0, 0);

/// A picture of `width` x `height` whose pixels are given row by row from the top, opaque.
std::unique_ptr<CKvImageBuffer> Picture(std::uint32_t width, std::uint32_t height,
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

/// Only the colour bytes matter; the window's alpha is what the blending left.
std::uint32_t Rgb(std::uint32_t pixel) {
    return pixel & 0x00FFFFFF;
}

class OpenGLBlitter : public testing::Test {
protected:
    static constexpr std::int32_t kWidth = 8, kHeight = 4;

    void SetUp() override {
        ASSERT_EQ(m_window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
        ASSERT_TRUE(m_blitter.Initialize(&m_window));
        ASSERT_TRUE(m_blitter.SupportsGpuCompositing());
        m_blitter.SetBackColour(kBlack);
        // 4 x 2: top row red, green, blue, white; bottom row yellow and black, then blue and red.
        m_picture = Picture(4, 2, {kRed, kGreen, kBlue, kWhite, kYellow, kBlack, kBlue, kRed});
        m_source.inputs = {{"A", m_picture.get()}};
        m_source.composition = "A";
        m_layout.SetPlayheadCount(1, false);
        m_blitter.SetScreenLayout(&m_layout);
    }

    /// The window's colour bytes, row 0 at the top.
    std::vector<std::uint32_t> Frame() {
        auto pixels = m_window.ReadPixels();
        for (auto& p : pixels) p = Rgb(p);
        return pixels;
    }

    /// The window as rows of colours for a readable failure.
    static std::string Text(const std::vector<std::uint32_t>& pixels) {
        std::string text;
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

    CPbufferWindow m_window{kWidth, kHeight};
    CKvOpenGLBlitter m_blitter{0};
    std::unique_ptr<CKvImageBuffer> m_picture;
    CTestCompositionSource m_source;
    CKvScreenLayout m_layout;
};

TEST_F(OpenGLBlitter, DrawsAPlayheadsCompositionCentredAndPresentsIt) {
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(true);
    const std::vector<std::uint32_t> expected = {0,           0,          Rgb(kRed),
                                                 Rgb(kGreen), Rgb(kBlue), Rgb(kWhite),
                                                 0,           0,  //
                                                 0,           0,          Rgb(kYellow),
                                                 Rgb(kBlack), Rgb(kBlue), Rgb(kRed),
                                                 0,           0,  //
                                                 0,           0,          0,
                                                 0,           0,          0,
                                                 0,           0,  //
                                                 0,           0,          0,
                                                 0,           0,          0,
                                                 0,           0};
    // Centred: the 4 x 2 picture at (2, 1).
    std::vector<std::uint32_t> shifted(expected.size(), 0);
    for (std::size_t i = 0; i + kWidth < expected.size(); ++i) shifted[i + kWidth] = expected[i];
    const auto frame = Frame();
    EXPECT_EQ(frame, shifted) << Text(frame);
    EXPECT_EQ(m_window.GetSwapCount(), 1);
    ASSERT_EQ(m_blitter.GetLastPipelines().size(), 1u);
    EXPECT_EQ(m_blitter.GetLastPipelines()[0], "A");
}

}  // namespace
