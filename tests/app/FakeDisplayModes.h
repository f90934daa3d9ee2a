#pragma once

#include <vector>

#include "app/VideoModeList.h"

/// A display with the modes given, running in `current`; it switches only when told it may.
struct FakeModes final : IKvDisplayModes {
    bool GetMode(std::uint32_t index, SKvVideoMode& mode) const override {
        if (index >= modes.size()) return false;
        mode = modes[index];
        return true;
    }
    bool GetCurrent(SKvVideoMode& mode) const override {
        mode = current;
        return true;
    }
    bool Change(const SKvVideoMode& mode) override {
        if (!canSwitch) return false;
        ++changes;
        current = mode;
        return true;
    }
    bool Restore() override {
        ++restores;
        return true;
    }
    std::vector<SKvVideoMode> modes{
        {1024, 768, 32, 60}, {1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1280, 1024, 32, 85}};
    SKvVideoMode current{1920, 1080, 32, 60};
    bool canSwitch = true;
    int changes = 0;
    int restores = 0;
};
