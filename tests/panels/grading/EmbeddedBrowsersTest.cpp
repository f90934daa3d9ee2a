// Where the Look tab puts its looks browser and the Mask tab its masks browser, at the sizes the panel takes in
// the program (its least height on either screen, and dragged up to half of it), and the Timeline tab's reels.
#include <gtest/gtest.h>

#include <array>

#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/browsers/reels/ReelBrowser.h"
#include "panels/editors/MaskEditor.h"
#include "panels/editors/MaskPage.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "playback/PlaybackEngine.h"
#include "ui/widgets/Button.h"

namespace {

class EmbeddedBrowsers : public ::testing::Test {
protected:
    static bool Overlap(const CKvRect& a, const CKvRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    static bool Inside(const CKvRect& inner, std::int32_t w, std::int32_t h) {
        return inner.left >= 0 && inner.top >= 0 && inner.right <= w && inner.bottom <= h;
    }
    /// The browser keeps a row of thumbnails at least this high, with its names under it.
    static constexpr std::int32_t kLeastThumbnail = 40;

    SelectedShotRig shot{{0, 785, 1920, 1080}};
    CKvGradingPanelFrame* frame = shot.frame;
};

}  // namespace

TEST_F(EmbeddedBrowsers, EachTabKeepsItsControlsAndARowOfPresetsAtThePanelsSizes) {
    struct SCase {
        std::int32_t width, height;
    };
    // The least height; half of a 720-line and of a 1080-line screen; and a narrow window.
    for (const SCase c : std::array<SCase, 5>{{{1920, 295}, {1920, 540}, {1280, 295}, {1280, 360}, {1024, 295}}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The Look tab comes up taller where it can: the colourist then drags the panel to the size.
        frame->ShowEditor(EKvGradingTab::Look);
        frame->SetGeometry({0, 1080 - c.height, c.width, 1080}, true);
        const std::int32_t w = c.width, h = c.height - 34;  // the page under the tab bar

        const CKvLookPanel& look = frame->GetLookPanel();
        ASSERT_EQ(look.Height(), h);
        const CKvRect browser = frame->GetLooksBrowser().GetRect();
        EXPECT_EQ(browser, (CKvRect{329, h - 140, w - 7, h - 7}));
        EXPECT_TRUE(frame->GetLooksBrowser().IsShown());
        EXPECT_GE(frame->GetLooksBrowser().CellRect(0).Height() - 25, kLeastThumbnail);
        const CKvRect parameters = look.GetParameterPanel().GetRect();
        // Half of a 720-line screen: the controls take three of the rows above the browser for the wheels' names.
        EXPECT_EQ(parameters.bottom, c.height == 360 ? h - 145 : h - 148);
        EXPECT_FALSE(Overlap(parameters, browser));

        frame->ShowEditor(EKvGradingTab::Mask);
        ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Mask);
        const CKvMaskPage& page = *frame->GetMaskPage();
        const CKvMaskEditor& editor = page.GetEditor();
        const CKvRect masks = page.GetBrowser().GetRect();
        EXPECT_TRUE(page.GetBrowser().IsShown());
        EXPECT_FALSE(frame->GetLooksBrowser().IsShown());
        EXPECT_TRUE(Inside(masks, w, h)) << masks.left << "," << masks.top << "," << masks.right << "," << masks.bottom;
        EXPECT_FALSE(Overlap(editor.GetRect(), masks));
        // Every control of the editor stays in it, the lowest (Track Object) too.
        EXPECT_LE(editor.GetTrackButton().GetRect().bottom, editor.Height());
        EXPECT_LE(editor.GetTrackButton().GetRect().right, editor.Width());
        EXPECT_GE(page.GetBrowser().CellRect(0).Height() - 25, kLeastThumbnail);
        if (h - 210 >= CKvMaskPage::kEditorControlsHeight) {
            // Room for both: the browser along the bottom, the editor above it.
            EXPECT_EQ(masks, (CKvRect{8, h - 192, w - 8, h - 8}));
            EXPECT_EQ(editor.GetRect(), (CKvRect{9, 9, w - 10, h - 201}));
        } else {
            EXPECT_EQ(masks.top, editor.GetRect().top);
            EXPECT_GT(masks.left, editor.GetRect().right);
        }
    }
}

TEST_F(EmbeddedBrowsers, TheTimelineTabShowsTheReelsOnItsReelsPage) {
    CKvReelBrowser* reels = frame->GetReelBrowser();
    ASSERT_NE(reels, nullptr);
    CKvTimelinePropertiesPanel& properties = frame->GetTimelineProperties();
    EXPECT_TRUE(properties.GetTabButton(CKvTimelinePropertiesPanel::Reels).IsEnabled());
    frame->ShowEditor(EKvGradingTab::Look);
    EXPECT_FALSE(reels->IsShown());

    frame->ShowTimelineProperties(false);
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Look);
    frame->ShowTimelineProperties(true);
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Timeline);
    EXPECT_EQ(properties.GetCheckedTab(), CKvTimelinePropertiesPanel::Reels);
    EXPECT_TRUE(reels->IsShown());
    EXPECT_EQ(reels->GetRect(), (CKvRect{0, 33, properties.Width(), properties.Height()}));
    // Its own tab button leads back to the Setup page.
    properties.ShowTab(CKvTimelinePropertiesPanel::Setup);
    EXPECT_FALSE(reels->IsShown());

    frame->DeleteReelsPage();
    EXPECT_EQ(frame->GetReelBrowser(), nullptr);
    EXPECT_FALSE(properties.GetTabButton(CKvTimelinePropertiesPanel::Reels).IsEnabled());
}

TEST_F(EmbeddedBrowsers, TheEditorsLetGoOfTheShotWhileItsCompositionIsReplacedAndTakeItBackAfter) {
    // An opened file or an undo replaces the composition: the editors end what they do on the shot (a drag of
    // the mask's or the pan and scan's points) while it still stands, since afterwards it is freed.
    frame->ShowEditor(EKvGradingTab::Mask);
    const CKvMaskEditor& editor = frame->GetMaskPage()->GetEditor();
    const CKvMask* held = editor.GetMask();
    ASSERT_NE(held, nullptr);
    CKvPlaybackEngine& engine = *shot.rig.player.engine;
    engine.BeginReplacement();
    EXPECT_EQ(editor.GetMask(), nullptr) << "the mask editor still holds the shot that goes";
    engine.EndReplacement();
    // The views rebuilt from the composition hand the shot back, on the tab that showed.
    EXPECT_EQ(editor.GetMask(), held);
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Mask);
}
