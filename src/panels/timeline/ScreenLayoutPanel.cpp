#include "panels/timeline/ScreenLayoutPanel.h"

#include <algorithm>

#include "composition/ScreenLayout.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kPitchX = 50;
constexpr std::int32_t kPitchY = 31;
constexpr float kTextSize = 10.0f;

// The panel's colours by role.
constexpr std::uint32_t kBackground = 0xFF1C1C1Cu;
constexpr std::uint32_t kLabel = 0xFFC8C8C8u;
constexpr std::uint32_t kBox = 0xFF3C3C3Cu;
constexpr std::uint32_t kHighlight = 0xFFF8981Du;
constexpr std::uint32_t kText = 0xFFFFFFFFu;
constexpr std::uint32_t kHighlightedText = 0xFF000000u;

constexpr const char* kHyphen = "$$$/ScreenLayout/Dropdownlists/Cell/HyphenMark=-";

}  // namespace

CKvChannelDragObject::CKvChannelDragObject(const CKvScreenLayoutPanel& panel, const CKvString& label, std::int32_t cell)
    : m_panel(panel), m_image(CKvRasterImage::Create(40, 20, 4, true)), m_cell(cell) {
    AddTypeId<CKvChannelDragObject>();
    if (!m_image) return;
    m_image->Fill(0x4B4B4B4Bu);
    m_image->DrawTextClipped(label.GetText(), {30, 10}, m_image->Bounds(), WidgetText::Font(), 14.0f, 0xFFFFFFFFu, 2, 2,
                             nullptr);
    m_image->DrawRect(m_image->Bounds(), 0xFFFFFFFFu);
}

CKvChannelDragObject::~CKvChannelDragObject() = default;

CKvScreenLayoutPanel::CKvScreenLayoutPanel(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine)
    : CKvWindow(parent, rect, {.visible = true}, CKvString("ScreenLayout")), m_engine(engine) {
    SetBackground(kBackground);
    CKvWindowContainer* children = &GetChildren();
    constexpr std::array<const char*, 2> numbers{"$$$/ScreenLayout/Buttons/SwitchButton1=1",
                                                 "$$$/ScreenLayout/Buttons/SwitchButton2=2"};
    for (std::size_t i = 0; i < m_configurations.size(); ++i) {
        CKvButtonOptions options;
        options.text = Tr(numbers[i]);
        options.toggle = true;
        options.commandTarget = this;
        m_configurations[i] = new CKvButton(children, {0, 0, 19, 15}, options);
    }
    for (CKvDropDown*& list : m_cellLists) {
        list = new CKvDropDown(children, {0, 0, 40, 21}, false, false, CKvString("Cell"), 1, this);
        list->AddItem(Tr(kHyphen));
    }
    m_split = new CKvDropDown(children, {0, 0, 90, 21}, false, false, CKvString("Split"), 1, this);
    for (const char* item :
         {"$$$/ScreenLayout/Dropdownlists/Split/SplitOff=Off", "$$$/ScreenLayout/Dropdownlists/Split/Split=Split",
          "$$$/ScreenLayout/Dropdownlists/Split/SplitBlend=Blend"})
        m_split->AddItem(Tr(item));
    m_auto = new CKvCheckButton(children, {}, true, Tr("$$$/ScreenLayout/Checkboxes/Layout=Automatic layout"), true, 0,
                                CKvString("AutoLayout"), this);
    m_auto->SetToolTip(Tr("$$$/ScreenLayout/Checkboxes/Layout/Tooltip=Automatically arrange screen layout"));
    m_vertical = new CKvCheckButton(children, {}, true, Tr("$$$/ScreenLayout/Checkboxes/Vertical=Prefer vertical"),
                                    false, 0, CKvString("Vertical"), this);
    m_vertical->SetToolTip(
        Tr("$$$/ScreenLayout/Checkboxes/Vertical/Tooltip=Prefer vertical arrangement for screen layout"));
    m_match = new CKvCheckButton(children, {}, true, Tr("$$$/ScreenLayout/Checkboxes/MatchSize=Match channel sizes"),
                                 false, 0, CKvString("MatchSize"), this);
    m_match->SetToolTip(
        Tr("$$$/ScreenLayout/Checkboxes/MatchSize/Tooltip=Automatically match the size of the channels"));
    m_zoom = new CKvDropDown(children, {0, 0, 110, 21}, true, true, CKvString("Zoom"), 1, this);
    for (const char* item :
         {"$$$/ScreenLayout/Dropdownlists/Zoom/Off=Off", "$$$/ScreenLayout/Dropdownlists/Zoom/KeepWidth=Keep width",
          "$$$/ScreenLayout/Dropdownlists/Zoom/KeepHeight=Keep height"})
        m_zoom->AddItem(Tr(item));
    m_zoom->SetToolTip(
        Tr("$$$/ScreenLayout/Dropdownlists/Zoom/Tooltip=Enable this if your timeline contains footage with varying "
           "sizes\n(Forces 'Match channel sizes' when enabled)"));
    OnSizeChanged(Height());
    UpdateLayout();
}

