#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "raster/RasterImage.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/QualityPanel.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabBar.h"

std::string DescribeDropDown(const CKvDropDownEvent& event);

std::string DescribeMenuSelect(const CKvMenuSelectEvent& event);
std::string DescribeTabChanged(const CKvTabChangedEvent& event);

std::string EventLog::Describe(const CKvEvent& event) {
    if (event.IsKindOf<CKvButtonEvent>()) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        return (button.kind == EButtonEventKind::Click ? "click:" : "right:") + button.source->GetName().Str();
    }
    if (event.IsKindOf<CKvCheckButtonEvent>()) {
        const auto& check = static_cast<const CKvCheckButtonEvent&>(event);
        return "check:" + check.source->GetName().Str() + (check.checked ? "=1" : "=0");
    }
    if (event.IsKindOf<CKvDropDownEvent>()) return DescribeDropDown(static_cast<const CKvDropDownEvent&>(event));
    if (event.IsKindOf<CKvSliderEvent>()) {
        static const char* const kinds[] = {"begin", "change", "end"};
        return kinds[static_cast<int>(static_cast<const CKvSliderEvent&>(event).kind)];
    }
    if (event.IsKindOf<CKvValueChangedEvent>()) {
        const auto& value = static_cast<const CKvValueChangedEvent&>(event);
        return "value" + std::to_string(value.kind) + (value.committed ? "c:" : ":") + value.value.GetString().Str();
    }
    if (event.IsKindOf<CKvListBoxEvent>())
        return "row:" + std::to_string(static_cast<const CKvListBoxEvent&>(event).row);
    if (event.IsKindOf<CKvDynamicQualityEvent>()) {
        const auto& quality = static_cast<const CKvDynamicQualityEvent&>(event);
        return std::string("quality:") + (quality.playingChanged ? "1" : "0") + (quality.pausedChanged ? "1" : "0");
    }
    if (event.IsKindOf<CKvTabChangedEvent>()) return DescribeTabChanged(static_cast<const CKvTabChangedEvent&>(event));
    if (event.IsKindOf<CKvMenuSelectEvent>()) return DescribeMenuSelect(static_cast<const CKvMenuSelectEvent&>(event));
    return "type " + std::to_string(event.GetType());
}

namespace {

class Buttons : public ::testing::Test {
protected:
    CKvButton* Make(const CKvRect& rect, const char* name, bool toggle = false) {
        return new CKvButton(&panel->GetChildren(), rect,
                             {.text = CKvString(name), .toggle = toggle, .name = CKvString(name)});
    }
    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());  // the root container deletes it
};

}  // namespace

TEST_F(Buttons, TouchingControlsOfEqualHeightJoinIntoOneFrame) {
    CKvButton* a = Make({0, 0, 50, 21}, "a");
    CKvButton* b = Make({50, 0, 100, 21}, "b");
    CKvButton* c = Make({100, 0, 150, 21}, "c");
    CKvButton* taller = Make({150, 0, 200, 22}, "taller");
    EXPECT_TRUE(a->IsLeftFree());
    EXPECT_FALSE(a->IsRightFree());
    EXPECT_FALSE(b->IsLeftFree());
    EXPECT_FALSE(b->IsRightFree());
    EXPECT_FALSE(c->IsLeftFree());
    EXPECT_TRUE(c->IsRightFree());  // its neighbour is one pixel taller
    EXPECT_TRUE(taller->IsLeftFree());
    EXPECT_EQ(b->GetBorderMargins(), (CKvMargins{0, 1, 0, 1}));
    EXPECT_EQ(a->GetBorderMargins(), (CKvMargins{1, 1, 0, 1}));
    // The surface reaches one pixel beyond a free side and the top and bottom.
    EXPECT_EQ(a->GetSurfaceSize(), (CKvSize{51, 23}));

    b->SetVisible(false);
    EXPECT_TRUE(a->IsRightFree());
    EXPECT_TRUE(c->IsLeftFree());
    b->SetVisible(true);
    EXPECT_FALSE(a->IsRightFree());
    c->SetGeometry({101, 0, 151, 21}, true);  // moved apart
    EXPECT_TRUE(b->IsRightFree());
    c->SetGeometry({100, 0, 150, 21}, true);
    b->SetJoinEnabled(false);
    EXPECT_TRUE(a->IsRightFree());
    EXPECT_TRUE(c->IsLeftFree());
}

TEST_F(Buttons, AClickIsAPressAndAReleaseInside) {
    CKvButton* push = Make({10, 10, 60, 31}, "push");
    CKvButton* toggle = Make({100, 10, 150, 31}, "toggle", true);

    host.Mouse(EMouseKind::LeftPress, 20, 20);
    EXPECT_TRUE(push->IsChecked());  // down while held
    EXPECT_EQ(host.GetCapture(), push);
    host.Mouse(EMouseKind::LeftRelease, 20, 20);
    EXPECT_FALSE(push->IsChecked());
    host.Dispatch();

    // Released outside: nothing, and the toggle keeps its state; moving back in shows it hot again.
    host.Mouse(EMouseKind::LeftPress, 110, 20);
    host.Mouse(EMouseKind::Move, 300, 100);
    EXPECT_FALSE(toggle->IsHot());
    host.Mouse(EMouseKind::Move, 120, 15);
    EXPECT_TRUE(toggle->IsHot());
    host.Mouse(EMouseKind::Move, 300, 100);
    host.Mouse(EMouseKind::LeftRelease, 300, 100);
    EXPECT_FALSE(toggle->IsChecked());
    EXPECT_EQ(host.GetCapture(), nullptr);

    // A double click on a toggle: press, release, double click, release; two clicks, back where it started.
    host.Mouse(EMouseKind::LeftPress, 110, 20);
    host.Mouse(EMouseKind::LeftRelease, 110, 20);
    EXPECT_TRUE(toggle->IsChecked());
    host.Mouse(EMouseKind::LeftDoubleClick, 110, 20);
    host.Mouse(EMouseKind::LeftRelease, 110, 20);
    EXPECT_FALSE(toggle->IsChecked());

    host.Mouse(EMouseKind::RightPress, 20, 20);
    host.Mouse(EMouseKind::RightRelease, 20, 20);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"click:push", "click:toggle", "click:toggle", "right:push"}));

    // The wheel goes on to what lies below; the panel does not take it either.
    host.unhandledTypes.clear();
    host.Mouse(EMouseKind::Wheel, 20, 20);
    EXPECT_EQ(host.unhandledTypes, (std::vector<std::uint32_t>{EEventType::Mouse}));
}

