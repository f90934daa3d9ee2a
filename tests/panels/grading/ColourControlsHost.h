#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Snapshot.h"
#include "support/ui/PixelHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

/// The panel under the colour controls: a surface of its own in the panel grey, recording the controls' reports
/// as "<type>:<kind>" (the events of other types as "<type>").
struct ControlPanel : CKvWindow {
    explicit ControlPanel(CKvWindowContainer* parent, const CKvRect& rect = {0, 0, 800, 600})
        : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString("panel")) {
        SetBackground(0xFF1E1E1Eu);
    }
    bool OnEvent(CKvEvent& event) override;
    /// The reports since the last call.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

/// Renders the windows and writes `name`.png of `area` when $TINTARA_UI_SHOTS names a folder.
inline void Snap(CKvWindow& top, const std::string& name, const CKvRect& area) {
    top.Render(true);
    std::vector<const CKvWindow*> windows;
    CollectShownWindows(top, windows);
    EXPECT_TRUE(SaveSnapshot(name, area, windows));
}

/// A mouse event with modifiers, to the capture or by position.
inline std::unique_ptr<CKvMouseEvent> MouseAt(PixelHost& host, EMouseKind kind, int x, int y, bool shift = false,
                                              bool control = false) {
    auto event = std::make_unique<CKvMouseEvent>(host.GetCapture(), kind, x, y);
    event->shift = shift;
    event->control = control;
    return event;
}
