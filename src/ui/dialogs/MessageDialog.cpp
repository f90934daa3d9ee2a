#include "ui/dialogs/MessageDialog.h"

#include <algorithm>
#include <bit>

#include "raster/Font.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kButtonWidth = 96;
constexpr std::int32_t kButtonHeight = 21;
constexpr std::int32_t kButtonStep = 104;
constexpr float kTitleSize = 14.0f;

/// Whether the event is a key aimed at the box or at a window inside it.
bool IsOwnKey(const CKvEvent& event, const CKvWindow& box) {
    return event.GetType() == EEventType::Key &&
           (!event.target || event.target == &box || event.target->IsDescendantOf(&box.GetChildren()));
}

}  // namespace

// What the boxes share.

CKvAnswerBox::CKvAnswerBox(CKvWindowContainer* root, CKvEventTarget* owner, bool visible)
    : CKvWindow(root, {}, {.visible = visible, .noSurface = false}, CKvString()),
      m_owner(owner),
      m_heldKeys(GetQueue() ? GetQueue()->GetKeysDown() : std::vector<std::uint32_t>{}) {
    AddTypeId<CKvAnswerBox>();
    SetBackground(DialogBox::kPanelColour);
    SetOverlay(true);
}

CKvAnswerBox::~CKvAnswerBox() {
    DialogBox::StorePosition(*this);
    m_answered = true;
    CKvWindow::SetVisible(false);
}

void CKvAnswerBox::Answer(std::int32_t code, const CKvString& text) {
    if (m_answered) return;
    m_answered = true;
    GetQueue()->PostEvent(std::make_unique<CKvDialogResultEvent>(m_owner, code, text, CKvString()));
    CKvWindow::SetVisible(false);
    GetQueue()->DeleteLater(this);
}

void CKvAnswerBox::SetVisible(bool visible) {
    if (visible || m_answered) {
        CKvWindow::SetVisible(visible);
        return;
    }
    Answer(HiddenCode(), AnswerText());
}

bool CKvAnswerBox::PreFilterEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Key) return false;
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    if (!IsOwnKey(event, *this)) {
        // The release of the key that opened the box may be aimed at the window that had the focus then: it
        // still ends the hold, or the next press of that key would be taken for its repeat and answer nothing.
        if (!key.pressed) (void)m_heldKeys.Swallow(key);
        return false;
    }
    bool accept = false;
    if (!DialogBox::IsAnswerKey(key, accept)) return false;
    // A key held when the box opened, or any release, answers nothing.
    if (m_heldKeys.Swallow(key) || !key.pressed) return true;
    OnAnswerKey(accept);
    return true;
}

// The message box.

void CKvWindowContainer::ShowMessageDialog(CKvEventTarget* owner, const CKvString& title, const CKvString& text,
                                           std::int32_t buttons, std::int32_t minimumWidth) {
    // The root container keeps the box until it answers and has itself deleted.
    new CKvMessageDialog(&GetRoot(), owner, title, text, buttons, minimumWidth);
}

CKvMessageDialog::CKvMessageDialog(CKvWindowContainer* root, CKvEventTarget* owner, const CKvString& title,
                                   const CKvString& text, std::int32_t buttons, std::int32_t minimumWidth)
    : CKvAnswerBox(root, owner, false), m_title(title), m_text(text) {
    AddTypeId<CKvMessageDialog>();
    const std::int32_t shown = std::max(1, std::popcount(static_cast<std::uint32_t>(buttons) & 0x3FFFu));
    const CKvTextSize size = WidgetText::Font().MeasureText(text.GetText(), WidgetText::kSize);
    const std::int32_t width = std::max(std::max(size.width, kButtonWidth * shown) + 16, minimumWidth);
    const std::int32_t height = size.height + 73;
    DialogBox::Place(*this, width, height);

    std::int32_t x = (width - kButtonWidth * shown) / 2 - 4;
    for (std::int32_t bit = 1; bit <= EDialogButton::Last; bit <<= 1) {
        if ((buttons & bit) == 0) continue;
        std::int32_t code = 0;
        const CKvString& label = GetDialogButtonText(bit, &code);
        auto button = std::make_unique<CKvButton>(
            &GetChildren(), CKvRect{x, height - 29, x + kButtonWidth, height - 29 + kButtonHeight},
            CKvButtonOptions{.visible = true, .text = label});
        button->SetResultCode(code);
        if (bit <= EDialogButton::LastAccepting && !m_default) {
            m_default = button.get();
            m_default->SetHighlighted(true);
            m_default->Invalidate();
        }
        if (bit > EDialogButton::LastAccepting && !m_cancel) m_cancel = button.get();
        m_buttons.push_back(std::move(button));
        x += kButtonStep;
    }
    if (m_buttons.size() == 1) {
        if (!m_default) m_default = m_buttons.front().get();
        if (!m_cancel) m_cancel = m_buttons.front().get();
    }
    SetCloseButtonVisible(m_cancel != nullptr, false);
    SetModal(true);
    SetMovable(true);
    CKvWindow::SetVisible(true);
    // Buttons take no focus of their own: the box holds it, and Return answers with the default button.
    if (GetQueue()) GetQueue()->SetFocus(this);
}

