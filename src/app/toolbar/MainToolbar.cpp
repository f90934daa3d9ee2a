#include "app/toolbar/MainToolbar.h"

#include <cmath>
#include <vector>

#include "app/framing/FramingPanel.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "playback/PlaybackEngine.h"
#include "raster/UIPreferences.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"

namespace {

// Show: a toggle at the left that posts its window's action (for the grading panel the first command shows it,
// the second hides it).
enum class EKind { Post, Loop, Channel, Framing, Stereo, Panel, Show };

struct SButtonSpec {
    const char* icon;
    const char* toolTip;
    EKind kind;
    // The commands a push posts, in order; for a stereo button its view mode.
    const char* command = nullptr;
    const char* secondCommand = nullptr;
    std::int32_t value = 0;
};

constexpr SButtonSpec kSpecs[CKvMainToolbar::kButtonCount] = {
    {"Playback_GoToInPoint", "$$$/MainToolbar/Buttons/Tooltips/InPoint=Go to In point", EKind::Post,
     "In_Outs.GotoInPoint"},
    {"Playback_StepBackward", "$$$/MainToolbar/Buttons/Tooltips/StepBack=Frame step backward", EKind::Post,
     "Playback.SingleBack"},
    {"Playback_Backward", "$$$/MainToolbar/Buttons/Tooltips/PlayReverse=Play reverse", EKind::Post,
     "Playback.Backward"},
    {"Playback_Pause", "$$$/MainToolbar/Buttons/Tooltips/Pause=Pause", EKind::Post, "Playback.Pause"},
    {"Playback_Forward", "$$$/MainToolbar/Buttons/Tooltips/Play=Play", EKind::Post, "Playback.Forward"},
    {"Playback_StepForward", "$$$/MainToolbar/Buttons/Tooltips/StepForward=Frame step forward", EKind::Post,
     "Playback.SingleForward"},
    {"Playback_GoToOutPoint", "$$$/MainToolbar/Buttons/Tooltips/OutPoint=Go to Out point", EKind::Post,
     "In_Outs.GotoOutPoint"},
    {"", "$$$/MainToolbar/Buttons/Tooltips/LoopMode=Playback Loop Mode", EKind::Loop},
    {"Playback_SetInPoint", "$$$/MainToolbar/Buttons/Tooltips/SetInPoint=Set In point", EKind::Post,
     "In_Outs.ToggleInPoint"},
    {"Playback_Replay", "$$$/MainToolbar/Buttons/Tooltips/Replay=Replay", EKind::Post, "In_Outs.GotoInPoint",
     "Playback.Forward"},
    {"Playback_ToggleInOut", "$$$/MainToolbar/Buttons/Tooltips/ToggleInOut=Toggle In Out points", EKind::Post,
     "In_Outs.SetToSelectedClip"},
    {"Playback_SetOutPoint", "$$$/MainToolbar/Buttons/Tooltips/SetOutPoint=Set Out point", EKind::Post,
     "In_Outs.ToggleOutPoint"},
    {"ScreenLayout", "$$$/MainToolbar/Buttons/Tooltips/ScreenLayout=Screen Layout", EKind::Panel},
    {"ZoomToFit", "$$$/MainToolbar/Buttons/Tooltips/ZoomToFit=Zoom to fit", EKind::Post, "Zoom_and_Pan.ZoomToFit"},
    {"PanTo00", "$$$/MainToolbar/Buttons/Tooltips/Pan=Pan to 0/0", EKind::Post, "Zoom_and_Pan.PanReset"},
    {"RedChannel", "$$$/MainToolbar/Buttons/Tooltips/ShowRed=Show red channel", EKind::Channel, nullptr, nullptr, 1},
    {"GreenChannel", "$$$/MainToolbar/Buttons/Tooltips/ShowGreen=Show green channel", EKind::Channel, nullptr, nullptr,
     2},
    {"BlueChannel", "$$$/MainToolbar/Buttons/Tooltips/ShowBlue=Show blue channel", EKind::Channel, nullptr, nullptr, 3},
    {"AlphaChannel", "$$$/MainToolbar/Buttons/Tooltips/ShowAlpha=Show alpha channel", EKind::Channel, nullptr, nullptr,
     10},
    {"Luminance", "$$$/MainToolbar/Buttons/Tooltips/ShowLuminance=Show luminance", EKind::Channel, nullptr, nullptr,
     17},
    {"Crop", "$$$/MainToolbar/Buttons/Tooltips/Crop=Toggle Crop", EKind::Framing},
    {"AspectRatio", "$$$/MainToolbar/Buttons/Tooltips/AspectRatio=Toggle Aspect Ratio", EKind::Framing},
    {"Overlay", "$$$/MainToolbar/Buttons/Tooltips/Overlat=Toggle Overlay", EKind::Framing},
    {"BurnIn", "$$$/MainToolbar/Buttons/Tooltips/BurnIn=Toggle Burn In", EKind::Framing},
    {"Stereo_Left", "$$$/MainToolbar/Buttons/Tooltips/LeftEye=Switch to Left Eye", EKind::Stereo, nullptr, nullptr, 4},
    {"Stereo_DifferenceMatte",
     "$$$/MainToolbar/Buttons/Tooltips/DifferenceMatte=Switch to Difference Matte display mode", EKind::Stereo, nullptr,
     nullptr, 2},
    {"Stereo_Stereo", "$$$/MainToolbar/Buttons/Tooltips/Stereo=Switch to Stereo Image display mode", EKind::Stereo,
     nullptr, nullptr, 0},
    {"Stereo_Sbs", "$$$/MainToolbar/Buttons/Tooltips/SideBySide=Switch to Side-by-Side display mode", EKind::Stereo,
     nullptr, nullptr, 1},
    {"Stereo_Right", "$$$/MainToolbar/Buttons/Tooltips/RightEye=Switch to Right Eye", EKind::Stereo, nullptr, nullptr,
     5},
    {"ContextUI", "$$$/MainToolbar/Buttons/Tooltips/ContextUI=Toggle Grading Panel", EKind::Show,
     "User_Interface.ShowPanels", "User_Interface.HidePanels"},
    {"Vectorscope", "$$$/MainToolbar/Buttons/Tooltips/Vectorscope=Toggle Vectorscope", EKind::Show,
     "Tools.VectorscopeToggleVisible"},
    {"Waveform", "$$$/MainToolbar/Buttons/Tooltips/Waveform=Toggle Waveform", EKind::Show,
     "Tools.WaveformToggleVisible"},
    {"Histogram", "$$$/MainToolbar/Buttons/Tooltips/Histogram=Toggle Histogram", EKind::Show,
     "Tools.HistogramToggleVisible"},
};

constexpr const char* kZoomSteps[] = {"25%", "50%", "75%", "100%", "150%", "200%", "300%", "400%"};

// Loop modes by icon: the icon names the current mode.
constexpr struct {
    std::uint32_t mode;
    const char* icon;
    std::uint32_t next;
} kLoopIcons[] = {{0, "LoopModeLoop", 2}, {2, "LoopModePingPong", 1}, {1, "LoopModeSingleRun", 0}};

constexpr std::int32_t kButtonHeight = 21;
constexpr std::int32_t kWideButton = 40;
constexpr std::int32_t kNarrowButton = 21;
constexpr std::int32_t kZoomListWidth = 80;
constexpr std::int32_t kStatusBarRight = 420;
constexpr std::int32_t kToolbarHeight = 30;
constexpr int kWindowBackgroundTheme = 1;  // the UI preferences' window background, 0xFF2D2D2D by default
constexpr std::uint32_t kDarkLine = 0xFF191919u;
constexpr std::uint32_t kLightLine = 0xFF373737u;

bool SameName(const CKvString& a, const char* b) {
    return a.EqualsNoCase(b);
}

class CKvEngineToolbarPlayer final : public IKvToolbarPlayer {
public:
    explicit CKvEngineToolbarPlayer(CKvPlaybackEngine& engine) : m_engine(engine) {}
    [[nodiscard]] std::uint32_t GetLoopMode() const override { return m_engine.GetRawLoopMode(); }
    void SetLoopMode(std::uint32_t mode) override { m_engine.SetLoopMode(mode); }
    [[nodiscard]] std::int32_t GetStereoViewMode() const override { return m_engine.GetStereoViewMode(); }
    void SetStereoViewMode(std::int32_t mode) override {
        switch (mode) {
            case 0:
                m_engine.SetStereoModeNormal();
                break;
            case 1:
                m_engine.SetStereoSideBySide();
                break;
            case 2:
                m_engine.SetStereoDifferenceMatte();
                break;
            case 4:
                m_engine.SetStereoLeftEyeOnly();
                break;
            case 5:
                m_engine.SetStereoRightEyeOnly();
                break;
            default:
                break;
        }
    }
    [[nodiscard]] double GetZoomFactor() const override { return m_engine.GetViewZoom(); }
    void SetZoomFactor(double zoom) override {
        m_engine.SetViewZoom(zoom, m_engine.GetViewPan());
        m_engine.SetDirty();
    }

private:
    CKvPlaybackEngine& m_engine;
};

}  // namespace