CKvScreenLayoutPanel::~CKvScreenLayoutPanel() {
    // A drag of one of our cells still under way ends here, before its payload goes.
    if (CKvEventQueue* queue = GetQueue(); queue != nullptr && m_drag && queue->GetDragPayload() == m_drag.get())
        queue->CancelDrag();
}

CKvScreenLayout* CKvScreenLayoutPanel::Layout() const {
    return m_engine != nullptr ? &m_engine->GetScreenLayout() : nullptr;
}

bool CKvScreenLayoutPanel::IsStereoLayout() const {
    return m_engine != nullptr && m_engine->IsSideBySideOn();
}

void CKvScreenLayoutPanel::Apply() {
    // The layout's setters tell nobody: the player passes the change to the display, which redraws. It does not
    // tell the layout the playheads again, which would fill the cell just emptied with one that no cell shows.
    if (m_engine != nullptr) m_engine->ShowScreenLayout();
    UpdateLayout();
    Invalidate();
}

CKvRect CKvScreenLayoutPanel::GetCellRect(std::int32_t cell) const {
    return cell >= 0 && cell < 9 ? m_cells[std::size_t(cell)] : CKvRect{};
}

std::int32_t CKvScreenLayoutPanel::CellAt(const CKvPoint& point) const {
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const CKvRect& r = m_cells[i];
        if (r.left < r.right && point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t CKvScreenLayoutPanel::ControlsLeft() const {
    return std::max(kGridWidth, Width() - 170);
}

void CKvScreenLayoutPanel::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const std::int32_t w = Width();
    const std::int32_t x = ControlsLeft();
    m_configurations[0]->SetGeometry({w - 44, 5, w - 25, 20}, true);
    m_configurations[1]->SetGeometry({w - 25, 5, w - 6, 20}, true);
    // The switches and the zoom stand in a column right of the cells, so that the panel fits the page's group.
    m_auto->SetGeometry({x, 30, w - 8, 48}, true);
    m_vertical->SetGeometry({x, 50, w - 8, 68}, true);
    m_match->SetGeometry({x, 70, w - 8, 88}, true);
    m_zoom->SetGeometry({w - 100, 98, w - 6, 119}, true);
    UpdateLayout();
}

void CKvScreenLayoutPanel::FillCellList(CKvDropDown& list, const CKvScreenLayout& layout) const {
    // A layout not yet told of the playheads still names those its cells show.
    std::int32_t count = layout.GetPlayheadCount();
    for (std::int32_t cell = 0; cell < CKvScreenLayout::kCellCount; ++cell)
        if (!layout.HasStill()) count = std::max(count, layout.GetCellPlayhead(cell) + 1);
    const std::int32_t wanted = count + 1 + (layout.HasStill() ? 1 : 0);
    if (list.GetCount() == wanted) return;
    while (list.GetCount() > 0) list.RemoveItem(list.GetCount() - 1);
    list.AddItem(Tr(kHyphen));
    for (std::int32_t i = 1; i <= count; ++i) list.AddItem(CKvString::FromInt64(i));
    if (layout.HasStill()) list.AddItem(Tr("$$$/ScreenLayout/Dropdownlists/Cell/SMark=S"));
    list.SetCurrentIndex(-1, false);
}

void CKvScreenLayoutPanel::UpdateLayout() {
    m_cells.fill(CKvRect{});
    const CKvScreenLayout* layout = Layout();
    // The cells and the count strips keep the places of a grid area kGridWidth x kGridHeight at the left.
    const std::int32_t w = kGridWidth;
    const std::int32_t h = kGridHeight;
    const bool stereo = IsStereoLayout();
    for (CKvWindow* window :
         std::initializer_list<CKvWindow*>{m_auto, m_configurations[0], m_configurations[1], m_match})
        window->SetVisible(!stereo);
    if (m_engine != nullptr) {
        const bool second = m_engine->GetLayoutConfiguration() != 0;
        m_configurations[1]->SetChecked(second, false);
        m_configurations[0]->SetChecked(!second, false);
    }
    m_columnStrip = {(w - 150) / 2 + 8, h - 122, (w - 150) / 2 + 8 + 150, h - 108};
    m_rowStrip = {m_columnStrip.left - 20, 24, m_columnStrip.left - 6, h - 126};
    if (layout == nullptr) {
        m_split->SetVisible(false);
        return;
    }
    const std::int32_t columns = layout->GetHCells();
    const std::int32_t rows = layout->GetVCells();
    const std::int32_t left = (w - columns * kPitchX) / 2 + 9;
    const std::int32_t top = (h - rows * kPitchY - 102) / 2 + 1;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            const std::int32_t cell = row * columns + column;
            const CKvRect r{left + column * kPitchX, top + row * kPitchY, left + column * kPitchX + kCellWidth,
                            top + row * kPitchY + kCellHeight};
            m_cells[std::size_t(cell)] = r;
            CKvDropDown& list = *m_cellLists[std::size_t(cell)];
            list.SetGeometry({r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, true);
            FillCellList(list, *layout);
            list.SetCurrentIndex(layout->GetCellPlayhead(cell) + 1, false);
        }
    }
    for (std::size_t i = std::size_t(columns * rows); i < m_cellLists.size(); ++i) m_cellLists[i]->SetVisible(false);
    m_auto->SetChecked(layout->IsAuto(), false);
    m_vertical->SetChecked(layout->IsVertical(), false);
    const bool pair = (columns == 2 && rows == 1) || (columns == 1 && rows == 2);
    m_split->SetVisible(pair && !stereo);
    if (pair) {
        if (columns == 2) {
            const std::int32_t centre = (m_columnStrip.left + m_columnStrip.right) / 2;
            m_split->SetGeometry({centre - 45, m_columnStrip.top - 12 - 21, centre + 45, m_columnStrip.top - 12}, true);
        } else {
            const std::int32_t x = (m_columnStrip.left + m_columnStrip.right) / 2 + 27;
            const std::int32_t y = (m_rowStrip.top + m_rowStrip.bottom) / 2;
            m_split->SetGeometry({x, y - 10, x + 90, y + 11}, true);
        }
        const bool both = layout->GetCellPlayhead(0) >= 0 && layout->GetCellPlayhead(1) >= 0;
        m_split->SetEnabled(both);
        m_split->SetCurrentIndex(both ? static_cast<std::int32_t>(layout->GetSplit()) : 0, false);
    }
    m_zoom->SetCurrentIndex(layout->GetDynamicZoom(), false);
    m_match->SetEnabled(layout->GetDynamicZoom() == 0);
    m_match->SetChecked(layout->GetDynamicZoom() != 0 || layout->GetMatchChannels(), false);
}

void CKvScreenLayoutPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    UpdateLayout();
    scope.Clear(kBackground);
    CKvFont& font = WidgetText::Font();
    const CKvRect first = m_configurations[0]->GetRect();
    const std::int32_t buttonMiddle = (first.top + first.bottom) / 2;
    scope.DrawTextClipped(Tr("$$$/ScreenLayout/Labels/ScreenLayout=Screen Layout").GetText(),
                          {first.left - 6, buttonMiddle}, {0, 0, first.left - 6, first.bottom + 4}, font, kTextSize,
                          kLabel, 1, 2, nullptr);
    const CKvRect zoom = m_zoom->GetRect();
    scope.DrawTextClipped(Tr("$$$/ScreenLayout/Labels/AutoZoom=Auto zoom").GetText(),
                          {ControlsLeft(), (zoom.top + zoom.bottom) / 2},
                          {ControlsLeft(), zoom.top, zoom.left, zoom.bottom}, font, kTextSize, kLabel, 0, 2, nullptr);
    const CKvScreenLayout* layout = Layout();
    if (layout == nullptr) return;
    const bool stereo = IsStereoLayout();
    const CKvString eyes = Tr("$$$/ScreenLayout/Labels/LeftRightMarks=LR");
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const CKvRect& r = m_cells[i];
        if (r.left >= r.right) continue;
        scope.FillRect(r, kBox, false);
        const CKvDropDown& list = *m_cellLists[i];
        if (list.IsVisible()) continue;
        CKvString label = list.GetItem(list.GetCurrentIndex()).text;
        if (stereo && i < std::size_t(eyes.GetLength())) label += CKvString(std::string(1, eyes.GetText()[i]).c_str());
        scope.DrawTextClipped(label.GetText(), {r.left + 8, (r.top + r.bottom) / 2}, r, font, kTextSize, kText, 0, 2,
                              nullptr);
    }
    if (stereo) {
        scope.DrawTextClipped(Tr("$$$/ScreenLayout/Labels/Stereo=(stereo)").GetText(), {first.left, buttonMiddle},
                              {first.left, 0, Width(), first.bottom + 4}, font, kTextSize, kLabel, 0, 2, nullptr);
        return;
    }
    scope.FillRect(m_columnStrip, kBox, false);
    scope.FillRect(m_rowStrip, kBox, false);
    for (std::int32_t n = 1; n <= 3; ++n) {
        const CKvRect row{m_rowStrip.left + 1, m_rowStrip.bottom - 30 - kPitchY * (n - 1), m_rowStrip.right - 1,
                          m_rowStrip.bottom - 1 - kPitchY * (n - 1)};
        const CKvRect column{m_columnStrip.left + 1 + kPitchX * (n - 1), m_columnStrip.top + 1,
                             m_columnStrip.left + 49 + kPitchX * (n - 1), m_columnStrip.bottom - 1};
        const CKvString number = CKvString::FromInt64(n);
        for (const auto& [box, current] :
             {std::pair{row, n == layout->GetVCells()}, std::pair{column, n == layout->GetHCells()}}) {
            if (current) scope.FillRect(box, kHighlight, false);
            scope.DrawTextClipped(number.GetText(), {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, box, font,
                                  kTextSize, current ? kHighlightedText : kText, 2, 2, nullptr);
        }
    }
}

