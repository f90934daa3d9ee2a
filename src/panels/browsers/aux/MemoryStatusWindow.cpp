#include "panels/browsers/aux/MemoryStatusWindow.h"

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
    const CKvMemoryManager& memory = CKvMemoryManager::Instance();
    const std::uint64_t limit = memory.GetLimit();
    const std::uint64_t workingSet = CKvMemoryManager::GetWorkingSetSize();
    scope.DrawText(Tr("$$$/MemoryStatusWindow/Labels/Heap=Heap").GetText(), {16, 16}, font, WidgetText::kSize, kWhite);
    std::int32_t y = 37;
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/TotalLimit=Total allocation limit", limit, y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/LargeBlock=Large block allocation limit",
               limit - memory.GetPeakUnmanaged(), y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/MemoryAllocated=Memory allocated from system", workingSet, y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/AllUsedBlocks=Memory in all used blocks",
               workingSet - std::min(workingSet, memory.GetCached()), y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/LargeUsedBlocks=Memory in used large blocks", memory.GetPooled(),
               y);
    DrawFigure(scope, "$$$/MemoryStatusWindow/Labels/EstimatedOverhead=Estimated overhead",
               memory.GetEstimatedOverhead(), y);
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