std::unique_ptr<IKvToolbarPlayer> KvMakeToolbarPlayer(CKvPlaybackEngine& engine) {
    return std::make_unique<CKvEngineToolbarPlayer>(engine);
}

/// Re-reads the toolbar's state after each display pass while the toolbar is visible.
class CKvMainToolbar::CDisplayFollower final : public CKvDisplayListener {
public:
    CDisplayFollower(CKvDisplayBlitter& blitter, CKvMainToolbar& toolbar)
        : CKvDisplayListener(blitter), m_toolbar(toolbar) {}
    void OnViewsDrawn() override {
        if (m_toolbar.IsVisible()) m_toolbar.UpdateButtons();
    }

private:
    CKvMainToolbar& m_toolbar;
};

CKvMainToolbar::CKvMainToolbar(CKvWindowContainer* parent, IKvToolbarPlayer& player, CKvDisplayBlitter* blitter,
                               PostFunction post, IKvStatusSource* status)
    : CKvWindow(parent, {0, 0, 1, kToolbarHeight}, {.visible = true, .noSurface = false}, CKvString()),
      m_player(player),
      m_post(std::move(post)) {
    if (!m_post) {
        m_post = [](const CKvString& command) {
            GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(command), 0);
        };
    }
    if (status != nullptr) m_statusBar = new CKvStatusBar(&GetChildren(), *status, {0, 0, 1, 1});
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        const SButtonSpec& spec = kSpecs[i];
        const bool toggle = spec.kind != EKind::Post && spec.kind != EKind::Loop && i != ScreenLayout;
        m_buttons[i] = new CKvButton(
            &GetChildren(), {0, 0, 1, 1},
            {.iconName = CKvString(spec.icon), .toggle = toggle, .style = EButtonStyle::Normal, .commandTarget = this});
        if (i == Pan) {
            m_zoomList = new CKvDropDown(&GetChildren(), {0, 0, 1, 1}, true, false, CKvString(), 0, this);
        }
    }
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        m_buttons[i]->SetToolTip(CKvDictionary::Instance().Translate(CKvString(kSpecs[i].toolTip)));
        // The framing and channel buttons wait for a framing panel, the toggles at the left for the windows they
        // show, Screen Layout for its handler.
        const EKind kind = kSpecs[i].kind;
        if (kind == EKind::Channel || kind == EKind::Framing || kind == EKind::Panel || kind == EKind::Show)
            m_buttons[i]->SetEnabled(false);
    }
    m_zoomList->SetToolTip(
        CKvDictionary::Instance().Translate(CKvString("$$$/MainToolbar/Dropdowns/Tooltips/ZoomLevel=Zoom level")));
    for (const char* step : kZoomSteps) m_zoomList->AddItem(CKvString(step), 0);
    m_zoomList->SetReportOpenAndClose(true);
    SetStereoShown(false);
    SendToBack();
    SetNoRaise(true);
    if (blitter != nullptr) m_follower = std::make_unique<CDisplayFollower>(*blitter, *this);
    UpdateButtons();
}