CKvMessageDialog::~CKvMessageDialog() {
    m_buttons.clear();
}

void CKvMessageDialog::OnAnswerKey(bool accept) {
    if (CKvButton* button = accept ? m_default : m_cancel) Answer(button->GetResultCode(), CKvString());
}

std::int32_t CKvMessageDialog::HiddenCode() const {
    return m_cancel ? m_cancel->GetResultCode() : EDialogResult::None;
}

bool CKvMessageDialog::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Button) return false;
    const auto& click = static_cast<const CKvButtonEvent&>(event);
    const auto own = std::find_if(m_buttons.begin(), m_buttons.end(),
                                  [&](const auto& button) { return button.get() == click.source; });
    if (own == m_buttons.end()) return false;
    if (click.kind == EButtonEventKind::Click) Answer((*own)->GetResultCode(), CKvString());
    return true;
}

void CKvMessageDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    DialogBox::PaintPanel(scope, *this);
    const std::int32_t middle = (paintRect.left + paintRect.right) / 2;
    CKvFont& font = WidgetText::Font();
    scope.DrawTextClipped(m_title.GetText(), {middle, paintRect.top + 8}, paintRect, font, kTitleSize,
                          DialogBox::kTextColour, 2, 3, nullptr);
    scope.DrawTextClipped(m_text.GetText(), {middle, paintRect.top + 28}, paintRect, font, WidgetText::kSize,
                          DialogBox::kTextColour, 2, 3, nullptr);
}

// The input box.

void CKvWindowContainer::ShowInputDialog(CKvEventTarget* owner, const CKvString& prompt, const CKvString& initialText,
                                         std::int32_t confirmButton, std::int32_t minimumWidth) {
    new CKvInputDialog(&GetRoot(), owner, prompt, initialText, confirmButton, minimumWidth);
}

CKvInputDialog::CKvInputDialog(CKvWindowContainer* root, CKvEventTarget* owner, const CKvString& prompt,
                               const CKvString& initialText, std::int32_t confirmButton, std::int32_t minimumWidth)
    : CKvAnswerBox(root, owner, true), m_prompt(prompt) {
    AddTypeId<CKvInputDialog>();
    m_editBox = std::make_unique<CKvEditBox>(&GetChildren(), CKvRect{0, 0, 100, 21},
                                             CKvEditBoxOptions{.text = initialText, .listener = this});
    std::int32_t confirmCode = 0;
    const CKvString& confirmLabel = GetDialogButtonText(confirmButton, &confirmCode);
    m_confirm = std::make_unique<CKvButton>(&GetChildren(), CKvRect{0, 0, 64, 21},
                                            CKvButtonOptions{.visible = true, .text = confirmLabel});
    m_confirm->SetResultCode(confirmCode);
    m_cancel = std::make_unique<CKvButton>(
        &GetChildren(), CKvRect{0, 0, 64, 21},
        CKvButtonOptions{.visible = true, .text = GetDialogButtonText(EDialogButton::Cancel, nullptr)});
    m_cancel->SetResultCode(EDialogResult::Cancel);
    const CKvTextSize size = WidgetText::Font().MeasureText(prompt.GetText(), WidgetText::kSize);
    DialogBox::Place(*this, std::max(size.width + 16, minimumWidth), size.height + 74);
    SetMovable(true);
    SetCloseButtonVisible(true, false);
    SetModal(true);
    m_editBox->SelectAll();
    if (GetQueue()) GetQueue()->SetFocus(m_editBox.get());
}

CKvInputDialog::~CKvInputDialog() {
    m_editBox.reset();
    m_confirm.reset();
    m_cancel.reset();
}

void CKvInputDialog::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    if (!m_editBox) return;
    const std::int32_t w = newRect.Width();
    const std::int32_t h = newRect.Height();
    m_editBox->SetGeometry({8, h - 58, w - 8, h - 37}, true);
    const std::int32_t c = (w - 8) / 2;
    m_confirm->SetGeometry({c - 64, h - 29, c, h - 8}, true);
    m_cancel->SetGeometry({c + 8, h - 29, c + 72, h - 8}, true);
}

void CKvInputDialog::OnAnswerKey(bool accept) {
    Answer(accept ? m_confirm->GetResultCode() : EDialogResult::Cancel, AnswerText());
}

std::int32_t CKvInputDialog::HiddenCode() const {
    return m_cancel->GetResultCode();
}

CKvString CKvInputDialog::AnswerText() const {
    return m_editBox->GetText();
}

bool CKvInputDialog::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::ValueChanged) return true;  // the edit box's commits: read at the answer
    if (event.GetType() != EEventType::Button) return false;
    const auto& click = static_cast<const CKvButtonEvent&>(event);
    if (click.kind == EButtonEventKind::Click) {
        Answer(click.source == m_confirm.get() ? m_confirm->GetResultCode() : EDialogResult::Cancel, AnswerText());
    }
    return true;
}

void CKvInputDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    DialogBox::PaintPanel(scope, *this);
    scope.DrawTextClipped(m_prompt.GetText(), {(paintRect.left + paintRect.right) / 2, paintRect.top + 8}, paintRect,
                          WidgetText::Font(), WidgetText::kSize, DialogBox::kTextColour, 2, 3, nullptr);
}
