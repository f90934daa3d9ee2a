#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "playback/display/DisplayBlitter.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/StatusBar.h"

class CKvFramingPanel;
class CKvPlaybackEngine;

/// What the transport toolbar sets on the player directly (loop mode, stereo view, zoom); everything else it
/// posts as commands.
class IKvToolbarPlayer {
public:
    virtual ~IKvToolbarPlayer() = default;
    /// 0 loop, 1 single run, 2 ping-pong.
    [[nodiscard]] virtual std::uint32_t GetLoopMode() const = 0;
    virtual void SetLoopMode(std::uint32_t mode) = 0;
    /// 0 stereo image, 1 side by side, 2 difference matte, 4 left eye only, 5 right eye only.
    [[nodiscard]] virtual std::int32_t GetStereoViewMode() const = 0;
    virtual void SetStereoViewMode(std::int32_t mode) = 0;
    /// 1.0 shows one picture pixel per screen pixel.
    [[nodiscard]] virtual double GetZoomFactor() const = 0;
    /// Sets the zoom and asks for a redraw.
    virtual void SetZoomFactor(double zoom) = 0;
};

/// The player's side of the toolbar over the playback engine.
[[nodiscard]] std::unique_ptr<IKvToolbarPlayer> KvMakeToolbarPlayer(CKvPlaybackEngine& engine);

/// The transport strip along the main window: the in/out and transport buttons and the loop mode in the centre,
/// the stereo views, framing and channel toggles, the zoom list and the view buttons on the right, the grading
/// panel and scope toggles on the left. Buttons post their action's command; a button is disabled until the
/// toolbar is given what it drives (the framing panel, the windows of the toggles at the left, the Screen Layout
/// handler). Main thread only.
class CKvMainToolbar final : public CKvWindow, public IKvPictureArea {
public:
    /// The buttons in creation order; the zoom list sits between `Pan` and `Red`.
    enum EButton : std::size_t {
        GoToIn,
        StepBack,
        PlayReverse,
        Pause,
        Play,
        StepForward,
        GoToOut,
        LoopMode,
        SetIn,
        Replay,
        ToggleInOut,
        SetOut,
        ScreenLayout,
        ZoomToFit,
        Pan,
        Red,
        Green,
        Blue,
        Alpha,
        Luminance,
        Crop,
        AspectRatio,
        Overlay,
        BurnIn,
        LeftEye,
        DifferenceMatte,
        Stereo,
        SideBySide,
        RightEye,
        ContextUI,
        Vectorscope,
        Waveform,
        Histogram,
        kButtonCount
    };
    using PostFunction = std::function<void(const CKvString& command)>;
    /// Whether the window of a toggle at the left shows: `ContextUI` the grading panel, `Vectorscope`, `Waveform`
    /// and `Histogram` their scopes.
    using ShownFunction = std::function<bool(EButton which)>;

    /// `post` sends a command with no delay (the host's `PostCommand` when empty). With a blitter the toolbar
    /// re-reads the shown state after every display pass.
    /// With a status source (borrowed, outlives the toolbar) the status bar shows at the left.
    CKvMainToolbar(CKvWindowContainer* parent, IKvToolbarPlayer& player, CKvDisplayBlitter* blitter,
                   PostFunction post = {}, IKvStatusSource* status = nullptr);
    ~CKvMainToolbar() override;

    bool OnEvent(CKvEvent& event) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// The picture goes above the toolbar.
    [[nodiscard]] bool IsPictureAreaVisible() const override { return true; }
    [[nodiscard]] CKvRect GetPictureAreaRect() const override;

    /// Re-reads the stereo view, the framing and channel buttons, the shown windows, the loop mode and the zoom;
    /// changes only what differs.
    void UpdateButtons();

    [[nodiscard]] CKvButton& GetButton(EButton which) const { return *m_buttons[which]; }
    [[nodiscard]] CKvDropDown& GetZoomList() const { return *m_zoomList; }
    /// Null without a status source.
    [[nodiscard]] CKvStatusBar* GetStatusBar() const { return m_statusBar; }
    /// Whether the five stereo buttons are shown (the composition is stereo).
    void SetStereoShown(bool shown);
    /// The framing panel that the framing and channel buttons drive and follow (borrowed; null disables them).
    void SetFramingPanel(CKvFramingPanel* panel);
    /// With `shown` the toggles at the left follow their windows, and a click posts the window's action (the
    /// grading panel's show or hide, a scope's toggle); null disables them.
    void SetPanelShown(ShownFunction shown);
    /// Runs after the loop button changed the player's loop mode, for the other windows that show it.
    void SetLoopModeListener(std::function<void()> listener) { m_loopModeChanged = std::move(listener); }
    /// What the Screen Layout button does: shows the panel of the screen layout and the framing presets.
    void SetScreenLayoutHandler(std::function<void()> handler);

private:
    class CDisplayFollower;

    void Post(const char* command);
    void OnZoomChosen();
    /// Fits the groups into a narrow toolbar; hides what does not fit.
    void MakeRoom(std::array<CKvRect, kButtonCount>& rects, const CKvRect& zoom, const CKvRect& bar);
    void ApplyVisibility();

    IKvToolbarPlayer& m_player;
    PostFunction m_post;
    CKvFramingPanel* m_framing = nullptr;
    std::function<void()> m_showScreenLayout;
    ShownFunction m_panelShown;
    std::function<void()> m_loopModeChanged;
    std::unique_ptr<CDisplayFollower> m_follower;
    bool m_stereoShown = false;
    CKvStatusBar* m_statusBar = nullptr;            // the toolbar's container owns it
    std::array<bool, kButtonCount> m_crowdedOut{};  // hidden for want of room
    bool m_zoomCrowdedOut = false;
    bool m_zoomListOpen = false;
    // In the toolbar's own child container, which deletes them with it.
    std::array<CKvButton*, kButtonCount> m_buttons{};
    CKvDropDown* m_zoomList = nullptr;
};