CKvMainToolbar::~CKvMainToolbar() = default;

void CKvMainToolbar::Post(const char* command) {
    m_post(CKvString(command));
}

void CKvMainToolbar::SetStereoShown(bool shown) {
    m_stereoShown = shown;
    ApplyVisibility();
    if (shown) UpdateButtons();
}

bool CKvMainToolbar::OnEvent(CKvEvent& event) {
    if (event.IsKindOf<CKvDropDownEvent>()) {
        const auto& drop = static_cast<const CKvDropDownEvent&>(event);
        if (drop.source != m_zoomList) return false;
        switch (drop.kind) {
            case EDropDownEventKind::ListOpened:
                m_zoomListOpen = true;
                return true;
            case EDropDownEventKind::SelectionChanged:
                OnZoomChosen();
                return true;
            case EDropDownEventKind::ListClosed:
                // A dismissed list lets the zoom text follow the player again.
                m_zoomListOpen = false;
                return true;
        }
        return false;
    }
    if (!event.IsKindOf<CKvButtonEvent>()) return false;
    const auto& click = static_cast<const CKvButtonEvent&>(event);
    std::size_t index = kButtonCount;
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        if (click.source == m_buttons[i]) index = i;
    }
    if (index == kButtonCount) return false;
    if (click.kind != EButtonEventKind::Click) return false;
    const SButtonSpec& spec = kSpecs[index];
    switch (spec.kind) {
        case EKind::Post:
            Post(spec.command);
            if (spec.secondCommand != nullptr) Post(spec.secondCommand);
            break;
        case EKind::Loop:
            for (const auto& loop : kLoopIcons) {
                if (SameName(m_buttons[LoopMode]->GetIconName(), loop.icon)) {
                    m_player.SetLoopMode(loop.next);
                    break;
                }
            }
            UpdateButtons();
            if (m_loopModeChanged) m_loopModeChanged();
            break;
        case EKind::Stereo:
            for (std::size_t i = LeftEye; i <= RightEye; ++i) m_buttons[i]->SetChecked(i == index, false);
            m_player.SetStereoViewMode(spec.value);
            break;
        case EKind::Framing:
            if (m_framing != nullptr) {
                CKvButton& toggle = m_framing->GetToggle(static_cast<CKvFramingPanel::EToggle>(index - Crop));
                toggle.SetChecked(!toggle.IsChecked(), true);
            }
            UpdateButtons();
            break;
        case EKind::Channel:
            if (m_framing != nullptr) {
                CKvDropDown& modes = m_framing->GetViewModes();
                const std::uintptr_t shown = modes.GetItem(modes.GetCurrentIndex()).data;
                const auto channel = static_cast<std::uintptr_t>(spec.value);
                (void)modes.SelectByData(shown == channel ? 0 : channel, true);
            }
            UpdateButtons();
            break;
        case EKind::Panel:
            if (index == ScreenLayout && m_showScreenLayout) m_showScreenLayout();
            break;
        case EKind::Show:
            if (!m_panelShown) break;
            Post(spec.secondCommand != nullptr && m_panelShown(static_cast<EButton>(index)) ? spec.secondCommand
                                                                                            : spec.command);
            break;
    }
    return true;
}

