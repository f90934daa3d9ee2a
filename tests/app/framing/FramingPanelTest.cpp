#include <gtest/gtest.h>

#include <string>

#include "app/QuietDisplay.h"
#include "app/actions/ActionSet.h"
#include "app/framing/FramingPanel.h"
#include "app/toolbar/MainToolbar.h"
#include "core/CommandMessage.h"
#include "grading/BurnIn.h"
#include "grading/Framing.h"
#include "playback/PlaybackFixtures.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"

namespace {

using P = CKvFramingPanel;

/// A framing panel over a player and a display, with preset files written for the test.
struct FramingRig {
    FramingRig() {
        folder.WriteFile("Crop.svps", "Scope\t2.39:1\nBroken\tL10 Q4\nL10 T20\n");
        folder.WriteFile("AspectRatio.svps", "Anamorphic\t2:1\nAlso anamorphic\t2,1\nOdd\tone\n");
        folder.WriteFile("Overlays.svps",
                         "Title safe\tL10% T10% R10% B10%\nWrong\tnothing here\n"
                         "Same again\tL10% T10% R10% B10%\n\nTwo\tL5%|1.85:1\n");
        folder.WriteFile("Time Code.burnin", TimeCodeBurnIn().ToText().GetText());
        folder.WriteFile("Broken.burnin", "<burnin>");
        files = {File("Crop.svps"),
                 File("AspectRatio.svps"),
                 File("Overlays.svps"),
                 {File("Broken.burnin"), File("Time Code.burnin")}};
    }
    // The panel goes before the player and the display that it borrows.
    ~FramingRig() { delete panel; }
    CKvString File(const char* name) const { return CKvString(folder.File(name).c_str()); }
    static CKvBurnInTemplate TimeCodeBurnIn() {
        CKvBurnInTemplate burnIn;
        burnIn.note.textNotes.emplace_back(960, 1040, CKvString("{Src.TimeCode}"));
        return burnIn;
    }
    P& Make() {
        panel = new P(host.root.get(), player.engine.get(), &display, player.settings, files);
        panel->SetGeometry({0, 0, P::kWidth, P::kHeight}, true);
        return *panel;
    }
    void Set(const char* key, std::uint32_t value) { player.settings.Set(CKvString(key), value); }
    void Set(const char* key, bool value) { player.settings.Set(CKvString(key), value); }
    static std::string Item(const CKvDropDown& list, std::int32_t index) { return list.GetItem(index).text.Str(); }
    CKvFraming& Framing() { return player.engine->GetFraming(); }

    TempFolder folder;
    SKvFramingPresetFiles files;
    PixelHost host;
    PlaybackRig player;
    QuietDisplay display;
    P* panel = nullptr;  // the root container's
};

TEST(FramingPanel, ListsEachPresetFileInOrderAndNamesTheLinesThatDoNotRead) {
    FramingRig rig;
    rig.Set("Framing.Crop", 7u);  // past the end: the last entry
    P& panel = rig.Make();
    const CKvDropDown& crops = panel.GetPresets(P::Crop);
    ASSERT_EQ(crops.GetCount(), 3);
    EXPECT_EQ(FramingRig::Item(crops, 0), "Scope");
    EXPECT_EQ(FramingRig::Item(crops, 1), "(Invalid preset)");
    EXPECT_EQ(FramingRig::Item(crops, 2), "L10 T20");  // a line without a tab is name and value
    EXPECT_EQ(crops.GetCurrentIndex(), 2);
    EXPECT_EQ(panel.GetCropPresets()[2].crop.Get(CKvCropSpec::Top).value, 20);

    const CKvDropDown& aspects = panel.GetPresets(P::AspectRatio);
    ASSERT_EQ(aspects.GetCount(), 3);
    EXPECT_EQ(FramingRig::Item(aspects, 2), "(Invalid preset)");
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(panel.GetAspectPresets()[i].x, 2.0) << i;
        EXPECT_DOUBLE_EQ(panel.GetAspectPresets()[i].y, 1.0) << i;
    }
    EXPECT_DOUBLE_EQ(panel.GetAspectPresets()[2].x, 1.0);

