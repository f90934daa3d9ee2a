#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/Window.h"

/// The number in decimal with its digits in groups of three from the right, joined by blanks ("12 345 678").
[[nodiscard]] CKvString GroupDigits(std::uint64_t value);

class CKvMemoryManager;

/// The heap's figures in the order the window shows them: the allocation limit, what of it is left for large
/// blocks (0 once the memory outside the pool has passed it), the working set, the memory in used blocks, in
/// pooled large blocks, and the estimated overhead.
[[nodiscard]] std::array<std::uint64_t, 6> HeapFigures(const CKvMemoryManager& memory, std::uint64_t workingSet);

/// A diagnostic window, 400 × 320, with the memory manager's figures and the frame cache's, refreshed with every
/// frame the display shows while the window is up. Main thread only.
class CKvMemoryStatusWindow final : public CKvWindow, public CKvDisplayListener {
public:
    static constexpr std::int32_t kWidth = 400;
    static constexpr std::int32_t kHeight = 320;

    /// Hidden, at the rect's top-left corner.
    CKvMemoryStatusWindow(CKvWindowContainer* parent, const CKvPoint& corner, CKvDisplayBlitter& blitter);

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnViewsDrawn() override;

private:
    void DrawFigure(CKvPaintScope& scope, const char* label, std::uint64_t value, std::int32_t& y);
};
