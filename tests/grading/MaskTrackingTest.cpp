// The region tracker and the mask tracking step on textures that ffmpeg moves by a known amount.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grading/MaskContour.h"
#include "grading/MaskTracking.h"
#include "grading/RegionTracker.h"
#include "grading/RegionTrackerKernels.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarImage.h"
#include "support/Shell.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSide = 64;
constexpr double kEighth = 0.125;

/// Frames of a static texture square over flat grey, placed at (x0 + vx n, y0 + vy n) in frame n.
std::vector<std::unique_ptr<CKvPlanarImage>> MovingSquare(int frames, int x0, int y0, int vx, int vy) {
    // A quadratic hash of the position: static, and with no period inside the square.
    const std::string command =
        "ffmpeg -v error -f lavfi -i color=c=0x606060:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
        " -f lavfi -i \"color=c=black:s=" + std::to_string(kSide) + "x" + std::to_string(kSide) +
        ",format=rgb24,geq=r='mod(X*X*7+Y*Y*13+X*Y*5,256)':g='mod(X*X*11+Y*Y*3+X*Y*17,256)'"
        ":b='mod(X*X*5+Y*Y*19+X*Y*3,256)'\" -filter_complex \"[0]format=rgb24[b];[b][1]overlay=x=" +
        std::to_string(x0) + "+(" + std::to_string(vx) + ")*n:y=" + std::to_string(y0) + "+(" + std::to_string(vy) +
        ")*n:format=rgb\" -frames:v " + std::to_string(frames) + " -pix_fmt rgb24 -f rawvideo -";
    const std::string bytes = Shell(command);
    std::vector<std::unique_ptr<CKvPlanarImage>> pictures;
    const std::size_t frameBytes = std::size_t{3} * kWidth * kHeight;
    for (std::size_t f = 0; (f + 1) * frameBytes <= bytes.size(); ++f) {
        auto picture = std::make_unique<CKvPlanarImage>(kWidth, kHeight, true, EPlanarSample::UInt8, EColourModel::Rgb,
                                                        25, false, false);
        EXPECT_TRUE(picture->AllocatePlanes());
        for (int c = 0; c < 3; ++c) {
            std::uint8_t* plane = picture->GetChannelData(1u << c);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    plane[y * picture->GetLineStride() + x] =
                        static_cast<std::uint8_t>(bytes[f * frameBytes + (std::size_t(y) * kWidth + x) * 3 + c]);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

/// A smooth fractal picture of kWidth x kHeight that ImageMagick has moved by (dx, dy), resampled.
std::unique_ptr<CKvPlanarImage> ShiftedPlasma(double dx, double dy) {
    const std::string bytes = Shell("convert -seed 3 -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                    " plasma:fractal -blur 0x2 -virtual-pixel edge -distort SRT '0,0 1 0 " +
                                    std::to_string(dx) + "," + std::to_string(dy) + "' -depth 8 rgb:-");
    auto picture = std::make_unique<CKvPlanarImage>(kWidth, kHeight, true, EPlanarSample::UInt8, EColourModel::Rgb, 25,
                                                    false, false);
    if (bytes.size() != std::size_t{3} * kWidth * kHeight || !picture->AllocatePlanes()) return nullptr;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture->GetChannelData(1u << c)[y * picture->GetLineStride() + x] =
                    static_cast<std::uint8_t>(bytes[(std::size_t(y) * kWidth + x) * 3 + c]);
    return picture;
}

CKvMaskContour Rectangle(double left, double top, double right, double bottom) {
    CKvMaskContour contour(CKvString("tracked"));
    for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}})
        contour.AddPoint({x, y, 0}, 0);
    contour.RebuildCurrentShape();
    return contour;
}

double FixedRandom() {
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xFFFF) / 65536.0;
}

}  // namespace

