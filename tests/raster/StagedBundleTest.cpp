// The staged UI resource bundle, as the packer writes it from data/ui/: every picture that the widget set and the
// panels ask for by name, the fonts, and the layouts of the frame atlases that the code cuts cells from.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"

namespace {

const std::string kBundle = std::string(TINTARA_STAGE_DIR) + "/resources/Resources.kvf";

// The names that windows and panels pass to GetImage, grouped by who asks.
const char* const kAskedFor[] = {
    // frames, marks and arrows of the toolkit
    "Button", "FlatButton", "EditBox", "FlatEditBox", "SpinButton", "RadioButton", "CheckMark", "TabBarUp",
    "TabBarDown", "TabBarAdd", "HideWindow", "Padlock", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "ArrowUpWhite", "ArrowDownWhite", "ArrowLeftWhite", "ArrowRightWhite", "ArrowUpSmall", "ArrowDownSmall",
    "ArrowLeftSmall", "ArrowRightSmall", "ArrowRightEmpty", "ArrowDownEmpty", "DragDropFactory", "DragDropReject",
    "DragDropAccept", "DragDropCopy", "DragDropReplace", "DropDefault", "Tintara", "LoadingError", "MouseCursor",
    "NewFolder", "Refresh", "OpenTreeControl", "Open", "Save", "Undo", "Redo", "ABVert", "ABHorz", "StatusBarDisplay",
    "StatusBarHarddrive", "BottleneckReadOK", "BottleneckReadSlow", "BottleneckDecodeOK", "BottleneckDecodeSlow",
    "BottleneckRenderOK", "BottleneckRenderSlow", "BottleneckWriteOK", "BottleneckWriteSlow",
    // the program and its transport toolbar
    "TintaraWM", "IconTN", "Playback_GoToInPoint", "Playback_StepBackward", "Playback_Backward", "Playback_Pause",
    "Playback_Forward", "Playback_StepForward", "Playback_GoToOutPoint", "LoopModeLoop", "LoopModePingPong",
    "LoopModeSingleRun", "Playback_SetInPoint", "Playback_Replay", "Playback_ToggleInOut", "Playback_SetOutPoint",
    "ScreenLayout", "ZoomToFit", "PanTo00", "RedChannel", "GreenChannel", "BlueChannel", "AlphaChannel", "Luminance",
    "Crop", "AspectRatio", "Overlay", "BurnIn", "Stereo_Left", "Stereo_DifferenceMatte", "Stereo_Stereo", "Stereo_Sbs",
    "Stereo_Right", "ContextUI", "Vectorscope", "Waveform", "Histogram",
    // the timeline editor and its clips
    "ClipDragDrop", "PlayHeadPlay", "PlayHeadStop", "ClipSlide", "HandleLeft", "HandleRight", "HandleIn", "HandleOut",
    "KeyframeIcon", "KeyframeIconAltColor", "KeyframeIconSelected", "GradingIcon", "MaskIcon", "PanAndScanIcon",
    "SolidClipBlack", "SolidClipWhite", "TrackGroupStartIcon", "TrackGroupEndIcon", "TrackGroupStart", "TrackGroupEnd",
    "TrackGroupStartNoMatch", "TrackGroupEndNoMatch", "DissolveUpIcon", "DissolveDownIcon", "DissolveBottomToTopIcon",
    "DissolveTopToBottomIcon", "EffectsBlend", "EffectsBlendForeground", "EffectsUp", "EffectsDown",
    "EffectsBottomToTop", "EffectsTopToBottom", "TrackDragDrop", "LayerVisible", "LoudspeakerSmall", "FilmStrip",
    "TimeLineDelete", "TimelineDelete", "GradingExtract", "DragDividerH", "DragDividerV", "NoteArrow",
    "SceneChangePrevious", "SceneChangeNext", "FitCrop", "FitInside", "FitOutside", "FitStretch",
    // grading, masks, keyframes, annotations and stereo
    "LayerAdd", "LayerAddPrimary", "LayerAddSecondary", "LayerCopy", "LayerSolo", "LayerUpToCurrent", "Trashcan",
    "TrashCan", "LayerDelete", "LayerMaskAlpha", "LayerMaskIgnoreAlpha", "LayerMaskInvAlpha", "LayerMaskVector",
    "LayerMaskIgnoreVector", "LayerMaskInvVector", "Eyedropper", "LightBulb", "InvertRange", "CSModeWheel",
    "CSModeSlider", "CSModeEdit", "AutoCurve", "AutoBlack", "AutoExposure", "ColorButtons", "HLSRangeSlider",
    "ColorWheelActive", "ColorWheelInactive", "ColorWheelVT", "ColorWheelLeftButton", "ColorWheelRightButton",
    "MaskWidget", "MaskAddPoint", "MaskDeletePoint", "MaskEdit", "MaskIconCircle", "MaskIconSquare", "MaskIconVignette",
    "MaskPointToCorner", "MaskPointToSpline", "MaskPointToSmoothSpline", "MaskFreehand", "PanAndScanOffset", "ShowTree",
    "TextNote", "Keyframe", "KeyframeRecord", "KeyframeDelete", "KeyframeDeleteAll", "KeyframePrevious", "KeyframeNext",
    "AutoMatchColors1", "AutoMatchColors2", "AutoMatchColors3", "AutoMatchParallax", "AutoMatchRotation",
    "AutoMatchScale", "AutoMatchVOffset"};

struct Pixel {
    std::uint8_t r, g, b, a;
};

Pixel At(const CKvRasterImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.GetRows()[y] + std::size_t{x} * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool operator==(const Pixel& x, const Pixel& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

class StagedBundle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadUIResources(kBundle.c_str())) << kBundle; }
    void TearDown() override { UnloadUIResources(); }

