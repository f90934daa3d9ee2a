#pragma once

#include <array>
#include <cstdint>

#include "ui/core/Window.h"

class CKvButton;
class CKvGradingPanelFrame;

/// A row of six buttons over the keyframes of the editor that the grading panel shows: automatic keyframing,
/// record (or toggle the interpolation of) a keyframe, delete the selected or current ones, delete all, and go to
/// the previous or next keyframe. The frame enables it and keeps the automatic toggle in step. Main thread only.
class CKvKeyframeButtons final : public CKvWindow {
public:
    enum EButton : std::size_t { Auto, Record, Delete, DeleteAll, Previous, Next, kCount };

    /// The frame is borrowed; whichever of the two goes first lets go of the other.
    CKvKeyframeButtons(CKvWindowContainer* parent, CKvGradingPanelFrame& frame);
    ~CKvKeyframeButtons() override;
    CKvKeyframeButtons(const CKvKeyframeButtons&) = delete;
    CKvKeyframeButtons& operator=(const CKvKeyframeButtons&) = delete;

    /// The auto button needs both flags; the other five follow `enabled`.
    void SetButtonsEnabled(bool enabled, bool autoAllowed);
    /// Sets the auto toggle without telling the frame.
    void SetAutoChecked(bool checked);
    [[nodiscard]] CKvButton& GetButton(EButton button) const { return *m_buttons[button]; }
    /// The frame goes: the buttons do nothing from now on.
    void DetachFrame() { m_frame = nullptr; }

    void OnSizeChanged(std::int32_t newHeight) override;
    bool OnEvent(CKvEvent& event) override;

private:
    CKvGradingPanelFrame* m_frame;               // null once the frame went
    std::array<CKvButton*, kCount> m_buttons{};  // children of the strip
};