void CKvMainToolbar::SetFramingPanel(CKvFramingPanel* panel) {
    m_framing = panel;
    for (std::size_t i = Red; i <= BurnIn; ++i) m_buttons[i]->SetEnabled(panel != nullptr);
    UpdateButtons();
}

void CKvMainToolbar::SetPanelShown(ShownFunction shown) {
    m_panelShown = std::move(shown);
    for (std::size_t i = ContextUI; i <= Histogram; ++i) m_buttons[i]->SetEnabled(static_cast<bool>(m_panelShown));
    UpdateButtons();
}

void CKvMainToolbar::SetScreenLayoutHandler(std::function<void()> handler) {
    m_showScreenLayout = std::move(handler);
    m_buttons[ScreenLayout]->SetEnabled(static_cast<bool>(m_showScreenLayout));
}

void CKvMainToolbar::OnZoomChosen() {
    const std::int32_t index = m_zoomList->GetCurrentIndex();
    if (index == -1) return;
    CKvString text = m_zoomList->GetItem(index).text;
    m_zoomListOpen = false;
    text.RemoveRight(1);
    double percent = 0;
    if (!text.ToDouble(percent)) return;
    m_player.SetZoomFactor(percent / 100.0);
}

void CKvMainToolbar::UpdateButtons() {
    if (m_stereoShown) {
        const std::int32_t mode = m_player.GetStereoViewMode();
        for (std::size_t i = LeftEye; i <= RightEye; ++i) m_buttons[i]->SetChecked(kSpecs[i].value == mode, false);
    }
    if (m_framing != nullptr) {
        for (std::size_t i = Crop; i <= BurnIn; ++i)
            m_buttons[i]->SetChecked(m_framing->GetToggle(static_cast<CKvFramingPanel::EToggle>(i - Crop)).IsChecked(),
                                     false);
        const CKvDropDown& modes = m_framing->GetViewModes();
        const std::uintptr_t shown = modes.GetItem(modes.GetCurrentIndex()).data;
        for (std::size_t i = Red; i <= Luminance; ++i)
            m_buttons[i]->SetChecked(shown == static_cast<std::uintptr_t>(kSpecs[i].value), false);
    }
    if (m_panelShown) {
        for (std::size_t i = ContextUI; i <= Histogram; ++i)
            m_buttons[i]->SetChecked(m_panelShown(static_cast<EButton>(i)), false);
    }
    const std::uint32_t loopMode = m_player.GetLoopMode();
    for (const auto& loop : kLoopIcons) {
        if (loop.mode != loopMode) continue;
        if (!SameName(m_buttons[LoopMode]->GetIconName(), loop.icon))
            m_buttons[LoopMode]->SetIcon(CKvString(loop.icon));
    }
    if (m_zoomListOpen) return;
    const auto percent = static_cast<std::int64_t>(std::floor(m_player.GetZoomFactor() * 100.0 + 0.5));
    const CKvString shown = CKvString::FromInt64(percent) + CKvString("%");
    for (std::int32_t i = 0; i < m_zoomList->GetCount(); ++i) {
        if (!m_zoomList->GetItem(i).text.EqualsNoCase(shown.GetText())) continue;
        if (m_zoomList->GetCurrentIndex() != i) m_zoomList->SetCurrentIndex(i, false);
        return;
    }
    m_zoomList->SetPlaceholder(shown, 0);
    m_zoomList->SetCurrentIndex(-1, false);
}