    static CKvRasterImage& Image(const char* name) {
        CKvRasterImage* image = g_UIResources->GetImage(name);
        EXPECT_NE(image, nullptr) << name;
        return *image;
    }
};

}  // namespace

TEST_F(StagedBundle, HoldsEveryPictureAskedForAndTheThreeFonts) {
    const CKvRasterImage* placeholder = g_UIResources->GetImage("_notfound");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(g_UIResources->GetImage("NoSuchPicture"), placeholder);
    for (const char* name : kAskedFor) {
        const CKvRasterImage* image = g_UIResources->GetImage(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_NE(image, placeholder) << name << " is missing";
        EXPECT_EQ(image->GetBytesPerPixel(), 4u) << name;
    }
    CKvFont* regular = g_UIResources->GetFont("DejaVuSans");
    ASSERT_NE(regular, nullptr);
    for (const char* font : {"DejaVuSans-Bold", "DejaVuSans-Oblique"}) {
        const CKvFont* face = g_UIResources->GetFont(font);
        EXPECT_NE(face, nullptr) << font;
        EXPECT_NE(face, regular) << font << " falls back to the regular face";
    }
}

TEST_F(StagedBundle, PicturesArePremultiplied) {
    // The raster images keep premultiplied pixels and the bundle's loader takes the bytes as stored, so no colour
    // byte may exceed its alpha.
    for (const char* name : kAskedFor) {
        const CKvRasterImage& image = Image(name);
        std::uint32_t faults = 0;
        for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
            for (std::uint32_t x = 0; x < image.GetWidth(); ++x) {
                const Pixel p = At(image, x, y);
                faults += p.r > p.a || p.g > p.a || p.b > p.a;
            }
        EXPECT_EQ(faults, 0u) << name;
    }
}

TEST_F(StagedBundle, TintedIconsAreNearWhiteOnTransparent) {
    // Tinting multiplies each channel, so whatever an icon shows must be light and grey wherever it is opaque, and
    // its corners clear so that the button face shows around it.
    const char* const tinted[] = {"TabBarAdd",
                                  "HideWindow",
                                  "Padlock",
                                  "ArrowUpWhite",
                                  "ArrowDownWhite",
                                  "ArrowLeftWhite",
                                  "ArrowRightWhite",
                                  "StatusBarDisplay",
                                  "StatusBarHarddrive",
                                  "LayerAdd",
                                  "LayerAddPrimary",
                                  "LayerAddSecondary",
                                  "LayerCopy",
                                  "LayerSolo",
                                  "LayerUpToCurrent",
                                  "Trashcan",
                                  "FilmStrip",
                                  "OpenTreeControl",
                                  "Refresh",
                                  "ColorWheelLeftButton",
                                  "ColorWheelRightButton",
                                  "CheckMark",
                                  "SpinButton",
                                  "LoudspeakerSmall",
                                  "LayerVisible",
                                  "Save"};
    for (const char* name : tinted) {
        const CKvRasterImage& image = Image(name);
        const std::uint32_t w = image.GetWidth(), h = image.GetHeight();
        EXPECT_LE(w, 16u) << name;
        EXPECT_LE(h, 16u) << name;
        std::uint32_t ink = 0, dark = 0;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const Pixel p = At(image, x, y);
                ink += p.a > 128;
                // within 15 % of white at its coverage, and grey: no hue of its own
                dark += p.a > 0 && (p.r * 100 < p.a * 85 || p.r != p.g || p.g != p.b);
            }
        EXPECT_GT(ink, w * h / 10) << name << " shows too little";
        EXPECT_EQ(dark, 0u) << name;
    }
}

