#include <gtest/gtest.h>

#include <map>

#include "app/toolbar/MainToolbar.h"
#include "raster/UIPreferences.h"
#include "support/ui/PixelHost.h"

namespace {

struct FakePlayer : IKvToolbarPlayer {
    std::uint32_t GetLoopMode() const override { return loopMode; }
    void SetLoopMode(std::uint32_t mode) override { loopMode = mode; }
    std::int32_t GetStereoViewMode() const override { return stereoMode; }
    void SetStereoViewMode(std::int32_t mode) override { stereoMode = mode; }
    double GetZoomFactor() const override { return zoom; }
    void SetZoomFactor(double value) override {
        zoom = value;
        ++redraws;
    }
    std::uint32_t loopMode = 0;
    std::int32_t stereoMode = 0;
    double zoom = 1.0;
    int redraws = 0;
};

struct ToolbarFixture : ::testing::Test {
    ToolbarFixture() {
        toolbar = new CKvMainToolbar(host.root.get(), player, nullptr,
                                     [this](const CKvString& command) { posted.push_back(command.Str()); });
        toolbar->SetGeometry({0, 0, 1920, 30}, true);
    }
    void Click(CKvMainToolbar::EButton which, bool right = false) {
        const CKvRect& r = toolbar->GetButton(which).GetRect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        host.Mouse(right ? EMouseKind::RightPress : EMouseKind::LeftPress, x, y);
        host.Mouse(right ? EMouseKind::RightRelease : EMouseKind::LeftRelease, x, y);
        host.Dispatch();
    }
    PixelHost host;
    FakePlayer player;
    CKvMainToolbar* toolbar = nullptr;  // the root container's
    std::vector<std::string> posted;
};

using B = CKvMainToolbar;

}  // namespace

TEST_F(ToolbarFixture, At1920WideEachButtonHasItsPlaceIconAndState) {
    ASSERT_TRUE(host.bundleLoaded);
    // By hand: the row centre is (0 + 29) / 2 = 14, so 21-high controls span 4..25; Pause centres on 960,
    // Screen Layout ends at 1916, the status bar's place ends at 420.
    const struct {
        B::EButton button;
        std::int32_t left, right;
        const char* icon;
        bool enabled;
    } cases[] = {
        {B::SetIn, 644, 684, "Playback_SetInPoint", true},
        {B::Replay, 684, 724, "Playback_Replay", true},
        {B::ToggleInOut, 724, 764, "Playback_ToggleInOut", true},
        {B::SetOut, 764, 804, "Playback_SetOutPoint", true},
        {B::GoToIn, 820, 860, "Playback_GoToInPoint", true},
        {B::StepBack, 860, 900, "Playback_StepBackward", true},
        {B::PlayReverse, 900, 940, "Playback_Backward", true},
        {B::Pause, 940, 980, "Playback_Pause", true},
        {B::Play, 980, 1020, "Playback_Forward", true},
        {B::StepForward, 1020, 1060, "Playback_StepForward", true},
        {B::GoToOut, 1060, 1100, "Playback_GoToOutPoint", true},
        {B::LoopMode, 1116, 1156, "LoopModeLoop", true},
        {B::ContextUI, 410, 431, "ContextUI", false},
        {B::Vectorscope, 439, 460, "Vectorscope", false},
        {B::Waveform, 460, 481, "Waveform", false},
        {B::Histogram, 481, 502, "Histogram", false},
        {B::LeftEye, 1394, 1415, "Stereo_Left", true},
        {B::DifferenceMatte, 1415, 1436, "Stereo_DifferenceMatte", true},
        {B::Stereo, 1436, 1457, "Stereo_Stereo", true},
        {B::SideBySide, 1457, 1478, "Stereo_Sbs", true},
        {B::RightEye, 1478, 1499, "Stereo_Right", true},
        {B::Crop, 1503, 1524, "Crop", false},
        {B::AspectRatio, 1524, 1545, "AspectRatio", false},
        {B::Overlay, 1545, 1566, "Overlay", false},
        {B::BurnIn, 1566, 1587, "BurnIn", false},
        {B::Red, 1591, 1612, "RedChannel", false},
        {B::Green, 1612, 1633, "GreenChannel", false},
        {B::Blue, 1633, 1654, "BlueChannel", false},
        {B::Alpha, 1654, 1675, "AlphaChannel", false},
        {B::Luminance, 1675, 1696, "Luminance", false},
        {B::ZoomToFit, 1792, 1832, "ZoomToFit", true},
        {B::Pan, 1832, 1872, "PanTo00", true},
        {B::ScreenLayout, 1876, 1916, "ScreenLayout", false},
    };
    for (const auto& c : cases) {
        const CKvButton& button = toolbar->GetButton(c.button);
        EXPECT_EQ(button.GetRect(), (CKvRect{c.left, 4, c.right, 25})) << c.icon;
        EXPECT_EQ(button.GetIconName().Str(), c.icon);
        EXPECT_EQ(button.IsEnabled(), c.enabled) << c.icon;
    }
    EXPECT_EQ(toolbar->GetZoomList().GetRect(), (CKvRect{1712, 4, 1792, 25}));
    // Without a stereo composition the eye buttons stay hidden.
    EXPECT_FALSE(toolbar->GetButton(B::LeftEye).IsVisible());
    EXPECT_TRUE(toolbar->GetButton(B::Play).IsVisible());
}

