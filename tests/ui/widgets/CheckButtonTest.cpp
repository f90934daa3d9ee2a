#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/Label.h"

namespace {

class CheckButtons : public ::testing::Test {
protected:
    CKvCheckButton* Make(const CKvRect& rect, const char* name, bool checked, int group) {
        return new CKvCheckButton(&panel->GetChildren(), rect, true, CKvString(name), checked, group, CKvString(name));
    }
    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
};

void Click(PixelHost& host, int x, int y) {
    host.Mouse(EMouseKind::LeftPress, x, y);
    host.Mouse(EMouseKind::LeftRelease, x, y);
    host.Dispatch();
}

}  // namespace

TEST_F(CheckButtons, ACheckBoxTogglesAndReportsItsState) {
    CKvCheckButton* box = Make({0, 0, 100, 20}, "box", false, 0);
    Click(host, 5, 5);
    EXPECT_TRUE(box->IsChecked());
    Click(host, 5, 5);
    host.Mouse(EMouseKind::LeftPress, 5, 5);
    host.Mouse(EMouseKind::LeftRelease, 300, 150);  // outside: no change
    host.Dispatch();
    EXPECT_FALSE(box->IsChecked());
    box->SetChecked(true, false);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"check:box=1", "check:box=0"}));

    // A press that a message box cut (it turned modal and took the input) toggles nothing at a later release.
    CKvWindow message(host.root.get(), CKvRect{200, 200, 300, 260}, CKvWindowFlags{}, CKvString("Box"));
    host.Mouse(EMouseKind::LeftPress, 5, 5);
    host.root->SetActiveChild(&message);
    host.root->SetActiveChild(nullptr);
    host.Mouse(EMouseKind::LeftRelease, 5, 5);
    host.Dispatch();
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(panel->events.size(), 2u);
    // So does a press on a box that was hidden or disabled before its release.
    for (const bool hide : {true, false}) {
        host.Mouse(EMouseKind::LeftPress, 5, 5);
        if (hide) {
            box->SetVisible(false);
            box->SetVisible(true);
        } else {
            box->SetEnabled(false);
            box->SetEnabled(true);
        }
        host.Mouse(EMouseKind::LeftRelease, 5, 5);
        host.Dispatch();
        EXPECT_TRUE(box->IsChecked()) << hide;
    }
    EXPECT_EQ(panel->events.size(), 2u);
}

TEST_F(CheckButtons, ARadioButtonUnchecksItsGroupAndStaysChecked) {
    CKvCheckButton* one = Make({0, 0, 100, 20}, "one", true, 1);
    CKvCheckButton* two = Make({0, 30, 100, 50}, "two", false, 1);
    CKvCheckButton* other = Make({0, 60, 100, 80}, "other", true, 2);
    Click(host, 5, 5);  // already checked: nothing
    EXPECT_TRUE(panel->events.empty());
    Click(host, 5, 35);
    EXPECT_TRUE(two->IsChecked());
    EXPECT_FALSE(one->IsChecked());
    EXPECT_TRUE(other->IsChecked());  // another group
    EXPECT_EQ(panel->events, (std::vector<std::string>{"check:two=1"}));
}

TEST_F(CheckButtons, ASmallRectGrowsAndGetsMarginsForTheBox) {
    const struct {
        CKvRect requested;
        CKvRect rect;
        CKvMargins margins;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 15, 15}, {2, 2, 2, 2}},
        {{0, 0, 30, 40}, {0, 0, 30, 40}, {2, 0, 0, 0}},
        {{0, 0, 16, 16}, {0, 0, 16, 16}, {2, 1, 1, 2}},
    };
    for (const auto& [requested, rect, margins] : cases) {
        CKvCheckButton* box = Make(requested, "box", false, 0);
        EXPECT_EQ(box->GetRect(), rect);
        EXPECT_EQ(box->GetBorderMargins(), margins);
        delete box;
    }
}

TEST_F(CheckButtons, ACheckedBoxShowsTheMarkAndTheTextBesideIt) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvCheckButton* box = Make({0, 0, 100, 19}, "Loop", false, 0);
    box->Render(true);
    const std::uint32_t empty = PixelHost::PixelOf(*box, 10, 9);
    box->SetChecked(true, false);
    box->Render(true);
    EXPECT_NE(PixelHost::PixelOf(*box, 10, 9), empty);  // the mark covers the box's middle
    // Text: white ink somewhere right of the 17-pixel box and its 6-pixel gap.
    bool ink = false;
    for (int x = 2 + 17 + 6; x < 60 && !ink; ++x)
        for (int y = 0; y < 19 && !ink; ++y) ink = (PixelHost::PixelOf(*box, x, y) & 0xFFu) > 0xC0u;
    EXPECT_TRUE(ink);
}

TEST(Label, SitsAtItsAnchorByItsModes) {
    PixelHost host;
    CKvLabel corner(host.root.get(), {200, 100}, 1, 4, true, CKvString("Timecode"));
    const CKvTextSize size = CKvUIPreferences::Instance().GetRegularFont().MeasureText("Timecode", 10.0f);
    ASSERT_GT(size.width, 0);
    EXPECT_EQ(corner.GetRect(), (CKvRect{200 - size.width, 100 - size.height, 200, 100}));
    EXPECT_TRUE(corner.IsMouseTransparent());

    CKvLabel centred(host.root.get(), {0, 0}, 2, 3, true, CKvString("A"));
    centred.AlignToRect({10, 20, 110, 60});
    EXPECT_EQ(centred.GetAnchor(), (CKvPoint{60, 20}));
    centred.SetFontSize(10.0005f);
    EXPECT_EQ(centred.GetFontSize(), 10.0f);
    centred.SetText(CKvString("A longer text"));
    EXPECT_GT(centred.GetRect().Width(), size.width);
    EXPECT_EQ(centred.GetRect().left + centred.GetRect().right, 2 * 60 + (centred.GetRect().Width() % 2));
}
