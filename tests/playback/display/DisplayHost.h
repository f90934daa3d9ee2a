#pragma once

#include <memory>

#include "playback/display/DisplayBlitter.h"
#include "support/ui/TestHost.h"

/// The toolkit's host whose surfaces come from the display.
class DisplayHost final : public TestHost {
public:
    explicit DisplayHost(CKvDisplayBlitter& blitter) : m_blitter(blitter) {}
    std::unique_ptr<CKvPainterSurface> CreatePainterSurface(const CKvRect& viewRect, bool visible) override {
        return m_blitter.CreatePainter(viewRect, visible);
    }

private:
    CKvDisplayBlitter& m_blitter;
};