TEST_F(ToolbarFixture, AClickPostsItsActionsInOrderAndARightClickNothing) {
    Click(B::Replay);
    Click(B::Play, true);
    Click(B::StepBack);
    Click(B::Pan);
    const std::vector<std::string> expected = {"In_Outs.GotoInPoint", "Playback.Forward", "Playback.SingleBack",
                                               "Zoom_and_Pan.PanReset"};
    EXPECT_EQ(posted, expected);
}

TEST_F(ToolbarFixture, TheLoopButtonCyclesLoopPingPongSingleRunAndItsIconNamesTheMode) {
    const struct {
        std::uint32_t mode;
        const char* icon;
    } steps[] = {{2, "LoopModePingPong"}, {1, "LoopModeSingleRun"}, {0, "LoopModeLoop"}};
    // The other windows that show the mode (the Setup page's loop buttons) hear of each change.
    std::vector<std::uint32_t> heard;
    toolbar->SetLoopModeListener([&] { heard.push_back(player.loopMode); });
    for (const auto& [mode, icon] : steps) {
        Click(B::LoopMode);
        EXPECT_EQ(player.loopMode, mode);
        EXPECT_EQ(toolbar->GetButton(B::LoopMode).GetIconName().Str(), icon);
    }
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{2, 1, 0}));
    player.loopMode = 1;  // changed elsewhere (a hotkey)
    toolbar->UpdateButtons();
    EXPECT_EQ(toolbar->GetButton(B::LoopMode).GetIconName().Str(), "LoopModeSingleRun");
    EXPECT_TRUE(posted.empty());
}

TEST_F(ToolbarFixture, TheZoomTextFollowsThePlayerAndAChosenStepSetsIt) {
    const struct {
        double zoom;
        std::int32_t index;
        const char* shown;
    } cases[] = {{1.0, 3, "100%"}, {0.333, -1, "33%"}, {1.256, -1, "126%"}, {4.0, 7, "400%"}, {0.25, 0, "25%"}};
    CKvDropDown& list = toolbar->GetZoomList();
    for (const auto& c : cases) {
        player.zoom = c.zoom;
        toolbar->UpdateButtons();
        EXPECT_EQ(list.GetCurrentIndex(), c.index) << c.zoom;
        EXPECT_EQ(list.GetItem(list.GetCurrentIndex()).text.Str(), c.shown) << c.zoom;
    }
    list.SetCurrentIndex(4, true);  // "150%", as a choice from the list reports it
    host.Dispatch();
    EXPECT_DOUBLE_EQ(player.zoom, 1.5);
    EXPECT_EQ(player.redraws, 1);
}

TEST_F(ToolbarFixture, AStereoButtonSetsItsViewAndTheButtonsFollowThePlayer) {
    toolbar->SetStereoShown(true);
    EXPECT_TRUE(toolbar->GetButton(B::SideBySide).IsVisible());
    EXPECT_TRUE(toolbar->GetButton(B::Stereo).IsChecked());
    Click(B::SideBySide);
    EXPECT_EQ(player.stereoMode, 1);
    for (auto b : {B::LeftEye, B::DifferenceMatte, B::Stereo, B::RightEye})
        EXPECT_FALSE(toolbar->GetButton(b).IsChecked());
    EXPECT_TRUE(toolbar->GetButton(B::SideBySide).IsChecked());
    player.stereoMode = 5;
    toolbar->UpdateButtons();
    EXPECT_TRUE(toolbar->GetButton(B::RightEye).IsChecked());
    EXPECT_FALSE(toolbar->GetButton(B::SideBySide).IsChecked());
}

