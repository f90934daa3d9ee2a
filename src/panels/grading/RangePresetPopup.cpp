#include "panels/grading/RangePresetPopup.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kBackground = 0xFF1E1E1Eu;
constexpr std::uint32_t kSelection = 0xFFC8C8C8u;
constexpr std::uint32_t kFrame = 0xFF646464u;

}  // namespace

std::int32_t CKvRangePresetPopup::HeightFor(const CKvColourRangePresetList& presets) {
    return 45 + kRowHeight * std::min<std::int32_t>(static_cast<std::int32_t>(presets.GetEntries().size()), kPageRows);
}

CKvRangePresetPopup::CKvRangePresetPopup(CKvWindowContainer* parent, const CKvRect& rect,
                                         const CKvColourRangePresetList& presets, CKvEventTarget* owner,
                                         const char* setText, const char* addText)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()), m_presets(presets), m_owner(owner) {
    AddTypeId<CKvRangePresetPopup>();
    SetOverlay(true);
    SetBackground(kBackground);
    const std::int32_t w = rect.Width(), h = rect.Height();
    CKvWindowContainer* children = &GetChildren();
    if (presets.GetEntries().size() > static_cast<std::size_t>(kPageRows)) {
        m_scrollBar = new CKvScrollBar(children, {w - 23, 8, w - 8, 178}, true, this);
        m_scrollBar->SetOverlay(true);
        m_scrollBar->SetRange(presets.GetEntries().size(), kPageRows);
        m_scrollBar->SetVisible(true);  // a new bar starts hidden
    }
    CKvDictionary& dictionary = CKvDictionary::Instance();
    const std::int32_t middle = 8 + (w - 16) / 2;
    m_set = new CKvButton(children, {8, h - 29, middle, h - 8},
                          {.text = dictionary.Translate(CKvString(setText)), .commandTarget = this});
    m_add = new CKvButton(children, {middle, h - 29, w - 8, h - 8},
                          {.text = dictionary.Translate(CKvString(addText)), .commandTarget = this});
}

CKvRangePresetPopup::~CKvRangePresetPopup() = default;

std::int32_t CKvRangePresetPopup::FirstRow() const {
    return m_scrollBar ? static_cast<std::int32_t>(m_scrollBar->GetPosition()) : 0;
}

std::int32_t CKvRangePresetPopup::RowsRight() const {
    return m_scrollBar ? m_scrollBar->GetRect().left : Width() - 8;
}

void CKvRangePresetPopup::OnScrollBarChanged(CKvWindow* scrollBar) {
    (void)scrollBar;
    Invalidate();
}

void CKvRangePresetPopup::Apply(const CKvColourRangePreset& preset, bool replace) {
    BeginApply();
    if (replace) ResetRange();
    Include((preset.first[0] + preset.second[0]) / 2, (preset.first[1] + preset.second[1]) / 2,
            (preset.first[2] + preset.second[2]) / 2);
    Include(preset.first[0], preset.first[1], preset.first[2]);
    Include(preset.second[0], preset.second[1], preset.second[2]);
    EndApply();
}

void CKvRangePresetPopup::Close() {
    CKvWindow::ReleaseCapture();
    SetVisible(false);
    GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(m_owner, this, CKvString("DeleteMe")));
}

void CKvRangePresetPopup::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible && IsVisible()) Close();  // its own flag is still set only when an ancestor hid it
}

bool CKvRangePresetPopup::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        CKvPoint local{mouse.x, mouse.y};
        MapPointToLocal(local);
        const bool inside = local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
        if (mouse.kind == EMouseKind::LeftPress) {
            if (!inside) {
                Close();
                return true;
            }
            if (local.y - 8 > 0) {
                const std::int32_t row = (local.y - 8) / kRowHeight + FirstRow();
                if (row < static_cast<std::int32_t>(m_presets.GetEntries().size()) && row != m_selected) {
                    m_selected = row;
                    Invalidate();
                }
            }
            return true;
        }
        if (mouse.kind == EMouseKind::Wheel) {
            if (m_scrollBar) {
                if (mouse.wheelDelta > 0) {
                    m_scrollBar->StepForward(1, true);
                } else {
                    m_scrollBar->StepBack(1, true);
                }
            }
            return true;
        }
        return false;
    }
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        if (button.source != m_set && button.source != m_add) return false;
        const auto& entries = m_presets.GetEntries();
        if (m_selected >= 0 && m_selected < static_cast<std::int32_t>(entries.size()))
            Apply(entries[static_cast<std::size_t>(m_selected)], button.source == m_set);
        Close();
        return true;
    }
    return false;
}

void CKvRangePresetPopup::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kBackground);
    const auto& entries = m_presets.GetEntries();
    const std::int32_t first = FirstRow();
    const std::int32_t count = static_cast<std::int32_t>(entries.size());
    const std::int32_t last = m_scrollBar ? std::min(count, first + kPageRows) : count;
    const std::int32_t right = RowsRight();
    for (std::int32_t row = first; row < last; ++row) {
        const std::int32_t top = 8 + kRowHeight * (row - first);
        const CKvRect rowRect{8, top, right, top + kRowHeight};
        const bool selected = row == m_selected;
        if (selected) scope.FillRect(rowRect, kSelection, false);
        const CKvColourRangePreset& preset = entries[static_cast<std::size_t>(row)];
        const CKvRect text{rowRect.left + 2, rowRect.top + 2, rowRect.right - 19, rowRect.bottom - 2};
        scope.DrawTextClipped(preset.name.GetText(), {text.left, (text.top + text.bottom) / 2}, text,
                              WidgetText::Font(), WidgetText::kSize, selected ? 0xFF000000u : 0xFFFFFFFFu, 0, 2,
                              nullptr);
        scope.FillRect({rowRect.right - 15, rowRect.top + 2, rowRect.right - 2, rowRect.bottom - 2},
                       preset.SwatchColour(), false);
    }
    scope.DrawRect({0, 0, paintRect.right, paintRect.bottom}, kFrame);
}
