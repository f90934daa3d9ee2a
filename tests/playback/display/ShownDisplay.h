#pragma once

// A display whose window keeps what it shows apart from what is drawn, as a screen does, for the tests that show the
// same steps by whole swaps (partial window updates off) and by the parts that changed.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "DisplayHost.h"
#include "PbufferWindow.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/OpenGLBlitter.h"

struct ShownDisplay {
    /// `partial` holds for this display's life; the setting is on again after it.
    ShownDisplay(std::int32_t width, std::int32_t height, bool partial, std::uint32_t backColour,
                 double refreshRate = 60.0)
        : partialUpdates(SetPartialUpdates(partial)), window(width, height, refreshRate) {
        if (!window.GetFailure().empty()) return;
        window.KeepShownFrame();
        usable = blitter.Initialize(&window);
        blitter.SetBackColour(backColour);
        blitter.SetRootContainer(host.root.get());
    }
    ~ShownDisplay() { (void)SetPartialUpdates(true); }
    ShownDisplay(const ShownDisplay&) = delete;
    ShownDisplay& operator=(const ShownDisplay&) = delete;

    /// What the window shows after the first frame, drawn whole, and after each step presented.
    std::vector<std::vector<std::uint32_t>> Show(std::span<const std::function<void()>> steps) {
        host.root->RenderChildren(true);
        (void)blitter.Update(true);
        std::vector<std::vector<std::uint32_t>> shown{window.GetShown()};
        for (const auto& step : steps) {
            step();
            host.root->RenderChildren(false);
            (void)blitter.Update(false);
            shown.push_back(window.GetShown());
        }
        return shown;
    }

    static bool SetPartialUpdates(bool partial) {
        CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.PartialWindowUpdates", partial);
        return partial;
    }

    const bool partialUpdates;
    CPbufferWindow window;
    CKvOpenGLBlitter blitter{0};
    DisplayHost host{blitter};
    bool usable = false;
};