TEST_F(ToolbarFixture, ANarrowBarKeepsTheTransportWholeAndLetsNoVisibleControlsOverlap) {
    toolbar->SetStereoShown(true);
    for (const std::int32_t width : {1920, 1280, 1024, 800, 640}) {
        toolbar->SetGeometry({0, 0, width, 30}, true);
        std::vector<CKvRect> shown;
        for (std::size_t i = 0; i < B::kButtonCount; ++i) {
            const CKvButton& button = toolbar->GetButton(B::EButton(i));
            if (button.IsVisible()) shown.push_back(button.GetRect());
        }
        if (toolbar->GetZoomList().IsVisible()) shown.push_back(toolbar->GetZoomList().GetRect());
        for (std::size_t i = B::GoToIn; i <= B::SetOut; ++i) {
            const CKvButton& button = toolbar->GetButton(B::EButton(i));
            EXPECT_TRUE(button.IsVisible()) << width << " " << i;
            EXPECT_GE(button.GetRect().left, 0) << width << " " << i;
            EXPECT_LE(button.GetRect().right, width) << width << " " << i;
        }
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                CKvRect overlap = shown[a];
                EXPECT_FALSE(overlap.Intersect(shown[b])) << width << ": controls " << a << " and " << b << " overlap";
            }
    }
    // Wide again: everything is back in its place.
    toolbar->SetGeometry({0, 0, 1920, 30}, true);
    EXPECT_TRUE(toolbar->GetButton(B::LeftEye).IsVisible());
    EXPECT_TRUE(toolbar->GetButton(B::Histogram).IsVisible());
    EXPECT_EQ(toolbar->GetButton(B::Pause).GetRect().left, 940);
}

TEST_F(ToolbarFixture, TheTogglesAtTheLeftShowAndHideTheirWindowsAndFollowThem) {
    Click(B::ContextUI);  // nothing to show yet: disabled
    EXPECT_TRUE(posted.empty());
    std::map<B::EButton, bool> shown{{B::ContextUI, false}, {B::Vectorscope, true}};
    toolbar->SetPanelShown([&shown](B::EButton which) { return shown[which]; });
    for (auto b : {B::ContextUI, B::Vectorscope, B::Waveform, B::Histogram})
        EXPECT_TRUE(toolbar->GetButton(b).IsEnabled()) << b;
    EXPECT_FALSE(toolbar->GetButton(B::ContextUI).IsChecked());
    EXPECT_TRUE(toolbar->GetButton(B::Vectorscope).IsChecked());
    // The grading panel's click shows or hides it by what it shows now; a scope's toggles it.
    Click(B::ContextUI);
    shown[B::ContextUI] = true;
    toolbar->UpdateButtons();
    EXPECT_TRUE(toolbar->GetButton(B::ContextUI).IsChecked());
    Click(B::ContextUI);
    Click(B::Vectorscope);
    Click(B::Waveform);
    Click(B::Histogram, true);
    Click(B::Histogram);
    EXPECT_EQ(posted, (std::vector<std::string>{"User_Interface.ShowPanels", "User_Interface.HidePanels",
                                                "Tools.VectorscopeToggleVisible", "Tools.WaveformToggleVisible",
                                                "Tools.HistogramToggleVisible"}));
    // A window hidden elsewhere (its key, its close button) unchecks its toggle at the next pass.
    shown[B::Vectorscope] = false;
    toolbar->UpdateButtons();
    EXPECT_FALSE(toolbar->GetButton(B::Vectorscope).IsChecked());
    toolbar->SetPanelShown(nullptr);
    EXPECT_FALSE(toolbar->GetButton(B::ContextUI).IsEnabled());
}

TEST_F(ToolbarFixture, PaintsWithTheThemesWindowBackground) {
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    const std::uint32_t before = preferences.GetThemeColour(1);
    preferences.SetThemeColour(1, 0xFF403020u);
    toolbar->Render(true);
    EXPECT_EQ(PixelHost::PixelOf(*toolbar, 600, 15), 0xFF403020u);
    preferences.SetThemeColour(1, before);
}