void CKvMainToolbar::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    CKvRect r = newRect;
    MapRectToLocal(r);
    r.bottom -= 1;
    const std::int32_t my = (r.top + r.bottom) / 2;
    std::array<CKvRect, kButtonCount> rects{};
    // Each rect is centred (2) or placed by its left (0) or right (1) edge at x, centred vertically on my.
    const auto place = [&](std::size_t which, std::int32_t x, int mode) {
        const std::int32_t width = which <= Pan ? kWideButton : kNarrowButton;
        CKvRect rect{0, 0, width, kButtonHeight};
        rect.Align(x, my, mode, 2);
        rects[which] = rect;
    };
    const auto follow = [&](std::size_t which, std::size_t from, std::int32_t dx) {
        rects[which] = rects[from];
        rects[which].left += dx;
        rects[which].right += dx;
    };
    // Left group, beside the status bar's place.
    place(ContextUI, r.left + kStatusBarRight, 2);
    follow(Vectorscope, ContextUI, 29);
    follow(Waveform, Vectorscope, kNarrowButton);
    follow(Histogram, Waveform, kNarrowButton);
    // Centre group about the middle.
    const std::int32_t cx = (r.left + r.right) / 2;
    place(Pause, cx, 2);
    follow(PlayReverse, Pause, -kWideButton);
    follow(StepBack, PlayReverse, -kWideButton);
    follow(GoToIn, StepBack, -kWideButton);
    follow(SetOut, GoToIn, -56);
    follow(ToggleInOut, SetOut, -kWideButton);
    follow(Replay, ToggleInOut, -kWideButton);
    follow(SetIn, Replay, -kWideButton);
    place(Play, cx + kWideButton, 2);
    follow(StepForward, Play, kWideButton);
    follow(GoToOut, StepForward, kWideButton);
    follow(LoopMode, GoToOut, 56);
    // Right group, from the right edge leftwards.
    place(ScreenLayout, r.right - 4, 1);
    follow(Pan, ScreenLayout, -44);
    follow(ZoomToFit, Pan, -kWideButton);
    CKvRect zoom{0, 0, kZoomListWidth, kButtonHeight};
    zoom.Align(rects[ZoomToFit].left, my, 1, 2);
    place(Luminance, zoom.left - 16, 1);
    for (std::size_t i = Alpha; i >= Red; --i) follow(i, i + 1, -kNarrowButton);
    place(BurnIn, rects[Red].left - 4, 1);
    for (std::size_t i = Overlay; i >= Crop; --i) follow(i, i + 1, -kNarrowButton);
    place(RightEye, rects[Crop].left - 4, 1);
    for (std::size_t i = SideBySide; i >= LeftEye; --i) follow(i, i + 1, -kNarrowButton);
    MakeRoom(rects, zoom, r);
    if (m_statusBar != nullptr)
        m_statusBar->SetGeometry({r.left + 3, r.top + 3, r.left + kStatusBarRight, r.top + 28}, true);
    for (std::size_t i = 0; i < kButtonCount; ++i) m_buttons[i]->SetGeometry(rects[i], true);
    m_zoomList->SetGeometry(zoom, true);
    ApplyVisibility();
}