bool CKvScreenLayoutPanel::OnEvent(CKvEvent& event) {
    CKvScreenLayout* layout = Layout();
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event)) {
        if (layout == nullptr) return true;
        if (check->source == m_auto)
            layout->SetAuto(check->checked);
        else if (check->source == m_vertical)
            layout->SetVertical(check->checked);
        else if (check->source == m_match)
            layout->SetMatchChannels(check->checked);
        else
            return false;
        Apply();
        return true;
    }
    if (const auto* drop = dynamic_cast<const CKvDropDownEvent*>(&event)) {
        if (layout == nullptr) return true;
        if (drop->source == m_split) {
            layout->SetSplit(static_cast<CKvScreenLayout::ESplit>(std::clamp(drop->index, 0, 2)));
            Apply();
            return true;
        }
        if (drop->source == m_zoom) {
            layout->SetDynamicZoom(std::clamp(drop->index, 0, 2));
            Apply();
            return true;
        }
        for (std::size_t i = 0; i < m_cellLists.size(); ++i) {
            if (drop->source != m_cellLists[i]) continue;
            if (drop->kind == EDropDownEventKind::ListOpened) return true;
            m_cellLists[i]->SetVisible(false);
            if (drop->kind == EDropDownEventKind::SelectionChanged)
                layout->SetCellPlayhead(static_cast<std::int32_t>(i), drop->index - 1);
            Apply();
            return true;
        }
        return false;
    }
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        for (CKvButton* configuration : m_configurations) {
            if (button->source != configuration) continue;
            if (configuration->IsChecked()) {
                GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Split.CycleConfigurations")),
                                        0.0);
            } else {
                configuration->SetChecked(true, false);
            }
            return true;
        }
        return false;
    }
    if (event.GetType() == EEventType::Mouse) return OnMouse(static_cast<const CKvMouseEvent&>(event));
    return CKvWindow::OnEvent(event);
}

