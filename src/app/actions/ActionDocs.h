#pragma once

#include "core/String.h"

class CKvActionSet;
class CKvHotkeyMap;

/// The user's list of the actions and the hotkeys bound to them, as Markdown: every action with its title,
/// help text, hotkeys and what it needs, then every binding with its chord and kind.
[[nodiscard]] CKvString ActionsMarkdown(const CKvActionSet& actions, const CKvHotkeyMap& hotkeys);
