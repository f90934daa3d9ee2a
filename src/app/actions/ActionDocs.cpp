#include "app/actions/ActionDocs.h"

#include <string>

#include "app/actions/ActionSet.h"
#include "ui/menus/HotkeyMap.h"

namespace {

/// A table cell: "|" would end it.
std::string Cell(const CKvString& text) {
    std::string cell;
    for (const char c : text) {
        if (c == '|')
            cell += "\\|";
        else
            cell += c;
    }
    return cell;
}

const char* KindName(EHotkeyKind kind) {
    switch (kind) {
        case EHotkeyKind::Press:
            return "press";
        case EHotkeyKind::PressOnce:
            return "single press";
        case EHotkeyKind::Release:
            return "release";
        case EHotkeyKind::HoldStart:
            return "hold";
        case EHotkeyKind::HoldEnd:
            return "release after hold";
    }
    return "";
}

std::string Chord(const CKvHotkeyEntry& entry) {
    return Cell(
        GetHotkeyDisplayText(entry.GetKey(), entry.GetShift(), entry.GetCtrl(), entry.GetAlt(), EHotkeyKind::Press));
}

}  // namespace

CKvString ActionsMarkdown(const CKvActionSet& actions, const CKvHotkeyMap& hotkeys) {
    std::string text =
        "# Actions and hotkeys\n\n"
        "Every command of the program is an action, run by its name from a hotkey, a menu, a panel, a remote "
        "peer or an `exec:` link. Its Needs column names the part of the program whose handler runs it.\n"
        "This file is generated from the program's table of actions; the tests check that it is up to date.\n\n"
        "In and out points: an action's frame is the first frame to play (`In_Outs.SetInPoint`, "
        "`In_Outs.ToggleInPoint`) or the last frame to play (`In_Outs.SetOutPoint`, `In_Outs.ToggleOutPoint`); the "
        "out point kept in the composition is the frame after that last one, so `In_Outs.GotoOutPoint` shows the "
        "last frame again. Setting a point where it already is keeps it; toggling it there clears it.\n\n"
        "## Actions\n\n"
        "| Action | Title | Help | Hotkeys | Needs |\n|---|---|---|---|---|\n";
    for (const auto& action : actions.GetActions()) {
        const CKvString name = action->GetQualifiedName();
        std::string keys;
        for (const auto& entry : hotkeys.GetEntries()) {
            if (!entry->GetText().EqualsNoCase(name.GetText())) continue;
            if (!keys.empty()) keys += ", ";
            keys += Chord(*entry);
            if (entry->GetKind() != EHotkeyKind::Press) keys += std::string(" (") + KindName(entry->GetKind()) + ")";
        }
        text += "| `" + Cell(name) + "` | " + Cell(action->GetTitle()) + " | " + Cell(action->GetHelpText()) + " | " +
                keys + " | " + ActionNeedName(action->GetEntry().need) + " |\n";
    }
    text +=
        "\n## Hotkeys\n\nIn the order they are bound; a chord may fire one action on the press and others on "
        "a hold and on the release after it.\n\n| Chord | Kind | Action |\n|---|---|---|\n";
    for (const auto& entry : hotkeys.GetEntries()) {
        text += "| " + Chord(*entry) + " | " + KindName(entry->GetKind()) + " | `" + Cell(entry->GetText()) + "` |\n";
    }
    return CKvString(text.c_str(), static_cast<int>(text.size()));
}