    const CKvDropDown& overlays = panel.GetPresets(P::Overlay);
    ASSERT_EQ(overlays.GetCount(), 4);  // the empty line is skipped
    EXPECT_EQ(FramingRig::Item(overlays, 1), "(Invalid Preset)");
    EXPECT_EQ(overlays.GetItem(1).data, 0u);

    const CKvDropDown& burnIns = panel.GetPresets(P::BurnIn);
    ASSERT_EQ(burnIns.GetCount(), 2);
    EXPECT_EQ(FramingRig::Item(burnIns, 0), "Invalid: Broken");
    EXPECT_EQ(FramingRig::Item(burnIns, 1), "Time Code");

    const CKvDropDown& modes = panel.GetViewModes();
    ASSERT_EQ(modes.GetCount(), 39);
    EXPECT_EQ(FramingRig::Item(modes, 13), "HSV (composite)");
    EXPECT_EQ(modes.GetItem(13).data, 33u);
    EXPECT_EQ(modes.GetCurrentIndex(), 0);
    // Every list but the channel views waits for its toggle.
    for (std::size_t i = 0; i < P::kToggleCount; ++i) EXPECT_FALSE(panel.GetPresets(P::EToggle(i)).IsEnabled()) << i;

    // Without files and burn-in folders each list says so.
    FramingRig bare;
    bare.files = {bare.File("none.svps"), bare.File("none.svps"), bare.File("none.svps"), {}};
    P& empty = bare.Make();
    EXPECT_EQ(FramingRig::Item(empty.GetPresets(P::Crop), 0), "(No presets found)");
    EXPECT_EQ(FramingRig::Item(empty.GetPresets(P::AspectRatio), 0), "(No presets found)");
    EXPECT_EQ(FramingRig::Item(empty.GetPresets(P::Overlay), 0), "(No Presets Found)");
    EXPECT_EQ(FramingRig::Item(empty.GetPresets(P::BurnIn), 0), "(No Presets Found)");
}

