#pragma once

#include <functional>
#include <memory>

#include "ui/menus/Action.h"

/// The host's "Application.Quit", outside the catalogue: its title and help are plain texts, shown as they stand
/// (no dictionary translates them). Running it calls `quit`.
[[nodiscard]] std::unique_ptr<CKvAction> KvMakeQuitAction(std::function<void()> quit);
