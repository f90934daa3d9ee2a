#pragma once

#include <cstdint>

#include "panels/grading/ColourRangePresets.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvScrollBar;

/// The popup list of named colour ranges that the range wheel and the HLS range control open: ten rows at most,
/// 17 pixels each with the name and a swatch, a scroll bar beyond ten, and "Set" (replace the range by the
/// preset) and "Add" (extend the range by it). A click outside closes it. It never deletes itself: it hides, lets
/// go of the capture and asks its owner with a "DeleteMe" message (data: the popup) to delete it. An overlay
/// window, so that it takes the mouse before the panels. Main thread only.
class CKvRangePresetPopup : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 200;
    static constexpr std::int32_t kRowHeight = 17;
    static constexpr std::int32_t kPageRows = 10;

    /// The popup's height for the list: 45 pixels and up to ten rows.
    [[nodiscard]] static std::int32_t HeightFor(const CKvColourRangePresetList& presets);

    CKvRangePresetPopup(CKvWindowContainer* parent, const CKvRect& rect, const CKvColourRangePresetList& presets,
                        CKvEventTarget* owner, const char* setText, const char* addText);
    ~CKvRangePresetPopup() override;

    bool OnEvent(CKvEvent& event) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Hidden with the panel beneath it, the popup closes: shown again, it would hold no capture to close by.
    void OnVisibilityChanged(bool visible, bool firstTime) override;

    [[nodiscard]] std::int32_t GetSelected() const { return m_selected; }
    [[nodiscard]] CKvScrollBar* GetScrollBar() const { return m_scrollBar; }
    [[nodiscard]] CKvButton& GetSetButton() const { return *m_set; }
    [[nodiscard]] CKvButton& GetAddButton() const { return *m_add; }
    /// Lets go of the capture, hides and asks the owner to delete the popup.
    void Close();

protected:
    // What applying a preset does to the owner's range, in this order: begin the edit, empty the range ("Set"
    // only), take in the preset's mean and both its ends, end the edit.
    virtual void BeginApply() = 0;
    virtual void ResetRange() = 0;
    virtual void Include(double hue, double lightness, double saturation) = 0;
    virtual void EndApply() = 0;

private:
    void Apply(const CKvColourRangePreset& preset, bool replace);
    [[nodiscard]] std::int32_t FirstRow() const;
    [[nodiscard]] std::int32_t RowsRight() const;

    const CKvColourRangePresetList& m_presets;  // process-wide
    CKvEventTarget* m_owner;                    // not owned; deletes the popup
    CKvScrollBar* m_scrollBar = nullptr;        // in the popup's own container
    CKvButton* m_set;
    CKvButton* m_add;
    std::int32_t m_selected = 0;
};
