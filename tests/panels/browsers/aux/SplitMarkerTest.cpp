#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "imaging/ImageBuffer.h"
#include "panels/browsers/aux/SplitMarkerOverlay.h"
#include "raster/Font.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/WidgetCommon.h"

TEST(SplitMarkers, TheLabelsShareThePictureAtTheDivider) {
    const CKvRect picture{100, 50, 1100, 550};
    const struct {
        std::int32_t divider;
        bool overUnder;
        CKvRect left, right;
    } cases[] = {
        {400, false, {100, 530, 400, 550}, {400, 530, 1100, 550}},
        {100, false, {}, {100, 530, 1100, 550}},  // at the left edge: the right label spans the picture
        {1100, false, {100, 530, 1100, 550}, {}},
        {2000, false, {100, 530, 1100, 550}, {}},
        {300, true, {100, 300, 120, 550}, {100, 50, 120, 300}},
        {50, true, {100, 50, 120, 550}, {}},
    };
    for (const auto& c : cases) {
        const SKvSplitMarkerPlaces places = PlaceSplitMarkers(picture, c.divider, c.overUnder);
        EXPECT_EQ(places.left, c.left) << c.divider << " " << c.overUnder;
        EXPECT_EQ(places.right, c.right) << c.divider << " " << c.overUnder;
    }
}

TEST(SplitMarkers, ALabelNamesTheFolderAndFileOrNothing) {
    CKvImageBuffer frame;
    EXPECT_TRUE(SplitMarkerText(nullptr).IsEmpty());
    frame.GetMetadata().Add(CKvString("Src.FileName"), CKvString("a 1001.dpx"));
    EXPECT_TRUE(SplitMarkerText(&frame).IsEmpty());  // no folder element: no half a name
    frame.GetMetadata().Add(CKvString("Src.PathElement.1"), CKvString("reel é"));
    EXPECT_EQ(SplitMarkerText(&frame).Str(), "reel é/a 1001.dpx");
}

namespace {

/// A display that draws nothing: the labels need one to follow.
class QuietDisplay final : public CKvDisplayBlitter {
public:
    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }
};

/// The box of the pixels of a painted label that differ from its background.
CKvRect InkedBox(const CKvWindow& label, std::uint32_t background) {
    CKvRect box{label.Width(), label.Height(), 0, 0};
    for (std::int32_t y = 0; y < label.Height(); ++y) {
        for (std::int32_t x = 0; x < label.Width(); ++x) {
            if (PixelHost::PixelOf(label, x, y) == background) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

/// The label's name painted into the given strip, as a box of inked pixels.
CKvRect PaintedName(CKvSplitMarkerLabel& label, std::uint32_t background, const CKvRect& strip, const CKvString& text,
                    bool horizontal) {
    label.SetGeometry(strip, true);
    label.SetVisible(true);
    label.SetLabel(text, horizontal);
    label.Render(true);
    return InkedBox(label, background);
}

/// The two labels of an overlay on a display that draws nothing, with the name they show.
struct NamedLabels {
    struct Side {
        CKvSplitMarkerLabel* label;
        std::uint32_t background;
    };
    [[nodiscard]] std::array<Side, 2> Sides() {
        return {Side{&overlay.GetLeft(), 0xFF505050u}, Side{&overlay.GetRight(), 0xFF3C3C3Cu}};
    }

    PixelHost host;
    QuietDisplay display;
    CKvSplitMarkerOverlay overlay{display, *host.root, nullptr};
    const CKvString text{"reel1/a.1001.dpx - LEFT"};
};

}  // namespace

// One above the other, the names run along the left edge, turned, each starting 20 pixels from the divider: the
// lower picture's below it, the upper picture's ending above it.
TEST(SplitMarkers, UprightNamesAreTurnedAndStartAtTheDivider) {
    NamedLabels labels;
    const CKvTextSize size = WidgetText::Font().MeasureText(labels.text.GetText(), WidgetText::kSize);
    for (const auto& [label, background] : labels.Sides()) {
        const CKvRect inked = PaintedName(*label, background, {0, 0, 20, 400}, labels.text, false);
        ASSERT_FALSE(inked.IsEmpty()) << label->GetName().Str();
        // As long as the text is wide, and no wider than a line is high.
        EXPECT_LE(inked.Height(), size.width) << label->GetName().Str();
        EXPECT_GT(inked.Height(), size.width * 3 / 4) << label->GetName().Str();
        EXPECT_LE(inked.Width(), size.height) << label->GetName().Str();
        if (label == &labels.overlay.GetLeft()) {
            EXPECT_GE(inked.top, 20);
            EXPECT_LT(inked.top, 24);
        } else {
            EXPECT_LE(inked.bottom, 400 - 20);
            EXPECT_GT(inked.bottom, 400 - 24);
        }
    }
}

// Side by side, the names run along the bottom edge, each ending or starting 20 pixels from the divider, and the
// whole line shows inside the strip: none of it is cut off at the strip's bottom.
TEST(SplitMarkers, SideBySideNamesAreCentredInTheStrip) {
    NamedLabels labels;
    const CKvTextSize size = WidgetText::Font().MeasureText(labels.text.GetText(), WidgetText::kSize);
    for (const auto& [label, background] : labels.Sides()) {
        const CKvRect inked = PaintedName(*label, background, {0, 0, 600, 20}, labels.text, true);
        ASSERT_FALSE(inked.IsEmpty()) << label->GetName().Str();
        EXPECT_GT(inked.top, 0) << label->GetName().Str();
        EXPECT_LT(inked.bottom, 20) << label->GetName().Str();
        EXPECT_LE(std::abs(inked.top - (20 - inked.bottom)), 4) << label->GetName().Str();
        if (label == &labels.overlay.GetLeft()) {
            EXPECT_LE(inked.right, 600 - 20);
            EXPECT_GT(inked.right, 600 - 20 - 4);
        } else {
            EXPECT_GE(inked.left, 20);
            EXPECT_LT(inked.left, 24);
        }
        EXPECT_LE(inked.Width(), size.width) << label->GetName().Str();
    }
}
