#include "ui/widgets/QualityPanel.h"

#include <algorithm>
#include <cstdlib>

#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr const char* kItemSelected = "ItemSelected";

}  // namespace

CKvQualityCell::CKvQualityCell(CKvWindowContainer* parent, const CKvRect& rect, std::int32_t row, std::int32_t column,
                               CKvDynamicQualityPanel* panel)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()),
      m_row(row),
      m_column(column),
      m_panel(panel) {}

bool CKvQualityCell::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    const bool entered = mouse.kind == EMouseKind::Enter || mouse.kind == EMouseKind::EnterAncestor;
    const bool left = mouse.kind == EMouseKind::Leave || mouse.kind == EMouseKind::LeaveAncestor;
    if ((entered || left) && m_hovered != entered) {
        m_hovered = entered;
        Invalidate();
    }
    if (mouse.kind == EMouseKind::LeftRelease && !m_selected)
        GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(m_panel, this, CKvString(kItemSelected)));
    return true;
}

void CKvQualityCell::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(m_hovered ? 0xFF9B9B9Bu : 0xFF424242u);
    scope.DrawRect(paintRect, m_selected ? 0xFF0000FFu : 0xFF424242u);
    // Coarser resolutions show a smaller square.
    static constexpr CKvPoint kInsets[] = {{2, 2}, {4, 3}, {6, 4}, {8, 5}};
    const CKvPoint inset = kInsets[m_column & 3];
    scope.DrawRect(
        {paintRect.left + inset.x, paintRect.top + inset.y, paintRect.right - inset.x, paintRect.bottom - inset.y},
        0xFF636363u);
}

CKvDynamicQualityPanel::CKvDynamicQualityPanel(CKvWindowContainer* parent, const CKvRect& rect, bool visible,
                                               CKvEventTarget* target, const CKvString& name)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = false}, name),
      m_target(target ? target : (parent ? parent->GetOwner() : nullptr)) {
    InheritBackground();
    for (std::int32_t row = 0; row < 2; ++row) {
        for (std::int32_t column = 0; column < 4; ++column) {
            const std::int32_t left = 100 + 40 * column;
            const std::int32_t top = 30 + 20 * row;
            m_cells.push_back(new CKvQualityCell(&GetChildren(), {left, top, left + 30, top + 15}, row, column, this));
        }
    }
    Select(0, 0);
    Select(1, 0);
}

bool CKvDynamicQualityPanel::Select(std::int32_t row, std::int32_t column) {
    if (m_cells.empty() || m_current[row] == column) return false;
    for (CKvQualityCell* cell : m_cells) {
        if (cell->GetRow() == row && cell->GetColumn() == m_current[row]) {
            cell->SetSelected(false);
            cell->Invalidate();
        }
        if (cell->GetRow() == row && cell->GetColumn() == column) {
            cell->SetSelected(true);
            cell->Invalidate();
        }
    }
    m_current[0] = m_current[1] = -1;
    for (const CKvQualityCell* cell : m_cells)
        if (cell->IsSelected()) m_current[cell->GetRow()] = cell->GetColumn();
    return true;
}

void CKvDynamicQualityPanel::SetResolution(std::int32_t row, std::int32_t column, bool notify) {
    bool playing = false;
    bool paused = false;
    if (row == 0) {
        playing = Select(0, column);
        if (column < m_current[1]) paused = Select(1, column);
    } else if (row == 1) {
        paused = Select(1, column);
        if (m_current[0] < column) playing = Select(0, column);
    }
    if (notify) GetQueue()->PostEvent(std::make_unique<CKvDynamicQualityEvent>(m_target, this, playing, paused));
}

CKvString CKvDynamicQualityPanel::GetKey(std::int32_t row) const {
    CKvString key = GetName();
    key.Replace(CKvString("%STATE%"), CKvString(row == 0 ? "Playing" : "Paused"));
    return key;
}

CKvDynamicQualityPanel* CKvDynamicQualityPanel::CreateForPage(CKvWindowContainer* page, const CKvString& keyPattern,
                                                              const IKvSettings& settings) {
    CKvString name = keyPattern;
    if (name.EndsWith(CKvString(",reload"), false)) name = name.Left(name.GetLength() - 7);
    auto* panel = new CKvDynamicQualityPanel(page, {0, 0, 260, 75}, true, nullptr, name);
    const auto step = [](std::int32_t stored) {
        return static_cast<std::int32_t>(std::min<long long>(std::llabs(stored), 3));
    };
    panel->SetResolution(0, step(settings.GetInt(panel->GetKey(0), 2)), false);
    panel->SetResolution(1, step(settings.GetInt(panel->GetKey(1), 1)), false);
    return panel;
}

bool CKvDynamicQualityPanel::StoreChangedSteps(const CKvDynamicQualityEvent& event, IKvSettings& settings) {
    if (const CKvDynamicQualityPanel* panel = event.sender) {
        if (event.playingChanged) settings.Set(panel->GetKey(0), static_cast<std::uint32_t>(panel->GetPlayingColumn()));
        if (event.pausedChanged) settings.Set(panel->GetKey(1), static_cast<std::uint32_t>(panel->GetPausedColumn()));
    }
    return true;
}

bool CKvDynamicQualityPanel::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Message) return false;
    auto& message = static_cast<CKvMessageEvent&>(event);
    if (!message.IsNamed(kItemSelected) || !message.GetData()) return false;
    const auto* cell = static_cast<const CKvQualityCell*>(message.GetData());
    SetResolution(cell->GetRow(), cell->GetColumn(), true);
    return true;
}

void CKvDynamicQualityPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    static const struct {
        const char* text;
        CKvPoint at;
        std::int32_t horizontal;
    } kLabels[] = {
        {"$$$/Settings/DynamicQuality/Resolution/Labels/Playing=Playing", {95, 30}, 1},
        {"$$$/Settings/DynamicQuality/Resolution/Labels/Paused=Paused", {95, 50}, 1},
        {"$$$/Settings/DynamicQuality/Resolution/Labels/OneToOne=1:1", {115, 10}, 2},
        {"$$$/Settings/DynamicQuality/Resolution/Labels/OneToTwo=1:2", {165, 10}, 1},
        {"$$$/Settings/DynamicQuality/Resolution/Labels/OneToFour=1:4", {205, 10}, 1},
        {"$$$/Settings/DynamicQuality/Resolution/Labels/OneToEight=1:8", {245, 10}, 1},
    };
    CKvDictionary& dictionary = CKvDictionary::Instance();
    for (const auto& label : kLabels) {
        const CKvString text = dictionary.Translate(CKvString(label.text));
        scope.DrawTextClipped(text.GetText(), label.at, paintRect, WidgetText::Font(), WidgetText::kSize,
                              WidgetText::kColour, label.horizontal, 3, nullptr);
    }
}
