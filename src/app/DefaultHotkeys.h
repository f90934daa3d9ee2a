#pragma once

class CKvHotkeyMap;

/// Binds the program's 151 default hotkeys, in the order of its table; a later binding of a chord and kind
/// replaces an earlier one.
void BindDefaultHotkeys(CKvHotkeyMap& map);