TEST(FramingPanel, TogglesAndChoicesFrameThePictureAndTheDisplay) {
    FramingRig rig;
    rig.Set("Framing.OverlayOn", true);
    rig.Set("Application.OverlayPreset", 3u);
    P& panel = rig.Make();
    // Shown before any click, and the display framing is on.
    EXPECT_EQ(rig.display.GetSafeAreaGuides().size(), 2u);
    EXPECT_TRUE(rig.Framing().enabled);
    EXPECT_FALSE(rig.Framing().crop.IsActive());

    panel.GetToggle(P::Crop).SetChecked(true, true);
    rig.host.Dispatch();
    EXPECT_TRUE(panel.GetPresets(P::Crop).IsEnabled());
    EXPECT_TRUE(rig.Framing().crop.IsAspect());  // "Scope", the saved choice 0
    panel.GetPresets(P::Crop).SetCurrentIndex(2, true);
    rig.host.Dispatch();
    EXPECT_EQ(rig.Framing().crop.Get(CKvCropSpec::Left).value, 10);
    EXPECT_EQ(rig.player.settings.GetUInt(CKvString("Framing.Crop"), 0), 2u);
    panel.GetToggle(P::Crop).SetChecked(false, true);
    rig.host.Dispatch();
    EXPECT_FALSE(rig.Framing().crop.IsActive());

    panel.GetToggle(P::AspectRatio).SetChecked(true, true);
    rig.host.Dispatch();
    EXPECT_DOUBLE_EQ(rig.Framing().pixelAspectX, 2.0);
    panel.GetToggle(P::AspectRatio).SetChecked(false, true);
    rig.host.Dispatch();
    EXPECT_DOUBLE_EQ(rig.Framing().pixelAspectX, 1.0);

    // Equal overlays show as the first; the invalid one takes the overlay away.
    CKvDropDown& overlays = panel.GetPresets(P::Overlay);
    overlays.SetCurrentIndex(2, true);
    rig.host.Dispatch();
    EXPECT_EQ(overlays.GetCurrentIndex(), 0);
    EXPECT_EQ(rig.display.GetSafeAreaGuides().size(), 1u);
    EXPECT_EQ(rig.player.settings.GetUInt(CKvString("Application.OverlayPreset"), 9), 2u);
    overlays.SetCurrentIndex(1, true);
    rig.host.Dispatch();
    EXPECT_TRUE(rig.display.GetSafeAreaGuides().empty());

    CKvDropDown& burnIns = panel.GetPresets(P::BurnIn);
    panel.GetToggle(P::BurnIn).SetChecked(true, true);
    rig.host.Dispatch();
    EXPECT_EQ(rig.display.GetBurnIn(), nullptr);  // the invalid file is current
    burnIns.SetCurrentIndex(1, true);
    rig.host.Dispatch();
    ASSERT_NE(rig.display.GetBurnIn(), nullptr);
    EXPECT_STREQ(rig.display.GetBurnIn()->note.textNotes.at(0).text.GetText(), "{Src.TimeCode}");

    CKvDropDown& modes = panel.GetViewModes();
    modes.SetCurrentIndex(19, true);  // the L channel of HLS
    rig.host.Dispatch();
    EXPECT_EQ(rig.display.GetChannelView(), 17);

    // Going, it takes its overlay and burn-in off the display and keeps its state in the settings.
    overlays.SetCurrentIndex(0, true);
    rig.host.Dispatch();
    delete rig.panel;
    rig.panel = nullptr;
    EXPECT_TRUE(rig.display.GetSafeAreaGuides().empty());
    EXPECT_EQ(rig.display.GetBurnIn(), nullptr);
    const IKvSettings& settings = rig.player.settings;
    EXPECT_EQ(settings.GetUInt(CKvString("Framing.Crop"), 9), 2u);
    EXPECT_FALSE(settings.GetBool(CKvString("Framing.CropOn"), true));
    EXPECT_EQ(settings.GetUInt(CKvString("Framing.AspectRatio"), 9), 0u);
    EXPECT_FALSE(settings.GetBool(CKvString("Framing.AspectRatioOn"), true));
    EXPECT_TRUE(settings.GetBool(CKvString("Framing.OverlayOn"), false));
    EXPECT_TRUE(settings.GetBool(CKvString("Framing.BurnInOn"), false));
}

TEST(FramingPanel, TheToolbarsFramingAndChannelButtonsDriveThePanel) {
    FramingRig rig;
    P& panel = rig.Make();
    struct NoPlayer : IKvToolbarPlayer {
        std::uint32_t GetLoopMode() const override { return 0; }
        void SetLoopMode(std::uint32_t) override {}
        std::int32_t GetStereoViewMode() const override { return 0; }
        void SetStereoViewMode(std::int32_t) override {}
        double GetZoomFactor() const override { return 1; }
        void SetZoomFactor(double) override {}
    } player;
    auto* toolbar = new CKvMainToolbar(rig.host.root.get(), player, nullptr, [](const CKvString&) {});
    toolbar->SetGeometry({0, 300, 1920, 330}, true);
    using B = CKvMainToolbar;
    EXPECT_FALSE(toolbar->GetButton(B::Crop).IsEnabled());
    toolbar->SetFramingPanel(&panel);
    const auto click = [&](B::EButton which) {
        const CKvRect& r = toolbar->GetButton(which).GetRect();
        const int x = (r.left + r.right) / 2, y = 300 + (r.top + r.bottom) / 2;
        rig.host.Mouse(EMouseKind::LeftPress, x, y);
        rig.host.Mouse(EMouseKind::LeftRelease, x, y);
        rig.host.Dispatch();  // the toolbar's click, which notifies the panel's control
        rig.host.Dispatch();  // that control's notification
    };
    click(B::Crop);
    EXPECT_TRUE(panel.GetToggle(P::Crop).IsChecked());
    EXPECT_TRUE(rig.Framing().crop.IsActive());
    EXPECT_TRUE(toolbar->GetButton(B::Crop).IsChecked());
    click(B::Green);
    EXPECT_EQ(rig.display.GetChannelView(), 2);
    EXPECT_TRUE(toolbar->GetButton(B::Green).IsChecked());
    click(B::Green);  // the channel shown: back to normal
    EXPECT_EQ(rig.display.GetChannelView(), 0);
    EXPECT_FALSE(toolbar->GetButton(B::Green).IsChecked());
    toolbar->SetFramingPanel(nullptr);
}

