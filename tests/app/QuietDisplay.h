#pragma once

#include "playback/display/DisplayBlitter.h"

/// A display that draws nothing.
class QuietDisplay final : public CKvDisplayBlitter {
public:
    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }

protected:
    void UpdateClientSizes() override {}
    void DrawView(std::uint32_t) override {}
    void DrawSplitViews() override {}
    void Present() override {}
};