TEST(RegionTracker, FollowsTextureMovedByFfmpegToAnEighthOfAPixel) {
    // Away from the edges, and pressed against the top-left and the bottom-right corners, where the search must
    // stop at the picture.
    const struct {
        int x0, y0, vx, vy, regionX, regionY;
    } cases[] = {{40, 30, 4, 2, 64, 54}, {12, 10, -4, -2, 16, 14}, {244, 166, 4, 2, 288, 210}};
    for (const auto& c : cases) {
        const auto frames = MovingSquare(3, c.x0, c.y0, c.vx, c.vy);
        ASSERT_EQ(frames.size(), 3u) << "ffmpeg made no frames";
        CKvRegionTracker tracker({c.regionX, c.regionY, c.regionX + 16, c.regionY + 16}, 128, 128);
        for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
            const double x = tracker.GetCentreX();
            const double y = tracker.GetCentreY();
            ASSERT_TRUE(tracker.Track(*frames[f], *frames[f + 1])) << c.x0 << " frame " << f;
            EXPECT_NEAR(tracker.GetCentreX() - x, c.vx, kEighth) << c.x0 << " frame " << f;
            EXPECT_NEAR(tracker.GetCentreY() - y, c.vy, kEighth) << c.x0 << " frame " << f;
        }
    }
}

TEST(RegionTracker, TheSse41KernelSumsAsThePlainDifferencesDo) {
    // Rows of noise with room for 7 pixels beyond the last offset and nothing more, so that a read past it would
    // show under the sanitizers; counts that leave every remainder.
    std::vector<std::vector<std::uint8_t>> block(kTrackerBlockHeight, std::vector<std::uint8_t>(kTrackerBlockWidth));
    std::srand(5);
    for (auto& row : block)
        for (auto& pixel : row) pixel = static_cast<std::uint8_t>(std::rand());
    for (const std::int32_t count : {1, 8, 9, 16, 17, 23, 257}) {
        std::vector<std::vector<std::uint8_t>> target(kTrackerBlockHeight);
        for (auto& row : target) {
            row.resize(static_cast<std::size_t>(count + kTrackerBlockWidth - 1));
            for (auto& pixel : row) pixel = static_cast<std::uint8_t>(std::rand());
        }
        const std::uint8_t* from[kTrackerBlockHeight];
        const std::uint8_t* to[kTrackerBlockHeight];
        for (int r = 0; r < kTrackerBlockHeight; ++r) {
            from[r] = block[r].data();
            to[r] = target[r].data();
        }
        std::vector<std::uint16_t> sums(static_cast<std::size_t>(count), 0xFFFF);
        const std::int32_t done = KvBlockDifferencesSse41(from, to, count, sums.data());
        ASSERT_GE(done, 0);
        ASSERT_LE(done, count);
        if (__builtin_cpu_supports("sse4.1")) {
            EXPECT_GE(done, count - 16) << count;
        }
        for (std::int32_t k = 0; k < done; ++k) {
            int expected = 0;
            for (int r = 0; r < kTrackerBlockHeight; ++r)
                for (int i = 0; i < kTrackerBlockWidth; ++i) expected += std::abs(from[r][i] - to[r][k + i]);
            ASSERT_EQ(sums[static_cast<std::size_t>(k)], expected) << "offset " << k << " of " << count;
        }
    }
}

TEST(RegionTracker, FindsFractionsOfAPixel) {
    const auto first = ShiftedPlasma(0, 0);
    const auto second = ShiftedPlasma(2.5, -1.25);
    ASSERT_TRUE(first && second) << "ImageMagick made no picture";
    CKvRegionTracker tracker({136, 96, 200, 160}, 16, 16);
    ASSERT_TRUE(tracker.Track(*first, *second));
    EXPECT_NEAR(tracker.GetCentreX() - 168, 2.5, kEighth);
    EXPECT_NEAR(tracker.GetCentreY() - 128, -1.25, kEighth);
}

TEST(RegionTracker, FlatPictureHasNoContrastSpotAndTracksOnlyItself) {
    const auto frames = MovingSquare(1, 200, 150, 0, 0);
    ASSERT_EQ(frames.size(), 1u);
    double x = 60;
    double y = 60;
    EXPECT_FALSE(FindContrastSpot(*frames[0], x, y, {28, 28, 92, 92}, 16, 16));
    EXPECT_EQ(RegionContrast(*frames[0], {0, 0, 100, 100}), 0);
    EXPECT_EQ(RegionContrast(*frames[0], {190, 140, 210, 160}) > 100, true);
}

