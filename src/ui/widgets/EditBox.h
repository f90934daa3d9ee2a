#pragma once

#include <cstdint>
#include <memory>

#include "core/settings/Property.h"
#include "ui/core/Event.h"
#include "ui/widgets/Button.h"

class CKvEditBox;
class CKvMenuSelectEvent;
class CKvPopupMenu;
class CKvRasterImage;

/// What an edit box edits; the numbers are those that owners pass.
enum class EEditValueType : std::int32_t {
    Text = 0,
    Integer = 1,
    Unsigned = 2,
    Float = 3,
    TimeCodeDigits = 4,    ///< typed as digits, shown as hh:mm:ss:ff
    TimeCodeOrFrames = 5,  ///< a time code, or a signed frame count
};

/// An edit box's report of a commit (committed) or of a loss of focus without one.
class CKvValueChangedEvent : public CKvEvent {
public:
    CKvValueChangedEvent(CKvEventTarget* target, CKvEditBox* source, const CKvProperty& value, std::int32_t kind,
                         bool committed, bool returned, bool escaped)
        : CKvEvent(target),
          source(source),
          value(value),
          kind(kind),
          committed(committed),
          returned(returned),
          escaped(escaped) {
        AddTypeId<CKvValueChangedEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::ValueChanged; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvEditBox* source;  // not owned
    CKvProperty value;   // as it was when posted
    std::int32_t kind;   // 0 begin, 1 change, 2 end
    bool spare = false;
    bool committed;
    bool returned;  // editing ended with Return
    bool escaped;   // editing ended with Escape
    bool secondSpare = false;
};

/// The button at the right end of a numeric edit box: dragging up or down on it changes the value.
class CKvSpinButton final : public CKvButton {
public:
    CKvSpinButton(CKvEditBox* owner, CKvWindowContainer* parent, const CKvRect& rect, bool visible);
    bool OnEvent(CKvEvent& event) override;
    /// A drag cut before its release (a modal window, the box hidden or disabled) ends as the release would:
    /// the box gives up the focus and reports the end.
    void CancelDrag() override;
    void OnClick() override {}
    void OnRightClick() override {}

private:
    CKvEditBox* m_owner;  // owns this button
    CKvPoint m_lastPointer;
};

/// How a new edit box behaves.
/// What an edit box needs of a provider of completions: it hears every edit and fills the box's suggestion list
/// with rows whose target is a `CKvString` holding the completed text (which the provider keeps alive).
class CKvAutoComplete {
public:
    virtual ~CKvAutoComplete() = default;
    /// The text of the box after an edit, or when it takes the focus.
    virtual void OnTextChanged(const CKvString& text) { (void)text; }

    /// What the provider last looked for; the box empties it when it closes its list.
    CKvString queryText;
};

struct CKvEditBoxOptions {
    bool visible = true;
    CKvString text{};
    EEditValueType type = EEditValueType::Text;
    bool readOnly = false;
    CKvString name{};
    /// 0: one event per commit; 1: also one when the focus leaves without a commit; 2: begin, change and end
    /// per commit, and one when the focus leaves without a commit.
    std::int32_t notifyMode = 0;
    /// 2 draws the flat frame.
    std::int32_t style = 1;
    /// Null: the window that owns the parent container.
    CKvEventTarget* listener = nullptr;
};

/// The single-line text field: edits a typed value (text, integers, a number, a time code), filters what is typed
/// by the type, checks and clamps the value when it is committed (Return, the loss of focus, a setter) and reports
/// commits to its listener. Numeric boxes carry a spin button joined to their right end. Main thread only.
class CKvEditBox : public CKvControl {
public:
    CKvEditBox(CKvWindowContainer* parent, const CKvRect& rect, const CKvEditBoxOptions& options);
    ~CKvEditBox() override;

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override;
    void OnFocusOut() override;
    bool OnEvent(CKvEvent& event) override;
    /// Ends a selection by the mouse whose release will not come (a window turned modal, the box was hidden or
    /// disabled): keys reach the box again.
    void CancelDrag() override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void SetEnabled(bool enabled) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void SetJoined(bool leftFree, bool rightFree) override;

    virtual void OnChangeBegin();
    virtual void OnChange();
    virtual void OnChangeEnd();
    /// The box widened itself to its text.
    virtual void OnAutoGrown() {}

    // Values; each commits with notification when asked and when the value changed.
    void SetText(const CKvString& text, bool notify);
    void SetInt(std::int32_t value, bool notify);
    void SetUnsigned(std::uint32_t value, bool notify);
    void SetDouble(double value, bool notify);
    void SetTimeCode(const CKvTimeCode& value, bool notify);
    [[nodiscard]] CKvString GetText() const { return m_value.GetString(); }
    [[nodiscard]] const CKvProperty& GetValue() const { return m_value; }
    [[nodiscard]] const CKvProperty& GetCommittedValue() const { return m_committed; }
    /// Empty texts mean no limit.
    void SetMinimum(const CKvString& minimum) { m_minimum.SetString(minimum); }
    void SetMaximum(const CKvString& maximum) { m_maximum.SetString(maximum); }
    [[nodiscard]] const CKvProperty& GetMinimum() const { return m_minimum; }
    [[nodiscard]] const CKvProperty& GetMaximum() const { return m_maximum; }

