#include "ui/dialogs/DialogButtons.h"

#include <algorithm>
#include <array>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/Window.h"
#include "ui/paint/PaintScope.h"

namespace {

struct ButtonKind {
    const char* label;
    std::int32_t code;
};

// By bit, from 1 to 8192.
constexpr std::array<ButtonKind, 14> kButtons{{
    {"$$$/DialogWindow/Buttons/OK=OK", EDialogResult::OK},
    {"$$$/DialogWindow/Buttons/Yes=Yes", EDialogResult::Yes},
    {"$$$/DialogWindow/Buttons/Open=Open", EDialogResult::Open},
    {"$$$/DialogWindow/Buttons/Save=Save", EDialogResult::Save},
    {"$$$/DialogWindow/Buttons/Reset=Reset", EDialogResult::Reset},
    {"$$$/DialogWindow/Buttons/Retry=Retry", EDialogResult::Retry},
    {"$$$/DialogWindow/Buttons/Export=Export", EDialogResult::Export},
    {"$$$/DialogWindow/Buttons/Create=Create", EDialogResult::Create},
    {"$$$/DialogWindow/Buttons/Rescan=Rescan", EDialogResult::Rescan},
    {"$$$/DialogWindow/Buttons/KeepLeft=Keep left", EDialogResult::KeepLeft},
    {"$$$/DialogWindow/Buttons/KeepRight=Keep right", EDialogResult::KeepRight},
    {"$$$/DialogWindow/Buttons/Cancel=Cancel", EDialogResult::Cancel},
    {"$$$/DialogWindow/Buttons/Close=Close", EDialogResult::Close},
    {"$$$/DialogWindow/Buttons/No=No", EDialogResult::No},
}};

const char* const kPositionKey = "Application.ModalDialogPosition";

}  // namespace

const CKvString& GetDialogButtonText(std::int32_t buttons, std::int32_t* code) {
    // Translated once, on first use, for the rest of the run.
    static const std::array<CKvString, kButtons.size()> labels = [] {
        std::array<CKvString, kButtons.size()> translated;
        for (std::size_t i = 0; i < kButtons.size(); ++i)
            translated[i] = CKvDictionary::Instance().Translate(CKvString(kButtons[i].label));
        return translated;
    }();
    if (buttons <= 0 || buttons >= 2 * EDialogButton::Last) return CKvString::EmptyString();
    std::size_t highest = 0;
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        if ((buttons >> i) & 1) highest = i;
    }
    if (code) *code = kButtons[highest].code;
    return labels[highest];
}

void DialogBox::Place(CKvWindow& box, std::int32_t width, std::int32_t height) {
    const CKvRect view = GetUIHost().GetViewRect(box.IsOnSecondaryDisplay());
    const CKvPoint centre{view.left + view.Width() / 2, view.top + view.Height() / 2};
    const CKvPoint at = CKvEnvironment::Instance().GetUserSettings().GetPoint(CKvString(kPositionKey), centre);
    CKvRect rect{0, 0, width, height};
    rect.Align(at.x, at.y, 2, 2);
    rect.ClampInto(view);
    box.SetGeometry(rect, true);
}

void DialogBox::PaintPanel(CKvPaintScope& scope, const CKvWindow& box) {
    scope.Clear(box.GetBackground());
    scope.DrawRect({0, 0, box.Width(), box.Height()}, kEdgeColour);
}

void DialogBox::StorePosition(const CKvWindow& box) {
    const CKvRect& rect = box.GetRect();
    CKvEnvironment::Instance().GetUserSettings().Set(
        CKvString(kPositionKey), CKvPoint{rect.left + rect.Width() / 2, rect.top + rect.Height() / 2});
}

void DialogBox::Finish(CKvWindow& box, CKvEventQueue& queue, CKvEventTarget* receiver, std::int32_t code) {
    if (receiver) queue.PostEvent(std::make_unique<CKvDialogResultEvent>(receiver, code, CKvString(), CKvString()));
    StorePosition(box);
    box.SetModal(false);
    box.SetVisible(false);
    queue.DeleteLater(&box);
}

bool DialogBox::IsAnswerKey(const CKvKeyEvent& key, bool& accept) {
    if (key.shift || key.control || key.alt) return false;
    accept = key.keyCode == EKeyCode::Return || key.keyCode == (EKeyCode::Enter | EKeyCode::KeypadBit);
    return accept || key.keyCode == EKeyCode::Escape;
}

bool DialogBox::CKvHeldKeys::Swallow(const CKvKeyEvent& key) {
    const auto held = std::find(m_keys.begin(), m_keys.end(), key.keyCode);
    if (held == m_keys.end()) return false;
    if (!key.pressed) m_keys.erase(held);
    return true;
}
