#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/String.h"
#include "support/ui/PixelHost.h"
#include "ui/core/Window.h"
#include "ui/dialogs/DialogButtons.h"

/// A window that keeps what the browsers post to it: dialog results and path changes.
struct Listener : CKvWindow {
    explicit Listener(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 0, 10, 10}, {.visible = true, .noSurface = true}, CKvString("listener")) {}
    bool OnEvent(CKvEvent& event) override;
    std::vector<std::int32_t> codes;   // of dialog results
    std::vector<std::string> texts;    // their texts
    std::vector<std::string> seconds;  // and their second texts
    std::vector<std::string> paths;    // of path changes, "!" after a refresh
};

/// Dispatches the host's queue until `done` or thirty seconds have passed; the workers run meanwhile, as slowly as a
/// loaded machine under a sanitizer lets them.
inline bool DispatchUntil(PixelHost& host, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        host.Dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Makes the folders (each "a/b/" relative to the root) and returns the root with its trailing '/'.
std::string MakeFolders(const TempFolder& folder, const std::vector<std::string>& relative);
