#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Window.h"
#include "ui/dialogs/DialogButtons.h"

class CKvButton;
class CKvEditBox;

/// What the message and input boxes share: the owner that hears the answer, the keys that were down when the box
/// opened, and closing by a deferred deletion once the answer is posted. Opened in the root container as its
/// modal window; Return or keypad Enter, and Escape, answer through `OnAnswerKey`, hiding through `HiddenCode`.
class CKvAnswerBox : public CKvWindow {
public:
    /// Keys aimed at the box or at a window inside it.
    bool PreFilterEvent(CKvEvent& event) override;
    /// Hiding answers with `HiddenCode`.
    void SetVisible(bool visible) override;

protected:
    CKvAnswerBox(CKvWindowContainer* root, CKvEventTarget* owner, bool visible);
    ~CKvAnswerBox() override;

    /// Posts the answer and has the box deleted once the event that caused it is handled; once only.
    void Answer(std::int32_t code, const CKvString& text);
    /// Return or keypad Enter (`accept`), or Escape, pressed after the box opened.
    virtual void OnAnswerKey(bool accept) = 0;
    [[nodiscard]] virtual std::int32_t HiddenCode() const = 0;
    /// The text that goes with every answer; empty here.
    [[nodiscard]] virtual CKvString AnswerText() const { return CKvString(); }
    [[nodiscard]] bool IsAnswered() const { return m_answered; }

private:
    CKvEventTarget* m_owner;  // not owned
    DialogBox::CKvHeldKeys m_heldKeys;
    bool m_answered = false;
};

/// The message box: a title, a text and a row of buttons from one fixed set. It opens as the modal window of the
/// root container and answers its owner with a `CKvDialogResultEvent`, then goes; the owner never holds it. Return
/// answers with the default button (the first accepting one), Escape and the close button with the cancel button
/// (the first refusing one). Main thread only.
class CKvMessageDialog final : public CKvAnswerBox {
public:
    /// Opens a box in the root container of `anywhere`; `buttons` is a set of `EDialogButton` bits.
    static void Show(CKvWindowContainer& anywhere, CKvEventTarget* owner, const CKvString& title, const CKvString& text,
                     std::int32_t buttons, std::int32_t minimumWidth);

    CKvMessageDialog(CKvWindowContainer* root, CKvEventTarget* owner, const CKvString& title, const CKvString& text,
                     std::int32_t buttons, std::int32_t minimumWidth);
    ~CKvMessageDialog() override;

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] const CKvString& GetTitle() const { return m_title; }
    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] CKvButton* GetDefaultButton() const { return m_default; }
    [[nodiscard]] CKvButton* GetCancelButton() const { return m_cancel; }
    [[nodiscard]] const std::vector<std::unique_ptr<CKvButton>>& GetButtons() const { return m_buttons; }

private:
    void OnAnswerKey(bool accept) override;
    /// The cancel button's code, or 0 without one.
    [[nodiscard]] std::int32_t HiddenCode() const override;

    CKvString m_title;
    CKvString m_text;
    std::vector<std::unique_ptr<CKvButton>> m_buttons;  // in the order of their bits
    CKvButton* m_default = nullptr;
    CKvButton* m_cancel = nullptr;
};

/// The input box: a prompt, a one-line edit box, a confirm button and Cancel. It answers its owner with the code
/// of the button and the text typed so far, then goes. Main thread only.
class CKvInputDialog final : public CKvAnswerBox {
public:
    /// Made by `CKvWindowContainer::ShowInputDialog`.
    CKvInputDialog(CKvWindowContainer* root, CKvEventTarget* owner, const CKvString& prompt,
                   const CKvString& initialText, std::int32_t confirmButton, std::int32_t minimumWidth);
    ~CKvInputDialog() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Lays the children out for the new size.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;

    [[nodiscard]] CKvEditBox& GetEditBox() const { return *m_editBox; }
    [[nodiscard]] CKvButton& GetConfirmButton() const { return *m_confirm; }
    [[nodiscard]] CKvButton& GetCancelButton() const { return *m_cancel; }

private:
    void OnAnswerKey(bool accept) override;
    [[nodiscard]] std::int32_t HiddenCode() const override;
    /// The text typed so far.
    [[nodiscard]] CKvString AnswerText() const override;

    CKvString m_prompt;
    std::unique_ptr<CKvEditBox> m_editBox;
    std::unique_ptr<CKvButton> m_confirm;
    std::unique_ptr<CKvButton> m_cancel;
};