TEST(FramingPanel, ListsAndChoosesTheCommandLinesCropAndAspectAndALaterCommandLineReplacesThem) {
    FramingRig rig;
    rig.Set("Framing.CropOn", true);
    rig.Set("Framing.AspectRatioOn", true);
    rig.Set("Framing.Crop", 1u);
    P& panel = rig.Make();
    const std::int32_t crops = panel.GetPresets(P::Crop).GetCount();
    const std::int32_t aspects = panel.GetPresets(P::AspectRatio).GetCount();

    auto framing = MakeRef<CKvFraming>();
    ASSERT_TRUE(framing->crop.Parse(CKvString("L10 R20")));
    framing->pixelAspectX = 2.0;
    panel.SetCommandLineFraming(*framing);
    ASSERT_EQ(panel.GetPresets(P::Crop).GetCount(), crops + 1);
    EXPECT_EQ(panel.GetPresets(P::Crop).GetCurrentIndex(), crops);
    EXPECT_EQ(FramingRig::Item(panel.GetPresets(P::Crop), crops).rfind("-c L10", 0), 0u);
    EXPECT_EQ(FramingRig::Item(panel.GetPresets(P::AspectRatio), aspects), "-aspect 2.000:1.000");
    EXPECT_EQ(panel.GetPresets(P::AspectRatio).GetCurrentIndex(), aspects);
    // Applied, since both toggles are on.
    EXPECT_EQ(rig.Framing().crop.Get(CKvCropSpec::Right).value, 20);
    EXPECT_DOUBLE_EQ(rig.Framing().pixelAspectX, 2.0);

    // A framing that crops nothing and keeps square pixels chooses the first presets and lists nothing more.
    panel.SetCommandLineFraming(*MakeRef<CKvFraming>());
    EXPECT_EQ(panel.GetPresets(P::Crop).GetCount(), crops);
    EXPECT_EQ(panel.GetPresets(P::AspectRatio).GetCount(), aspects);
    EXPECT_EQ(panel.GetPresets(P::Crop).GetCurrentIndex(), 0);
    EXPECT_EQ(panel.GetPresets(P::AspectRatio).GetCurrentIndex(), 0);
    EXPECT_TRUE(rig.Framing().crop.IsAspect());         // "Scope"
    EXPECT_DOUBLE_EQ(rig.Framing().pixelAspectX, 2.0);  // "Anamorphic"
}

// A channel key shows its view on the drop-down as well as on the display; a second press the normal view again.
TEST(FramingPanel, TheChannelDropDownShowsTheViewThatAChannelActionChose) {
    FramingRig rig;
    P& panel = rig.Make();
    CKvActionSet actions;
    actions.GetContext().display = &rig.display;
    actions.GetContext().framing = &panel;
    const auto run = [&](const char* name) {
        actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name)));
    };
    const auto shown = [&] { return panel.GetViewModes().GetItem(panel.GetViewModes().GetCurrentIndex()).data; };
    for (const auto& [action, view] :
         {std::pair{"Channels.RGB_R", 1u}, {"Channels.RGB_A", 10u}, {"Channels.RGB_A", 0u}}) {
        run(action);
        EXPECT_EQ(rig.display.GetChannelView(), std::int32_t(view)) << action;
        EXPECT_EQ(shown(), view) << action;
    }
}

}  // namespace
