#pragma once

#include <cstdint>
#include <memory>

#include "ui/core/Event.h"
#include "ui/widgets/Control.h"

class CKvInsetToggleButton;
class CKvRasterImage;

/// How a button draws itself. The numbers are those that owners pass.
enum class EButtonStyle : std::int32_t {
    Normal = 1,        ///< the "Button" frame
    Flat = 2,          ///< the "FlatButton" frame
    TintedIcon = 3,    ///< no frame; the icon tinted blue when hot and orange when toggled on
    PlainBox = 4,      ///< a grey box with centred text
    ColourSwatch = 5,  ///< the normal frame around a patch of the button's colour
};

/// What a button reports to its command target.
enum class EButtonEventKind : std::int32_t { Click = 0, RightClick = 1 };

/// A click or right click of a button, posted to its command target.
class CKvButtonEvent : public CKvEvent {
public:
    CKvButtonEvent(CKvEventTarget* target, class CKvButton* source, EButtonEventKind kind)
        : CKvEvent(target), source(source), kind(kind) {
        AddTypeId<CKvButtonEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Button; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvButton* source;  // not owned; compare with your own buttons
    EButtonEventKind kind;
};

/// How a new button looks and whom it tells.
struct CKvButtonOptions {
    bool visible = true;
    CKvString text{};
    /// A picture of the UI resources; empty for none.
    CKvString iconName{};
    /// A toggle keeps its checked state between clicks; a push button is checked only while held down.
    bool toggle = false;
    CKvString name{};
    /// The window that takes the keyboard focus for the button; without one the button never takes it.
    CKvWindow* focusProxy = nullptr;
    EButtonStyle style = EButtonStyle::Normal;
    /// Receives the button's events; null: the window that owns the parent container.
    CKvEventTarget* commandTarget = nullptr;
};

/// The push and toggle button: text and an icon of the UI resources, centred, over a frame whose row shows the
/// state (hot, pressed, checked, disabled). A left press and release inside posts a click to the command target;
/// a release outside posts nothing. Main thread only.
class CKvButton : public CKvControl {
public:
    CKvButton(CKvWindowContainer* parent, const CKvRect& rect, const CKvButtonOptions& options);
    ~CKvButton() override;

    [[nodiscard]] bool AcceptsFocus() override { return m_focusProxy != nullptr; }
    void OnFocusIn() override;
    bool OnEvent(CKvEvent& event) override;
    /// A window turned modal and took the input, or the button was hidden or disabled: the press is cut, so a
    /// release after it clicks nothing.
    void CancelDrag() override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void SetEnabled(bool enabled) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Posts a click to the command target.
    virtual void OnClick();
    /// Posts a right click to the command target.
    virtual void OnRightClick();
    /// The inset toggle was clicked; nothing here.
    virtual void OnInsetToggle() {}

    /// With `notify`, a change also runs `OnClick`.
    void SetChecked(bool checked, bool notify);
    void SetText(const CKvString& text);
    /// Looks the icon up again; an empty name keeps the current picture.
    void SetIcon(const CKvString& name);
    /// The swatch colour, packed.
    void SetColour(std::uint32_t colour);
    void SetColourFloat(float red, float green, float blue, float alpha);
    void SetHighlighted(bool highlighted);
    void SetBoxFillColour(std::uint32_t colour);
    void SetBoxHotColour(std::uint32_t colour);
    void SetOutline(bool outline) { m_outline = outline; }
    void SetCheckedHighlight(bool highlight);
    void SetPatterned(bool patterned);
    /// Shows or hides the small toggle inside the left end.
    void SetInsetToggleVisible(bool show, bool checked, bool enabled);
    void SetTextColour(std::uint32_t colour);
    void SetCommandTarget(CKvEventTarget* target) { m_commandTarget = target; }
    /// Kept for owners (a message box's answer); the button never reads it.
    void SetResultCode(std::int32_t code) { m_resultCode = code; }

    [[nodiscard]] bool IsChecked() const { return m_checked; }
    [[nodiscard]] bool IsToggle() const { return m_toggle; }
    [[nodiscard]] bool IsHot() const { return m_hot; }
    [[nodiscard]] bool IsPressed() const { return m_pressed; }
    [[nodiscard]] bool IsHighlighted() const { return m_highlighted; }
    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] const CKvString& GetIconName() const { return m_iconName; }
    [[nodiscard]] EButtonStyle GetStyle() const { return m_style; }
    [[nodiscard]] std::uint32_t GetColour() const { return m_packedColour; }
    [[nodiscard]] std::int32_t GetResultCode() const { return m_resultCode; }
    [[nodiscard]] CKvEventTarget* GetCommandTarget() const { return m_commandTarget; }
    [[nodiscard]] CKvInsetToggleButton* GetInsetToggle() const { return m_insetToggle.get(); }

    /// The frame cell and split point for a paint rect of this height, before the state offsets.
    static void FrameCell(std::int32_t height, CKvRect& cell, CKvPoint& split);

private:
    void Post(EButtonEventKind kind);
    void LookUpIcon();
    [[nodiscard]] bool Inside(const CKvMouseEvent& mouse) const;
    void PaintPlainBox(CKvPaintScope& scope, const CKvRect& paintRect);
    void PaintFramed(CKvPaintScope& scope, const CKvRect& paintRect);
    void PaintSwatch(CKvPaintScope& scope, const CKvRect& paintRect);
    [[nodiscard]] CKvRect InsideMargins(const CKvRect& paintRect) const;

    CKvWindow* m_focusProxy;          // not owned
    CKvEventTarget* m_commandTarget;  // not owned
    CKvString m_text;
    CKvString m_iconName;
    std::uint32_t m_textColour;
    bool m_pressed = false;
    bool m_toggle;
    bool m_checked = false;
    bool m_hot = false;
    bool m_highlighted = false;
    bool m_checkedHighlight = false;
    bool m_outline = false;
    std::int32_t m_resultCode = 0;
    std::unique_ptr<CKvInsetToggleButton> m_insetToggle;
    EButtonStyle m_style;
    const CKvRasterImage* m_icon = nullptr;  // the UI resources'
    std::unique_ptr<CKvRasterImage> m_hotIcon;
    std::unique_ptr<CKvRasterImage> m_checkedIcon;
    const CKvRasterImage* m_frameImage = nullptr;  // the UI resources'
    std::uint32_t m_boxFill = 0xFFBCBCBCu;
    std::uint32_t m_boxHighlightFill = 0xFF969696u;
    std::uint32_t m_boxHotFill = 0xFFA9A9A9u;
    std::uint32_t m_boxOutline = 0xFF6F6F6Fu;
    float m_colour[4] = {0, 0, 0, 1};
    std::uint32_t m_packedColour = 0xFF000000u;
    bool m_patterned = false;
};

/// The 11 × 11 toggle inside the left end of a button; a click tells the button that carries it.
class CKvInsetToggleButton final : public CKvButton {
public:
    static constexpr std::int32_t kSize = 11;

    CKvInsetToggleButton(CKvWindowContainer* parent, CKvButton* owner);
    void OnClick() override { m_owner->OnInsetToggle(); }
    void OnRightClick() override {}

private:
    CKvButton* m_owner;  // carries this toggle and outlives it
};
