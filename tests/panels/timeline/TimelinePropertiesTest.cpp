#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "composition/Playhead.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/PlayheadHead.h"
#include "panels/timeline/ScreenLayoutPanel.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "panels/timeline/TimelineSetupPage.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"

namespace {

/// A calibration chooser without a LUT folder: the test chooses the path.
class FakeChooser final : public IKvCalibrationChooser {
public:
    explicit FakeChooser(CKvWindowContainer* parent)
        : m_window(new CKvWindow(parent, {0, 0, 275, 21}, {}, CKvString("Calibration"))) {}
    CKvWindow& GetWindow() override { return *m_window; }
    void SelectLut(const CKvString& path) override { shown = path; }
    [[nodiscard]] CKvString GetSelectedLut() const override { return shown; }
    [[nodiscard]] bool IsChoiceEvent(const CKvEvent& event) const override { return event.GetType() == kChoiceType; }
    static constexpr std::uint32_t kChoiceType = 0x40000;
    CKvString shown;

private:
    CKvWindow* m_window;  // the container's
};

class ChoiceEvent final : public CKvEvent {
public:
    explicit ChoiceEvent(CKvEventTarget* target) : CKvEvent(target) {}
    [[nodiscard]] std::uint32_t GetType() const override { return FakeChooser::kChoiceType; }
};

/// The timeline properties of a rig's editor, as the grading panel holds them.
struct PropertiesRig {
    explicit PropertiesRig(std::initializer_list<std::pair<int, int>> places = {{0, 10}}) {
        rig.AddTimeline(places);
        rig.Attach();
        panel = std::make_unique<CKvTimelinePropertiesPanel>(
            rig.host.root.get(), rig.player.engine.get(),
            [this](CKvWindowContainer* parent, CKvEventTarget*, const CKvString&) {
                auto made = std::make_unique<FakeChooser>(parent);
                chooser = made.get();
                return made;
            });
        panel->SetGeometry({0, 400, 1920, 700}, true);
        panel->SetTimelineEditor(rig.editor.get());
    }
    ~PropertiesRig() { panel.reset(); }

    [[nodiscard]] CKvTimelineSetupPage& Page() const { return panel->GetSetupPage(); }
    [[nodiscard]] CKvTimeline& Timeline() const { return *rig.Composition().GetTimeline(0); }
    [[nodiscard]] std::int32_t Steps() { return rig.player.undo.GetEntryCount(); }
    /// Types a text into a field and commits it, as the field reports it.
    void Commit(CKvEditBox& box, const char* text) {
        box.SetText(CKvString(text), false);
        Page().OnEvent(*std::make_unique<CKvValueChangedEvent>(&Page(), &box, box.GetValue(), 2, true, true, false));
    }
    void Answer(std::int32_t code, const char* title = "") {
        CKvDialogResultEvent result(&Page(), code, CKvString(), CKvString(title));
        Page().OnEvent(result);
    }