TEST_F(Buttons, APressThatAWindowTurningModalCutClicksNothingAtALaterRelease) {
    // A message box that opens while a button is held takes the input. The button must not stay down, nor click
    // (add a layer, delete one) at the next release that reaches it once the box has gone.
    CKvButton* push = Make({10, 10, 60, 31}, "push");
    CKvWindow box(host.root.get(), CKvRect{200, 200, 300, 260}, CKvWindowFlags{}, CKvString("Box"));
    for (const EMouseKind press : {EMouseKind::LeftPress, EMouseKind::RightPress}) {
        host.Mouse(press, 20, 20);
        host.root->SetActiveChild(&box);
        EXPECT_FALSE(push->IsChecked());
        EXPECT_EQ(host.GetCapture(), nullptr);
        host.root->SetActiveChild(nullptr);
        host.Mouse(press == EMouseKind::LeftPress ? EMouseKind::LeftRelease : EMouseKind::RightRelease, 20, 20);
    }
    host.Dispatch();
    EXPECT_EQ(panel->events, std::vector<std::string>{});
}

TEST_F(Buttons, SetCheckedNotifiesOnlyWhenAsked) {
    CKvButton* toggle = Make({0, 0, 50, 21}, "toggle", true);
    toggle->SetChecked(true, false);
    host.Dispatch();
    EXPECT_TRUE(panel->events.empty());
    toggle->SetChecked(true, true);  // unchanged: nothing
    toggle->SetChecked(false, true);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"click:toggle"}));
}

TEST_F(Buttons, TheFrameCellFollowsTheHeightAndTheStateRowTheState) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvRasterImage* atlas = g_UIResources->GetImage("Button");
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->GetWidth(), 204u);
    // The centre pixel of each cell's face (its split point) shows in the middle of a wide empty button.
    auto atlasPixel = [&](int x, int y) {
        std::uint32_t colour = 0;
        const std::uint8_t* p = atlas->GetRows()[y] + 4 * x;
        colour = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
        return colour;
    };
    const struct {
        int height;  // of the rect; the paint rect is two pixels taller
        CKvPoint split;
    } cases[] = {{12, {76, 6}}, {13, {42, 9}}, {20, {42, 9}}, {21, {8, 11}}};
    for (const auto& [height, split] : cases) {
        CKvButton* button = new CKvButton(&panel->GetChildren(), {0, 100, 120, 100 + height}, {});
        button->Render(true);
        const int middleY = (height + 2) / 2;
        EXPECT_EQ(PixelHost::PixelOf(*button, 60, middleY), atlasPixel(split.x, split.y)) << height;
        button->SetEnabled(false);
        button->Render(true);
        EXPECT_EQ(PixelHost::PixelOf(*button, 60, middleY), atlasPixel(split.x, split.y + 75)) << height;
        delete button;
    }
    CKvButton* toggle = Make({0, 0, 120, 21}, "", true);
    toggle->SetChecked(true, false);
    toggle->Render(true);
    EXPECT_EQ(PixelHost::PixelOf(*toggle, 60, 11), atlasPixel(8, 111));
    host.Mouse(EMouseKind::Enter, 60, 10, toggle);
    toggle->Render(true);
    EXPECT_EQ(PixelHost::PixelOf(*toggle, 60, 11), atlasPixel(8, 136));  // checked and hot
}

TEST_F(Buttons, APlainBoxFillsAndAveragesItsDisabledText) {
    CKvButton* box = new CKvButton(&panel->GetChildren(), {0, 0, 40, 20}, {.style = EButtonStyle::PlainBox});
    box->Render(true);
    EXPECT_EQ(PixelHost::PixelOf(*box, 20, 10), 0xFFBCBCBCu);
    EXPECT_EQ(PixelHost::PixelOf(*box, 0, 0), 0u);  // the margin stays clear
    box->SetHighlighted(true);
    box->Render(true);
    EXPECT_EQ(PixelHost::PixelOf(*box, 20, 10), 0xFF969696u);
}

TEST_F(Buttons, ASwatchShowsItsColourOpaqueInsideABlackOutline) {
    CKvButton* swatch = new CKvButton(&panel->GetChildren(), {0, 0, 60, 30}, {.style = EButtonStyle::ColourSwatch});
    swatch->SetColour(0x800000FFu);  // half-transparent red
    swatch->Render(true);
    // The surface is 62 × 32; the swatch is (7, 7)–(55, 25).
    EXPECT_EQ(PixelHost::PixelOf(*swatch, 7, 7), 0xFF000000u);
    EXPECT_EQ(PixelHost::PixelOf(*swatch, 30, 15), 0xFF0000FFu);
    EXPECT_EQ(PixelHost::PixelOf(*swatch, 54, 24), 0xFF000000u);
}