    // Editing.
    void SetCursorPosition(std::int32_t position);
    void SetSelection(std::int32_t a, std::int32_t b);
    void SelectAll();
    void CollapseSelection();
    void DeleteSelection();
    void Copy();
    void Cut();
    void Paste();
    void SetReadOnly(bool readOnly);
    void SetFontSize(float size);
    void SetSpinButtonVisible(bool visible);
    void SetLabelLook(bool labelLook, std::uint8_t elideMode);
    void SetPlaceholder(const CKvString& text) { m_placeholder = text; }
    void SetPlusSign(bool plus) { m_plusSign = plus; }
    /// The gang the box belongs to: its owner moves the other members with it. Empty for none.
    void SetGang(const CKvString& gang) { m_gangName = gang; }
    [[nodiscard]] const CKvString& GetGang() const { return m_gangName; }
    void SetRightAligned(bool right) { m_rightAligned = right; }
    void SetGrowWithText(bool grow) { m_growWithText = grow; }
    void SetNeverFramed(bool never) { m_neverFramed = never; }
    void SetAlwaysFramed(bool always) { m_alwaysFramed = always; }
    void SetKeyFilter(CKvWindow* filter) { m_keyFilter = filter; }
    /// Completions while the box is edited (not owned; null for none). With one, typed text is committed only by
    /// Return or by choosing a suggestion.
    void SetAutoComplete(CKvAutoComplete* provider) { m_autoComplete = provider; }
    [[nodiscard]] CKvAutoComplete* GetAutoComplete() const { return m_autoComplete; }
    /// The list the provider fills; it lies in the box's own container and reports to the box.
    [[nodiscard]] CKvPopupMenu& GetSuggestionList() const { return *m_suggestions; }
    /// Hides the suggestion list, empties it and the provider's query.
    void CloseSuggestions();
    void SetListener(CKvEventTarget* listener) { m_listener = listener; }
    void SetTextColour(std::uint32_t colour) {
        m_textColour = colour;
        Invalidate();
    }

    [[nodiscard]] EEditValueType GetValueType() const { return m_type; }
    [[nodiscard]] std::int32_t GetCursor() const { return m_cursor; }
    [[nodiscard]] std::int32_t GetSelectionStart() const { return m_selectionStart; }
    [[nodiscard]] std::int32_t GetSelectionEnd() const { return m_selectionEnd; }
    [[nodiscard]] bool IsReadOnly() const { return m_readOnly; }
    [[nodiscard]] bool WasReturned() const { return m_returned; }
    [[nodiscard]] bool WasEscaped() const { return m_escaped; }
    [[nodiscard]] CKvSpinButton* GetSpinButton() const { return m_spinButton.get(); }
    /// Overwrite mode is off while this is true; one flag for every edit box, toggled by Insert.
    [[nodiscard]] static bool IsInsertMode();

private:
    friend class CKvSpinButton;

    [[nodiscard]] std::int32_t Length() const { return static_cast<std::int32_t>(m_value.GetString().View().size()); }
    [[nodiscard]] std::int32_t Forward(std::int32_t position) const;
    [[nodiscard]] std::int32_t Backward(std::int32_t position) const;
    [[nodiscard]] std::int32_t NextBoundary(std::int32_t position) const;
    [[nodiscard]] std::int32_t PreviousBoundary(std::int32_t position) const;
    void Store(const CKvString& text);
    void Commit(std::int32_t source, bool notify);
    [[nodiscard]] bool CommitTimeCode();
    void Revert();
    void Post(std::int32_t kind, bool committed);
    bool OnKey(const CKvKeyEvent& key);
    bool OnMouse(const CKvMouseEvent& mouse);
    /// A row chosen in the suggestion list.
    bool OnSuggestion(const CKvMenuSelectEvent& event);
    /// The completion of the current suggestion; null when no row with one is current.
    [[nodiscard]] const CKvString* CurrentCompletion() const;
    /// The completion as the text, a folder separator after it; editing goes on.
    void TakeCompletion(const CKvString& completion, bool notify);
    /// Tells the provider about the text after an edit, suppressing the commit of typed text.
    void TextEdited();
    void InsertCharacter(char16_t character);
    [[nodiscard]] bool FilterCharacter(char16_t& character);
    void ToggleTimeCodeSign();
    void StripTimeCode();
    void FormatTimeCode();
    void RemoveRange(std::int32_t from, std::int32_t to);
    [[nodiscard]] std::int32_t NearestBoundary(std::int32_t localX);
    [[nodiscard]] std::int32_t TextWidth(std::int32_t bytes);
    [[nodiscard]] bool HasFocus() const;

    CKvEventTarget* m_listener;  // not owned
    EEditValueType m_type;
    CKvProperty m_value;
    CKvProperty m_minimum;
    CKvProperty m_maximum;
    CKvProperty m_committed;
    std::int32_t m_cursor = 0;
    std::int32_t m_selectionStart = 0;
    std::int32_t m_selectionEnd = 0;
    bool m_negative = false;
    bool m_readOnly;
    std::uint32_t m_textColour;
    float m_fontSize = 10.0f;
    std::int32_t m_textInset = 3;
    std::unique_ptr<CKvSpinButton> m_spinButton;
    bool m_selecting = false;
    std::int32_t m_anchor = 0;
    bool m_neverFramed = false;
    bool m_labelLook = false;
    std::uint8_t m_elideMode = 0;  // at the end, unless an owner says otherwise
    bool m_hot = false;
    bool m_alwaysFramed = false;
    bool m_frameDrawn = true;
    bool m_rightAligned = false;
    bool m_growWithText = false;
    bool m_returned = false;
    bool m_escaped = false;
    bool m_plusSign = false;
    bool m_commitSuppressed = false;
    CKvString m_placeholder;
    CKvString m_gangName;
    std::int32_t m_style;
    const CKvRasterImage* m_frameImage = nullptr;  // the UI resources'
    CKvWindow* m_keyFilter = nullptr;              // not owned
    std::int32_t m_notifyMode;
    bool m_reported = false;
    CKvAutoComplete* m_autoComplete = nullptr;  // not owned
    std::unique_ptr<CKvPopupMenu> m_suggestions;
};