void CKvMainToolbar::MakeRoom(std::array<CKvRect, kButtonCount>& rects, const CKvRect& zoom, const CKvRect& bar) {
    // A window narrower than the three groups need: the right group gives up its buttons from the left (stereo,
    // framing, channels, then the zoom controls), then the left group goes, until the transport fits between.
    constexpr std::int32_t kGap = 8;
    m_crowdedOut.fill(false);
    m_zoomCrowdedOut = false;
    std::vector<std::size_t> rightGroup;  // left to right; kButtonCount stands for the zoom list
    if (m_stereoShown)
        for (std::size_t i = LeftEye; i <= RightEye; ++i) rightGroup.push_back(i);
    for (std::size_t i = Crop; i <= BurnIn; ++i) rightGroup.push_back(i);
    for (std::size_t i = Red; i <= Luminance; ++i) rightGroup.push_back(i);
    for (const std::size_t i :
         {std::size_t(kButtonCount), std::size_t(ZoomToFit), std::size_t(Pan), std::size_t(ScreenLayout)})
        rightGroup.push_back(i);
    const auto leftOf = [&](std::size_t i) { return i == kButtonCount ? zoom.left : rects[i].left; };
    const std::int32_t centreLeft = rects[SetIn].left;
    const std::int32_t centreWidth = rects[LoopMode].right - centreLeft;
    std::int32_t roomLeft = rects[Histogram].right + kGap;
    std::size_t hidden = 0;
    const auto roomRight = [&] { return hidden < rightGroup.size() ? leftOf(rightGroup[hidden]) - kGap : bar.right; };
    if (centreLeft >= roomLeft && centreLeft + centreWidth <= roomRight()) return;
    while (roomRight() - roomLeft < centreWidth && hidden < rightGroup.size()) {
        const std::size_t i = rightGroup[hidden++];
        (i == kButtonCount ? m_zoomCrowdedOut : m_crowdedOut[i]) = true;
    }
    if (roomRight() - roomLeft < centreWidth) {
        for (std::size_t i = ContextUI; i <= Histogram; ++i) m_crowdedOut[i] = true;
        roomLeft = bar.left + 4;
    }
    const std::int32_t room = roomRight() - roomLeft;
    const std::int32_t dx = (room >= centreWidth ? roomLeft + (room - centreWidth) / 2 : roomLeft) - centreLeft;
    for (std::size_t i = GoToIn; i <= SetOut; ++i) {
        rects[i].left += dx;
        rects[i].right += dx;
    }
}

void CKvMainToolbar::ApplyVisibility() {
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        const bool wanted = i < LeftEye || i > RightEye || m_stereoShown;
        m_buttons[i]->SetVisible(wanted && !m_crowdedOut[i]);
    }
    m_zoomList->SetVisible(!m_zoomCrowdedOut);
    if (m_statusBar != nullptr) m_statusBar->SetVisible(!m_crowdedOut[ContextUI]);
}

void CKvMainToolbar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(CKvUIPreferences::Instance().GetThemeColour(kWindowBackgroundTheme));
    const std::int32_t width = paintRect.right - paintRect.left;
    for (const auto& [row, colour] : {std::pair{0, kDarkLine}, {1, kLightLine}, {28, kDarkLine}, {29, kLightLine}})
        scope.DrawHLine({paintRect.left, row}, width, colour, false);
    const std::int32_t x = m_zoomList->GetRect().left - 8;
    scope.FillRect({x, 5, x + 1, 25}, kDarkLine, false);
}

CKvRect CKvMainToolbar::GetPictureAreaRect() const {
    const CKvRect& rect = GetRect();
    return {0, 0, rect.right, IsVisible() ? rect.top : rect.bottom};
}