TEST_F(StagedBundle, NoTwoNamesShowTheSameDrawing) {
    // Each picture is drawn for its own name: a copy under a second name shows the user two things as one.
    std::vector<std::pair<const char*, const CKvRasterImage*>> seen;
    for (const char* name : kAskedFor) {
        const CKvRasterImage* image = &Image(name);
        const std::uint32_t width = image->GetWidth(), height = image->GetHeight();
        for (const auto& [otherName, other] : seen) {
            if (other == image || other->GetWidth() != width || other->GetHeight() != height) continue;
            bool same = true;
            for (std::uint32_t y = 0; y < height && same; ++y)
                same = std::memcmp(other->GetRows()[y], image->GetRows()[y], std::size_t{width} * 4) == 0;
            EXPECT_FALSE(same) << otherName << " and " << name << " are one drawing";
        }
        seen.emplace_back(name, image);
    }
}

TEST_F(StagedBundle, FrameAtlasesHoldRoundedCellsWithSquareTwinsAndFlatCentres) {
    // Cells (left, top, right, bottom) with their split point, as the framed controls cut them; each has a
    // square-cornered twin one cell width to its right.
    struct Cell {
        const char* image;
        std::uint32_t left, top, right, bottom, splitX, splitY;
    };
    std::vector<Cell> cells;
    for (const char* atlas : {"Button", "FlatButton"})
        for (std::uint32_t alternate : {0u, 102u})
            for (std::uint32_t row = 0; row < 200; row += 25) {
                cells.push_back({atlas, alternate, row, alternate + 17, row + 25, alternate + 8, row + 11});
                cells.push_back({atlas, alternate + 34, row, alternate + 51, row + 19, alternate + 42, row + 9});
                cells.push_back({atlas, alternate + 68, row, alternate + 85, row + 12, alternate + 76, row + 6});
            }
    for (const char* atlas : {"EditBox", "FlatEditBox", "DragDropFactory"})
        for (std::uint32_t row : {0u, 25u}) cells.push_back({atlas, 0, row, 17, row + 25, 8, row + 11});
    for (const Cell& c : cells) {
        const CKvRasterImage& image = Image(c.image);
        const std::uint32_t width = c.right - c.left;
        ASSERT_GE(image.GetWidth(), c.right + width) << c.image;
        ASSERT_GE(image.GetHeight(), c.bottom) << c.image;
        const std::string where =
            std::string(c.image) + " cell at " + std::to_string(c.left) + "," + std::to_string(c.top);
        // 3-pixel corners on the cell, none on its twin.
        EXPECT_LT(At(image, c.left, c.top).a, 255) << where;
        EXPECT_LT(At(image, c.right - 1, c.bottom - 1).a, 255) << where;
        EXPECT_EQ(At(image, c.left + width, c.top).a, 255) << where;
        EXPECT_EQ(At(image, c.right + width - 1, c.bottom - 1).a, 255) << where;
        // The centre is stretched from the split pixel: its row and column run flat between the borders.
        const Pixel centre = At(image, c.splitX, c.splitY);
        EXPECT_EQ(centre.a, 255) << where;
        for (std::uint32_t x = c.left + 3; x < c.right - 3; ++x) EXPECT_TRUE(At(image, x, c.splitY) == centre) << where;
        for (std::uint32_t y = c.top + 3; y < c.bottom - 3; ++y) EXPECT_TRUE(At(image, c.splitX, y) == centre) << where;
    }
}

TEST_F(StagedBundle, SplashLeavesALightBandForItsNoticeAndProgressBar) {
    const CKvRasterImage& splash = Image("Tintara");
    EXPECT_NEAR(double(splash.GetWidth()), 702, 20);
    EXPECT_NEAR(double(splash.GetHeight()), 470, 20);
    // The bar is centred on (351, 391), 250 x 15; the notice's three lines start at (226, 409) in 0xff6e7324.
    for (std::uint32_t y : {383u, 391u, 399u, 412u, 425u, 440u, 455u})
        for (std::uint32_t x : {200u, 226u, 351u, 480u, 500u}) {
            const Pixel p = At(splash, x, y);
            EXPECT_EQ(p.a, 255) << x << "," << y;
            EXPECT_GT(0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b, 180.0) << x << "," << y;
        }
}