TEST(MaskTracking, StepFollowsTheMaskAlsoWhenThePictureIsSqueezed) {
    const auto frames = MovingSquare(2, 40, 30, 4, 2);
    ASSERT_EQ(frames.size(), 2u);
    // The mask covers the inner part of the texture; drawn on a frame of the picture's size, and on one twice as
    // wide (an anamorphic picture loaded squeezed), where the same pixels lie at twice the x.
    const struct { double referenceWidth, xScale; } cases[] = {{kWidth, 1}, {2.0 * kWidth, 2}};
    for (const auto& c : cases) {
        const CKvMaskContour contour = Rectangle(52 * c.xScale, 42, 92 * c.xScale, 82);
        SKvMaskTrackControl control;
        control.random = FixedRandom;
        const SKvMaskTrackResult result =
            TrackMaskStep(contour, c.referenceWidth, kHeight, frames[0].get(), frames[1].get(), control);
        ASSERT_EQ(result.outcome, EKvMaskTrackOutcome::Done) << c.referenceWidth;
        EXPECT_NEAR(result.dx, 4 * c.xScale, kEighth * c.xScale) << c.referenceWidth;
        EXPECT_NEAR(result.dy, 2, kEighth) << c.referenceWidth;
    }
}

TEST(MaskTracking, MissingFrameAndFlatOrTinyPicturesEndTheStep) {
    const auto frames = MovingSquare(1, 40, 30, 0, 0);
    ASSERT_EQ(frames.size(), 1u);
    SKvMaskTrackControl control;
    control.random = FixedRandom;
    const CKvMaskContour onTexture = Rectangle(52, 42, 92, 82);
    EXPECT_EQ(TrackMaskStep(onTexture, kWidth, kHeight, frames[0].get(), nullptr, control).outcome,
              EKvMaskTrackOutcome::NoFrame);
    EXPECT_EQ(TrackMaskStep(onTexture, kWidth, kHeight, nullptr, frames[0].get(), control).outcome,
              EKvMaskTrackOutcome::NoFrame);
    const CKvMaskContour onGrey = Rectangle(180, 120, 300, 220);
    EXPECT_EQ(TrackMaskStep(onGrey, kWidth, kHeight, frames[0].get(), frames[0].get(), control).outcome,
              EKvMaskTrackOutcome::BadShape);
    CKvPlanarImage tiny(16, 16, true, EPlanarSample::UInt8, EColourModel::Rgb, 25, false, false);
    ASSERT_TRUE(tiny.AllocatePlanes());
    EXPECT_EQ(TrackMaskStep(onTexture, 16, 16, &tiny, &tiny, control).outcome, EKvMaskTrackOutcome::Failed);
}

TEST(MaskTracking, IdenticalPicturesGiveNoMovement) {
    const auto frames = MovingSquare(1, 40, 30, 0, 0);
    ASSERT_EQ(frames.size(), 1u);
    SKvMaskTrackControl control;
    control.random = FixedRandom;
    const SKvMaskTrackResult result =
        TrackMaskStep(Rectangle(52, 42, 92, 82), kWidth, kHeight, frames[0].get(), frames[0].get(), control);
    ASSERT_EQ(result.outcome, EKvMaskTrackOutcome::Done);
    EXPECT_EQ(result.dx, 0);
    EXPECT_EQ(result.dy, 0);
}

TEST(MaskTracking, ErrorFrameIsNoPicture) {
    for (const bool error : {false, true}) {
        CKvImageBuffer frame;
        ASSERT_TRUE(frame.Allocate(32, 24, 3, true, 0));
        frame.Attributes().isErrorFrame = error;
        const auto picture = MakeTrackingPicture(frame, false, false);
        EXPECT_EQ(picture == nullptr, error);
        if (picture) {
            EXPECT_EQ(picture->GetWidth(), 32u);
        }
    }
}

TEST(MaskTracking, FlipMarkersAreStrippedAndToggled) {
    bool h = false;
    bool v = false;
    EXPECT_EQ(StripTrackingFlips(CKvString("shot|*FlipH|*flipv|*fliph"), h, v), CKvString("shot"));
    EXPECT_FALSE(h);
    EXPECT_TRUE(v);
}
