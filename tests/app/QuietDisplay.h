#pragma once

#include "playback/display/DisplayBlitter.h"

/// A display that draws nothing; with a `size` its window has that size.
class QuietDisplay final : public CKvDisplayBlitter {
public:
    CKvSize size{};

    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }

protected:
    void UpdateClientSizes() override {
        if (size.width > 0) SetClientSizes(size, {}, false);
    }
    void DrawView(std::uint32_t) override {}
    void DrawSplitViews() override {}
    void Present() override {}
};