bool CKvScreenLayoutPanel::OnMouse(const CKvMouseEvent& mouse) {
    if (IsStereoLayout()) return true;
    CKvScreenLayout* layout = Layout();
    if (layout == nullptr) return false;
    CKvPoint point{mouse.x, mouse.y};
    MapPointToLocal(point);
    const auto inside = [&point](const CKvRect& r) {
        return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    };
    switch (mouse.kind) {
        case EMouseKind::LeftPress: {
            if (inside(m_columnStrip)) {
                layout->SetHCells((point.x - m_columnStrip.left) / kPitchX + 1);
                Apply();
                return true;
            }
            if (inside(m_rowStrip)) {
                layout->SetVCells((m_rowStrip.bottom - point.y) / kPitchY + 1);
                Apply();
                return true;
            }
            const std::int32_t cell = CellAt(point);
            if (cell < 0) return false;
            m_pressedCell = cell;
            const CKvRect& r = m_cells[std::size_t(cell)];
            m_grabOffset = {r.left - point.x + 5, r.top - point.y + 5};
            SetCapture(true);
            return true;
        }
        case EMouseKind::LeftRelease: {
            if (m_pressedCell < 0) return false;
            ReleaseCapture();
            CKvDropDown& list = *m_cellLists[std::size_t(m_pressedCell)];
            m_pressedCell = -1;
            list.SetVisible(true);
            list.PlacePopupList();
            return true;
        }
        case EMouseKind::Move: {
            if (m_pressedCell < 0) return false;
            ReleaseCapture();
            const std::int32_t cell = m_pressedCell;
            m_pressedCell = -1;
            CKvEventQueue* queue = GetQueue();
            if (queue == nullptr) return true;
            const CKvDropDown& list = *m_cellLists[std::size_t(cell)];
            if (m_drag && queue->GetDragPayload() == m_drag.get()) queue->CancelDrag();
            m_drag = std::make_unique<CKvChannelDragObject>(*this, list.GetItem(list.GetCurrentIndex()).text, cell);
            queue->SetDragPayload(m_drag.get(), m_grabOffset);
            queue->SetDragFlag(false);
            return true;
        }
        default:
            return false;
    }
}

CKvString CKvScreenLayoutPanel::GetToolTip(const CKvPoint& point) const {
    CKvPoint local = point;
    MapPointToLocal(local);
    if (CellAt(local) < 0) return {};
    return Tr("$$$/ScreenLayout/Tooltips/Click=Click to choose a different play head\nDrag & drop to swap channels");
}

std::int32_t CKvScreenLayoutPanel::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                             std::uint32_t modifiers) {
    (void)dragOffset;
    (void)modifiers;
    if (payload == nullptr || !payload->IsKindOf<CKvChannelDragObject>()) return EDropKind::None;
    CKvPoint local = point;
    MapPointToLocal(local);
    return CellAt(local) >= 0 ? EDropKind::Accept : EDropKind::Refuse;
}

bool CKvScreenLayoutPanel::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                std::uint32_t modifiers) {
    (void)dragOffset;
    (void)modifiers;
    CKvScreenLayout* layout = Layout();
    if (layout == nullptr || payload == nullptr || !payload->IsKindOf<CKvChannelDragObject>()) return false;
    CKvPoint local = point;
    MapPointToLocal(local);
    const std::int32_t target = CellAt(local);
    if (target < 0) return false;
    const std::int32_t source = static_cast<const CKvChannelDragObject*>(payload)->GetCell();
    const std::int32_t shown = layout->GetCellPlayhead(target);
    layout->SetCellPlayhead(target, layout->GetCellPlayhead(source));
    layout->SetCellPlayhead(source, shown);
    Apply();
    return true;
}
