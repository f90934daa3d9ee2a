#pragma once

#include <string>
#include <vector>

#include "support/ui/PixelHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

/// A panel that records the widget events it receives, in order.
struct EventLog : CKvWindow {
    explicit EventLog(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 0, 400, 200}, {.visible = true, .noSurface = true}, CKvString("panel")) {}
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() == EEventType::Mouse || event.GetType() == EEventType::Key) return false;
        events.push_back(Describe(event));
        return true;
    }
    /// "type:detail", filled in by the tests' own describer.
    static std::string Describe(const CKvEvent& event);
    std::vector<std::string> events;
};
