#include "panels/browsers/aux/MemoryStatusWindow.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/MemoryManager.h"
#include "media/cache/FrameCache.h"
#include "raster/Font.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// A shade lighter than the panels, with an edge: the window floats over the picture and the panels.
constexpr std::uint32_t kPanelColour = 0xFF3A3A3Au;
constexpr std::int32_t kLine = 21;

}  // namespace

CKvString GroupDigits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    return CKvString(grouped.c_str());
}

std::array<std::uint64_t, 6> HeapFigures(const CKvMemoryManager& memory, std::uint64_t workingSet) {
    const std::uint64_t limit = memory.GetLimit();
    // A limit set below what the process holds outside the pool leaves nothing, never a wrapped-round figure.
    return {limit,
            limit - std::min(limit, memory.GetPeakUnmanaged()),
            workingSet,
            workingSet - std::min(workingSet, memory.GetCached()),
            memory.GetPooled(),
            memory.GetEstimatedOverhead()};
}

CKvMemoryStatusWindow::CKvMemoryStatusWindow(CKvWindowContainer* parent, const CKvPoint& corner,
                                             CKvDisplayBlitter& blitter)
    : CKvWindow(parent, {corner.x, corner.y, corner.x + kWidth, corner.y + kHeight}, {.visible = false},
                CKvString("MemoryStatus")),
      CKvDisplayListener(blitter) {
    SetBackground(kPanelColour);
    SetMovable(true);
    SetCloseButtonVisible(true, false);
}

void CKvMemoryStatusWindow::OnViewsDrawn() {
    if (IsShown()) Invalidate();
}

void CKvMemoryStatusWindow::DrawFigure(CKvPaintScope& scope, const char* label, std::uint64_t value, std::int32_t& y) {
    CKvFont& font = WidgetText::Font();
    scope.DrawText(Tr(label).GetText(), {24, y}, font, WidgetText::kSize, kWhite);
    const CKvString number = GroupDigits(value);
    const std::int32_t width = font.MeasureText(number.GetText(), WidgetText::kSize).width;
    scope.DrawText(number.GetText(), {384 - width, y}, font, WidgetText::kSize, kWhite);
    y += kLine;
}

void CKvMemoryStatusWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    DialogBox::PaintPanel(scope, *this);
    CKvFont& font = WidgetText::Font();
    const std::array<std::uint64_t, 6> figures =
        HeapFigures(CKvMemoryManager::Instance(), CKvMemoryManager::GetWorkingSetSize());
    static constexpr const char* kHeapLabels[] = {
        "$$$/MemoryStatusWindow/Labels/TotalLimit=Total allocation limit",
        "$$$/MemoryStatusWindow/Labels/LargeBlock=Large block allocation limit",
        "$$$/MemoryStatusWindow/Labels/MemoryAllocated=Memory allocated from system",
        "$$$/MemoryStatusWindow/Labels/AllUsedBlocks=Memory in all used blocks",
        "$$$/MemoryStatusWindow/Labels/LargeUsedBlocks=Memory in used large blocks",
        "$$$/MemoryStatusWindow/Labels/EstimatedOverhead=Estimated overhead"};
    scope.DrawText(Tr("$$$/MemoryStatusWindow/Labels/Heap=Heap").GetText(), {16, 16}, font, WidgetText::kSize, kWhite);
    std::int32_t y = 37;
    for (std::size_t i = 0; i < figures.size(); ++i) DrawFigure(scope, kHeapLabels[i], figures[i], y);
    CKvFrameCache* cache = CKvFrameCache::Instance();
    if (!cache) return;
    scope.DrawText(Tr("$$$/MemoryStatusWindow/Labels/Cache=Cache").GetText(), {16, y + kLine}, font, WidgetText::kSize,
                   kWhite);
    y += 2 * kLine;
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/UsedMemory=Memory used by cache", cache->GetUsage(), y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/FramesInCache=Frames in cache", cache->GetFrameCount(), y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/PemdimgFrames=Pending (predicted) frames",
               cache->GetPendingCount(), y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/LockedFrames=Locked frames", cache->GetLockCount(), y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/AverageFrameSize=Average frame size", cache->AverageFrameBytes(),
               y);
}
