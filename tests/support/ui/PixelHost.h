#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "raster/UIResources.h"
#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"
#include "ui/paint/SoftwarePainter.h"

/// The staged UI bundle: the widgets' frames, icons and fonts. The UI preferences take their fonts from the bundle
/// that is current when they are first used, so the widget tests load it before any test runs.
inline bool LoadStagedBundle() {
    return LoadUIResources(CKvString((std::string(TINTARA_STAGE_DIR) + "/resources/Resources.kvf").c_str()));
}

/// Loads the bundle before the first test of every program that paints pixels, whatever test uses the UI first.
struct StagedBundle : ::testing::Environment {
    void SetUp() override { EXPECT_TRUE(LoadStagedBundle()); }
};
[[maybe_unused]] inline const auto* const kStagedBundle = ::testing::AddGlobalTestEnvironment(new StagedBundle);

/// A test host whose windows paint real pixels through the software painter, with the staged UI bundle loaded.
class PixelHost : public TestHost {
public:
    PixelHost() { bundleLoaded = LoadStagedBundle(); }

    std::unique_ptr<CKvPainterSurface> CreatePainterSurface(const CKvRect& viewRect, bool visible) override {
        return std::make_unique<CKvSoftwarePainter>(viewRect, visible);
    }

    void Mouse(EMouseKind kind, int x, int y, CKvEventTarget* target = nullptr) {
        Deliver(std::make_unique<CKvMouseEvent>(target ? target : GetCapture(), kind, x, y));
    }

    /// The stored (premultiplied) pixel of a window's surface after it was painted.
    static std::uint32_t PixelOf(const CKvWindow& window, int x, int y) {
        std::uint32_t colour = 0;
        EXPECT_TRUE(window.GetSurface()->GetPixel({x, y}, colour)) << x << "," << y;
        return colour;
    }

    bool bundleLoaded = false;
};
