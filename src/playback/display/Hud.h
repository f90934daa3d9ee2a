#pragma once

#include <cstdint>

#include "core/String.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/Window.h"
#include "ui/widgets/Slider.h"

class CKvClock;

/// The heads-up display over the picture: a title line and a large value line, typically the name and value of
/// the control being dragged. How it shows follows "HUD.Display.Mode": 0 never on a change, 1 on a change and
/// faded out a second after the last one, 2 from start-up and left up, other values on a change and left up.
/// Sizes and colours ("HUD.Size.*", "HUD.Color.*") are read at every paint, so the options dialog's changes show
/// at once. Sliders that have it attached show their label and value on it. Main thread only; the parent and the
/// blitter outlive it.
class CKvHud final : public CKvWindow, public CKvDisplayListener, public IKvValueHud {
public:
    /// `clock` times the fade (the process clock when null).
    CKvHud(CKvWindowContainer* parent, CKvDisplayBlitter& blitter, CKvClock* clock = nullptr);
    /// Stores the texts back in "HUD.Title" and "HUD.Value".
    ~CKvHud() override;

    /// Shows the entry (texts compared without case for the resize).
    void SetEntry(const CKvString& title, const CKvString& value) override;
    /// The window's size from the border and text sizes: 2 b + w + 60 by v + 2 b + t + 20.
    void ReadSizes();
    /// Places the window again in its parent, as "HUD.Position" says.
    void Relayout();
    /// How it shows (see above); the window is up exactly while the mode is 2.
    void SetDisplayMode(std::uint32_t mode);
    /// 0 transparent to 1 opaque, while it is up.
    void SetOpacity(double opacity);

    [[nodiscard]] const CKvString& GetTitle() const { return m_title; }
    [[nodiscard]] const CKvString& GetValue() const { return m_value; }

    /// The end of its own fade hides it; another window's end of dragging is that window's.
    bool OnEvent(CKvEvent& event) override;
    /// Stays hidden while both texts are empty.
    void SetVisible(bool visible) override;
    void OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    static constexpr std::int32_t kWatchTimer = 0;  ///< every 0.2 s while changes come
    static constexpr std::int32_t kFadeTimer = 1;   ///< once, 0.1 s after the changes stopped
    [[nodiscard]] std::uint64_t Now() const;
    void RestoreOpacity();

    CKvClock* m_clock;
    CKvString m_title;
    CKvString m_value;
    std::uint32_t m_displayMode = 0;
    double m_opacity = 1.0;
    std::uint64_t m_lastChange = 0;
};