    EditorRig rig;
    FakeChooser* chooser = nullptr;
    std::unique_ptr<CKvTimelinePropertiesPanel> panel;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(TimelineProperties, ANewPanelShowsTheSetupPageAndItsTabsSwitchOnlyTheMode) {
    PropertiesRig props;
    CKvTimelineSetupPage& page = props.Page();
    EXPECT_TRUE(props.panel->GetTabButton(CKvTimelinePropertiesPanel::Setup).IsChecked());
    EXPECT_TRUE(page.IsSetupMode());
    EXPECT_TRUE(page.GetStereoBox().IsVisible());
    EXPECT_FALSE(page.GetScreenLayoutPanel().IsVisible());
    EXPECT_FALSE(page.GetSceneChangeButton().IsEnabled());
    // The pages this program does not lend stay disabled.
    EXPECT_FALSE(props.panel->GetTabButton(CKvTimelinePropertiesPanel::Reels).IsEnabled());

    CKvButtonEvent view(props.panel.get(), &props.panel->GetTabButton(CKvTimelinePropertiesPanel::View),
                        EButtonEventKind::Click);
    EXPECT_TRUE(props.panel->OnEvent(view));
    EXPECT_EQ(&props.Page(), &page);
    EXPECT_FALSE(page.IsSetupMode());
    EXPECT_FALSE(page.GetStereoBox().IsVisible());
    EXPECT_TRUE(page.GetScreenLayoutPanel().IsVisible());
    EXPECT_TRUE(page.GetRateBox().IsVisible());
    EXPECT_TRUE(page.GetLoopButton(0).IsVisible());
    EXPECT_FALSE(props.panel->GetTabButton(CKvTimelinePropertiesPanel::Setup).IsChecked());

    props.panel->ShowTab(CKvTimelinePropertiesPanel::Setup);
    EXPECT_TRUE(page.IsSetupMode());
    EXPECT_TRUE(page.GetOriginField().IsVisible());
    props.rig.Render();
}

TEST(TimelineProperties, ANarrowPanelNarrowsTheSetupGroupsAndKeepsEachControlInsideItsGroup) {
    PropertiesRig props;
    CKvTimelineSetupPage& page = props.Page();
    const auto inside = [](const CKvRect& control, const CKvRect& group) {
        return control.left >= group.left && control.right <= group.right && control.top >= group.top &&
               control.bottom <= group.bottom;
    };
    struct SCase {
        std::int32_t panelWidth;
        std::int32_t pageWidth;
    };
    // Wide panels keep the fixed places; narrower ones fit the page to the panel down to the narrowest width.
    for (const SCase& each : {SCase{1920, 1920}, SCase{1240, 1240}, SCase{1090, 1090}, SCase{1055, 1055},
                              SCase{900, CKvTimelineSetupPage::kNarrowestWidth}}) {
        SCOPED_TRACE(each.panelWidth);
        props.panel->SetGeometry({0, 400, each.panelWidth, 700}, true);
        EXPECT_EQ(page.GetRect().Width(), each.pageWidth);
        const auto& groups = page.GetGroupRects();
        if (each.pageWidth >= CKvTimelineSetupPage::kWideWidth) {
            const std::int32_t c = each.pageWidth / 2;
            EXPECT_EQ(groups[0], (CKvRect{c - 610, 20, c - 210, groups[0].bottom}));
            EXPECT_EQ(groups[1], (CKvRect{c - 200, 20, c + 200, groups[0].bottom}));
            EXPECT_EQ(groups[2], (CKvRect{c + 210, 20, c + 610, groups[0].bottom}));
        } else {
            EXPECT_EQ(groups[0].left, 10);
            EXPECT_EQ(groups[2].right, each.pageWidth - 10) << "the right margin is the left one";
            EXPECT_EQ(groups[0].Width(), CKvTimelineSetupPage::kGroupWidth);
        }
        EXPECT_EQ(groups[1].left, groups[0].right + 10);
        EXPECT_EQ(groups[2].left, groups[1].right + 10);

        props.panel->ShowTab(CKvTimelinePropertiesPanel::Setup);
        EXPECT_TRUE(inside(props.chooser->GetWindow().GetRect(), groups[0]));
        EXPECT_TRUE(inside(page.GetCompositingBox().GetRect(), groups[0]));
        for (CKvButton* tool : {&page.GetConsolidateButton(), &page.GetSceneChangeButton(), &page.GetExtractButton(),
                                &page.GetSaveButton(), &page.GetSaveEdlButton()})
            EXPECT_TRUE(inside(tool->GetRect(), groups[2]));
        props.panel->ShowTab(CKvTimelinePropertiesPanel::View);
        EXPECT_TRUE(inside(page.GetScreenLayoutPanel().GetRect(), groups[0]));
        EXPECT_TRUE(inside(page.GetRateBox().GetRect(), groups[1]));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(inside(page.GetLoopButton(i).GetRect(), groups[1])) << i;
    }
    props.rig.Render();
}

TEST(TimelineProperties, APanelNarrowerThanTheSetupPageScrollsItToItsToolsAndAWideOneHasNoBar) {
    PropertiesRig props;
    CKvTimelineSetupPage& page = props.Page();
    CKvScrollBar& bar = props.panel->GetSetupScrollBar();
    props.panel->ShowTab(CKvTimelinePropertiesPanel::Setup);
    // 900: the panel beside two docked scopes at 1280 x 720. The bar lies under the page, not over its groups.
    props.panel->SetGeometry({0, 400, 900, 700}, true);
    ASSERT_TRUE(bar.IsVisible());
    EXPECT_EQ(bar.GetRect(), (CKvRect{0, 300 - CKvScrollBar::kThickness, 900, 300}));
    EXPECT_EQ(page.GetRect(), (CKvRect{0, CKvTimelinePropertiesPanel::kPagesTop, CKvTimelineSetupPage::kNarrowestWidth,
                                       300 - CKvScrollBar::kThickness}));
    const CKvRect& tools = page.GetGroupRects()[2];
    EXPECT_GT(tools.right, 900) << "cut before scrolling";
    bar.SetPosition(bar.GetTotal(), true);
    EXPECT_EQ(page.GetRect().left, 900 - CKvTimelineSetupPage::kNarrowestWidth);
    EXPECT_LE(page.GetRect().left + tools.right, 900);
    for (CKvButton* tool : {&page.GetConsolidateButton(), &page.GetSceneChangeButton(), &page.GetSaveEdlButton()}) {
        EXPECT_GE(page.GetRect().left + tool->GetRect().left, 0);
        EXPECT_LE(page.GetRect().left + tool->GetRect().right, 900);
    }
    // A lent page takes the whole width, without the bar; the Setup page comes back where it was scrolled to.
    auto* reels = new CKvWindow(&props.panel->GetChildren(), {0, 0, 10, 10}, {.visible = false}, CKvString("Reels"));
    props.panel->SetPage(CKvTimelinePropertiesPanel::Reels, reels);
    props.panel->ShowTab(CKvTimelinePropertiesPanel::Reels);
    EXPECT_TRUE(reels->IsVisible());
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(reels->GetRect(), (CKvRect{0, CKvTimelinePropertiesPanel::kPagesTop, 900, 300}));
    props.panel->ShowTab(CKvTimelinePropertiesPanel::View);
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_EQ(page.GetRect().left, 900 - CKvTimelineSetupPage::kNarrowestWidth);
    // As wide as the page or wider: no bar, and the page as before, whole height, at the left edge.
    for (const std::int32_t width : {CKvTimelineSetupPage::kNarrowestWidth, 1920}) {
        props.panel->SetGeometry({0, 400, width, 700}, true);
        EXPECT_FALSE(bar.IsVisible()) << width;
        EXPECT_EQ(page.GetRect(), (CKvRect{0, CKvTimelinePropertiesPanel::kPagesTop, width, 300})) << width;
    }
}

TEST(TimelineProperties, SaveEdlIsOfferedOnlyForOneShotTrack) {
    PropertiesRig props;
    EXPECT_TRUE(props.Page().GetSaveEdlButton().IsEnabled());
    {
        CKvPlaybackEditLock edit(*props.rig.player.engine);
        props.Timeline().AddTrack(TestTrack(EKvClipKind::Grading, {{0, 10}}));
    }
    props.Page().Refresh();
    EXPECT_FALSE(props.Page().GetSaveEdlButton().IsEnabled());
}

TEST(TimelineProperties, TheOriginTakesFramesOrATimeCodeAsOneStepAndMovesThePlayheads) {
    const struct {
        const char* text;
        std::int32_t origin;  // 0: refused
    } cases[] = {{"100", 100},
                 {"00:00:04:00", 96},
                 {"-48", -48},
                 {"letters", 0},
                 {"2147483647", 0},
                 // Clips of 10 frames cannot start at the largest frames.
                 {"2147483640", 0}};
    for (const auto& [text, origin] : cases) {
        PropertiesRig props;
        const std::int32_t steps = props.Steps();
        ASSERT_FALSE(props.rig.View().GetHeads().empty());
        const std::int64_t before = props.rig.View().GetHeads().front()->GetFrame();
        props.Commit(props.Page().GetOriginField(), text);
        EXPECT_EQ(props.Timeline().GetOrigin(), origin) << text;
        EXPECT_EQ(props.Timeline().GetTrack(0)->GetClip(0)->GetPosition(), origin) << text;
        EXPECT_EQ(props.Steps(), steps + (origin != 0 ? 1 : 0)) << text;
        if (origin == 0) continue;
        EXPECT_EQ(props.rig.player.undo.GetPendingDescription(), CKvString("Set timeline origin")) << text;
        EXPECT_EQ(props.rig.View().GetHeads().front()->GetFrame() - before, origin) << text;
        props.rig.player.undo.Undo(false);
        EXPECT_EQ(props.Timeline().GetOrigin(), 0) << text;
    }
}

TEST(TimelineProperties, TheGradingCompositingAndThumbnailSwitchesAreEachAnUndoStepOfTheirOwn) {
    // The file keeps the three flags: outside the history, an undo of the step before a switch gave the
    // timeline back the flag it had then.
    const struct {
        const char* name;
        bool (CKvTimeline::*get)() const;
        void (*set)(PropertiesRig&, bool);
        const char* on;
        const char* off;
    } cases[] = {
        {"grading", &CKvTimeline::IsGrading,
         [](PropertiesRig& p, bool on) {
             p.Page().GetGradingBox().SetChecked(on, true);
             p.rig.host.Dispatch();
         },
         "Enable grading", "Disable grading"},
        {"compositing", &CKvTimeline::IsCompositing,
         [](PropertiesRig& p, bool on) {
             p.Page().GetCompositingBox().SetChecked(on, true);
             p.rig.host.Dispatch();
         },
         "Enable compositing", "Disable compositing"},
        {"thumbnails", &CKvTimeline::HasThumbnails,
         [](PropertiesRig& p, bool on) { p.rig.View().SetThumbnailsShown(on); }, "Show thumbnails", "Hide thumbnails"},
    };
    for (const auto& c : cases) {
        PropertiesRig props;
        props.Commit(props.Page().GetOriginField(), "10");
        const bool was = (props.Timeline().*c.get)();
        const std::int32_t steps = props.Steps();
        c.set(props, !was);
        EXPECT_EQ((props.Timeline().*c.get)(), !was) << c.name;
        EXPECT_EQ(props.Steps(), steps + 1) << c.name;
        EXPECT_EQ(props.rig.player.undo.GetPendingDescription().Str(), was ? c.off : c.on) << c.name;
        c.set(props, !was);  // the state it has: nothing
        EXPECT_EQ(props.Steps(), steps + 1) << c.name;
        props.rig.player.undo.Undo(false);
        props.rig.Settle();
        EXPECT_EQ((props.Timeline().*c.get)(), was) << c.name;
        EXPECT_EQ(props.Timeline().GetOrigin(), 10) << c.name << ": the undo of the switch undid the step before it";
        props.rig.player.undo.Redo(false);
        props.rig.Settle();
        EXPECT_EQ((props.Timeline().*c.get)(), !was) << c.name;
        EXPECT_EQ(props.Timeline().GetOrigin(), 10) << c.name;
    }
}

TEST(TimelineProperties, ShowingAnotherTimelineRecordsNoStereoStepAndKeepsTheRedoHistory) {
    PropertiesRig props;
    std::vector<bool> told;
    props.Page().SetStereoHandler([&told](bool stereo) { told.push_back(stereo); });
    {
        CKvPlaybackEditLock edit(*props.rig.player.engine);
        props.Timeline().SetStereo(true, false);
    }
    props.Page().Refresh();
    props.rig.host.Dispatch();
    EXPECT_TRUE(props.Page().GetStereoBox().IsChecked());
    props.Commit(props.Page().GetOriginField(), "10");
    props.rig.player.undo.Undo(false);
    ASSERT_TRUE(props.rig.player.undo.CanRedo());
    const std::int32_t steps = props.Steps();
    {
        CKvPlaybackEditLock edit(*props.rig.player.engine);
        props.Timeline().SetStereo(false, false);
    }
    props.Page().Refresh();
    props.rig.host.Dispatch();
    EXPECT_FALSE(props.Page().GetStereoBox().IsChecked());
    EXPECT_EQ(props.Steps(), steps);
    EXPECT_TRUE(props.rig.player.undo.CanRedo());
    // The toolbar's stereo views follow what the box shows.
    ASSERT_FALSE(told.empty());
    EXPECT_FALSE(told.back());
    EXPECT_NE(std::find(told.begin(), told.end(), true), told.end());
}

TEST(TimelineProperties, StereoOffWithOneEyesTracksAsksAndKeepsTheChosenEye) {
    PropertiesRig props;
    {
        CKvPlaybackEditLock edit(*props.rig.player.engine);
        props.Timeline().SetStereo(true, false);
        auto left = TestTrack(EKvClipKind::Shot, {{0, 20}});
        left->SetStereoEye(0);
        props.Timeline().AddTrack(std::move(left));
        auto right = TestTrack(EKvClipKind::Shot, {{0, 30}});
        right->SetStereoEye(1);
        props.Timeline().AddTrack(std::move(right));
    }
    props.rig.View().SetTimeline(props.Timeline());
    ASSERT_EQ(props.rig.View().GetTrackViews().size(), 3u);
    props.Page().Refresh();
    const std::int32_t steps = props.Steps();

    CKvCheckButtonEvent off(&props.Page(), &props.Page().GetStereoBox(), false);
    props.Page().OnEvent(off);
    EXPECT_TRUE(props.Timeline().IsStereo()) << "nothing goes before the colourist answers";
    props.Answer(EDialogResult::Cancel);
    EXPECT_TRUE(props.Page().GetStereoBox().IsChecked());
    EXPECT_EQ(props.Steps(), steps);

    props.rig.editor->SetCurrentTrackView(props.rig.View().GetTrackViews()[1].get());
    props.Answer(EDialogResult::KeepRight);
    EXPECT_FALSE(props.Timeline().IsStereo());
    EXPECT_EQ(props.Steps(), steps + 1);
    EXPECT_EQ(props.rig.player.undo.GetPendingDescription(), CKvString("Discard stereo data (keep right eye)"));
    ASSERT_EQ(props.Timeline().GetTrackCount(), 2);
    const auto& views = props.rig.View().GetTrackViews();
    ASSERT_EQ(views.size(), 2u);
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(&views[i]->GetTrack(), props.Timeline().GetTrack(int(i)));
    EXPECT_EQ(props.Timeline().GetTrack(1)->GetClip(0)->GetDuration(), 30);
    const CKvTrackView* current = props.rig.editor->GetCurrentTrackView();
    EXPECT_TRUE(current == nullptr || current == views[0].get() || current == views[1].get());
    props.rig.Render();
}

TEST(TimelineProperties, TurningStereoOnAndOffKeepsTheSelectedClipSelectedOnItsRebuiltView) {
    // The toggle rebuilds every clip view: the selection, which the next layout of its track reads, must not be
    // left on the view that went.
    PropertiesRig props;
    CKvTrackView& track = *props.rig.View().GetTrackViews()[0];
    const CKvClip* clip = track.GetClipViews()[0]->GetClip();
    props.rig.editor->SelectClip(nullptr, track.GetClipViews()[0].get());
    for (const bool stereo : {true, false}) {
        CKvCheckButtonEvent toggle(&props.Page(), &props.Page().GetStereoBox(), stereo);
        props.Page().OnEvent(toggle);
        ASSERT_EQ(props.Timeline().IsStereo(), stereo);
        const CKvClipView* selected = props.rig.editor->GetSelectedClipView();
        ASSERT_TRUE(std::any_of(track.GetClipViews().begin(), track.GetClipViews().end(),
                                [&](const auto& view) { return view.get() == selected; }))
            << stereo << ": the selection is a view the track has";
        EXPECT_EQ(selected->GetClip(), clip);
        EXPECT_TRUE(selected->IsSelected());
        props.rig.Render();
    }
}

TEST(TimelineProperties, ThePlaybackRateIsAtLeastOneAndANonNumberKeepsTheFocus) {
    PropertiesRig props;
    props.panel->ShowViewPage();
    CKvEditBox& box = props.Page().GetRateBox();
    props.Commit(box, "0.5");
    EXPECT_DOUBLE_EQ(props.rig.player.engine->GetPlaybackRate(), 1.0);
    props.Commit(box, "12.5");
    EXPECT_DOUBLE_EQ(props.rig.player.engine->GetPlaybackRate(), 12.5);
    props.Commit(box, "0");
    EXPECT_DOUBLE_EQ(props.rig.player.engine->GetPlaybackRate(), 12.5);
    EXPECT_EQ(props.rig.host.GetFocus(), &box);
}

TEST(TimelineProperties, TheCalibrationChoiceEditsTheFirstLutWithoutAStep) {
    PropertiesRig props;
    ASSERT_NE(props.chooser, nullptr);
    const std::int32_t steps = props.Steps();
    const auto choose = [&](const char* path) {
        props.chooser->shown = CKvString(path);
        ChoiceEvent event(&props.Page());
        EXPECT_FALSE(props.Page().OnEvent(event));
    };
    choose("/luts/a.cube");
    EXPECT_EQ(props.Timeline().GetCalibration(), std::vector<CKvString>{CKvString("/luts/a.cube")});
    {
        CKvPlaybackEditLock edit(*props.rig.player.engine);
        props.Timeline().SetCalibration({CKvString("/luts/a.cube"), CKvString("/luts/b.cube")});
    }
    choose("/luts/c.cube");
    EXPECT_EQ(props.Timeline().GetCalibration(),
              (std::vector<CKvString>{CKvString("/luts/c.cube"), CKvString("/luts/b.cube")}));
    choose("");
    EXPECT_EQ(props.Timeline().GetCalibration(), std::vector<CKvString>{CKvString("/luts/b.cube")});
    EXPECT_EQ(props.Steps(), steps);
    props.Page().Refresh();
    EXPECT_EQ(props.chooser->shown, CKvString("/luts/b.cube"));
}

TEST(TimelineProperties, TheEdlExportWritesTheListAndAddsItsExtension) {
    PropertiesRig props({{0, 48}, {48, 72}});
    const std::string base = props.rig.host.folder.Path() + "/cut";
    props.Page().ExportEdl(CKvString(base.c_str()));
    const std::string text = ReadFile(base + ".edl");
    EXPECT_EQ(text.rfind("TITLE: cut\n", 0), 0u) << text;
    // Record times at 24 frames per second: 0 to 2 seconds, then 2 to 3.
    EXPECT_NE(text.find("001  "), std::string::npos) << text;
    EXPECT_NE(text.find("00:00:00:00 00:00:02:00"), std::string::npos) << text;
    EXPECT_NE(text.find("00:00:02:00 00:00:03:00\n"), std::string::npos) << text;
}

TEST(TimelineProperties, ExtractingPutsTheGradingTrackAndItsViewAboveTheVideoTrackAsOneStep) {
    PropertiesRig props({{0, 10}, {10, 25}});
    CKvTimelineView& view = props.rig.View();
    props.rig.editor->SetCurrentTrackView(view.GetTrackViews()[0].get());
    const std::int32_t steps = props.Steps();
    props.Page().ExtractGrading();
    EXPECT_EQ(props.Steps(), steps + 1);
    EXPECT_EQ(props.rig.player.undo.GetPendingDescription(), CKvString("Extract grading from a video track"));
    ASSERT_EQ(props.Timeline().GetTrackCount(), 2);
    EXPECT_EQ(props.Timeline().GetTrack(1)->GetKind(), EKvClipKind::Grading);
    const auto& tracks = props.rig.View().GetTrackViews();
    ASSERT_EQ(tracks.size(), 2u);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        EXPECT_EQ(&tracks[i]->GetTrack(), props.Timeline().GetTrack(int(i))) << i;
    EXPECT_EQ(tracks[1]->GetClipViews().size(), 2u);
    props.rig.player.undo.Undo(false);
    EXPECT_EQ(props.Timeline().GetTrackCount(), 1);
    props.rig.Render();
}

TEST(TimelineProperties, ThePageEditsTheTimelineOfTheSelectionWhicheverThePlayerShows) {
    PropertiesRig props;
    props.rig.AddTimeline({{0, 10}, {10, 25}}, "Second");
    props.rig.Attach();
    ASSERT_EQ(props.rig.editor->GetTimelineViews().size(), 2u);
    CKvTimelineView& second = props.rig.View(1);
    ASSERT_NE(props.rig.editor->GetCurrentTimelineView(), &second) << "the player shows the first timeline";
    props.rig.editor->SetCurrentTrackView(second.GetTrackViews()[0].get());
    props.Page().ExtractGrading();
    EXPECT_EQ(props.rig.Composition().GetTimeline(1)->GetTrackCount(), 2);
    props.Commit(props.Page().GetOriginField(), "100");
    EXPECT_EQ(props.rig.Composition().GetTimeline(1)->GetOrigin(), 100);
    EXPECT_EQ(props.Timeline().GetTrackCount(), 1);
    EXPECT_EQ(props.Timeline().GetOrigin(), 0);
}

TEST(ScreenLayoutPanel, TheStripsSetTheCountsAndTheDisplayTakesThem) {
    PropertiesRig props;
    props.panel->ShowViewPage();
    CKvScreenLayoutPanel& panel = props.Page().GetScreenLayoutPanel();
    panel.UpdateLayout();
    const CKvPoint origin = panel.GetAbsolutePosition();
    const CKvRect columns = panel.GetColumnStrip();
    const CKvRect rows = panel.GetRowStrip();
    props.rig.host.Mouse(EMouseKind::LeftPress, origin.x + columns.left + 120, origin.y + columns.top + 5, &panel);
    props.rig.host.Mouse(EMouseKind::LeftPress, origin.x + rows.left + 5, origin.y + rows.bottom - 40, &panel);
    const CKvScreenLayout& layout = props.rig.player.engine->GetScreenLayout();
    EXPECT_EQ(layout.GetHCells(), 3);
    EXPECT_EQ(layout.GetVCells(), 2);
    EXPECT_FALSE(layout.IsAuto());
    EXPECT_FALSE(panel.GetAutoBox().IsChecked());
    EXPECT_EQ(props.rig.player.display.layout, &layout);
    EXPECT_NE(panel.GetCellRect(5).right, 0) << "six cells are shown";
    EXPECT_EQ(panel.GetCellRect(6).right, 0);
    props.rig.Render();
}

TEST(ScreenLayoutPanel, ACellDroppedOnAnotherSwapsTheirPlayheads) {
    PropertiesRig props;
    props.panel->ShowViewPage();
    CKvScreenLayoutPanel& panel = props.Page().GetScreenLayoutPanel();
    CKvScreenLayout& layout = props.rig.player.engine->GetScreenLayout();
    layout.SetHCells(3);
    layout.SetVCells(3);
    layout.SetCellPlayhead(0, 0);
    layout.SetCellPlayhead(8, -1);
    panel.UpdateLayout();
    const CKvPoint origin = panel.GetAbsolutePosition();
    const CKvRect first = panel.GetCellRect(0);
    const CKvRect last = panel.GetCellRect(8);
    props.rig.host.Mouse(EMouseKind::LeftPress, origin.x + first.left + 10, origin.y + first.top + 10, &panel);
    props.rig.host.Mouse(EMouseKind::Move, origin.x + first.left + 14, origin.y + first.top + 10, &panel);
    CKvDragPayload* payload = props.rig.host.GetDragPayload();
    ASSERT_NE(payload, nullptr);
    const CKvPoint over{origin.x + last.left + 5, origin.y + last.top + 5};
    EXPECT_EQ(panel.QueryDrop(payload, over, {}, 0), EDropKind::Accept);
    EXPECT_EQ(panel.QueryDrop(payload, {origin.x + 2, origin.y + 2}, {}, 0), EDropKind::Refuse);
    EXPECT_TRUE(panel.Drop(payload, over, {}, 0));
    EXPECT_EQ(layout.GetCellPlayhead(8), 0);
    EXPECT_EQ(layout.GetCellPlayhead(0), -1);
    props.rig.host.CancelDrag();
}

TEST(ScreenLayoutPanel, ChoosingTheHyphenLeavesTheCellEmptyAndTheSplitOff) {
    PropertiesRig props;
    props.panel->ShowViewPage();
    CKvScreenLayoutPanel& panel = props.Page().GetScreenLayoutPanel();
    const CKvScreenLayout& layout = props.rig.player.engine->GetScreenLayout();
    panel.UpdateLayout();
    ASSERT_EQ(layout.GetCellPlayhead(0), 0);
    const CKvPoint origin = panel.GetAbsolutePosition();
    const CKvRect columns = panel.GetColumnStrip();
    props.rig.host.Mouse(EMouseKind::LeftPress, origin.x + columns.left + 60, origin.y + columns.top + 5, &panel);
    ASSERT_EQ(layout.GetHCells(), 2);
    // The only playhead leaves the first cell and is not put back into it, nor into the second.
    CKvDropDownEvent chosen(&panel, EDropDownEventKind::SelectionChanged, &panel.GetCellList(0), 0, 0);
    panel.OnEvent(chosen);
    EXPECT_EQ(layout.GetCellPlayhead(0), -1);
    EXPECT_EQ(layout.GetCellPlayhead(1), -1);
    panel.UpdateLayout();
    EXPECT_TRUE(panel.GetSplitList().IsVisible());
    EXPECT_FALSE(panel.GetSplitList().IsEnabled());
    EXPECT_EQ(panel.GetSplitList().GetCurrentIndex(), 0);
}

TEST(ScreenLayoutPanel, AZoomModeTurnsMatchingOffAndShowsItChecked) {
    PropertiesRig props;
    props.panel->ShowViewPage();
    CKvScreenLayoutPanel& panel = props.Page().GetScreenLayoutPanel();
    CKvDropDownEvent chosen(&panel, EDropDownEventKind::SelectionChanged, &panel.GetZoomList(), 1, 0);
    panel.OnEvent(chosen);
    EXPECT_EQ(props.rig.player.engine->GetScreenLayout().GetDynamicZoom(), 1);
    EXPECT_FALSE(panel.GetMatchBox().IsEnabled());
    EXPECT_TRUE(panel.GetMatchBox().IsChecked());
}
