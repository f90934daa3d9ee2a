#include "panels/render/MetadataWindow.h"

#include <algorithm>
#include <string>

#include "composition/Composition.h"
#include "composition/ScreenLayout.h"
#include "core/Dictionary.h"
#include "core/MetadataTemplate.h"
#include "core/settings/SettingsSection.h"
#include "formats/MetadataTokens.h"
#include "imaging/FrameBuffer.h"
#include "panels/browsers/desktop/FileFilterControl.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MetadataTokenSelector.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kRowPitch = 26;       // from one grid line of rows to the next
constexpr std::int32_t kValueColumn = 200;   // what a column gives the value beside its key
constexpr std::int32_t kButtonWidth = 20;    // + and -
constexpr std::int32_t kLayoutsWidth = 295;  // the saved-layouts control
const CKvRect kUndockedDefault{0, 0, 600, 100};
constexpr std::uint32_t kDockedHeightDefault = 100;

bool IsEnter(const CKvMouseEvent& mouse) {
    return mouse.Is(EMouseKind::Enter) || mouse.Is(EMouseKind::EnterAncestor);
}
bool IsLeave(const CKvMouseEvent& mouse) {
    return mouse.Is(EMouseKind::Leave) || mouse.Is(EMouseKind::LeaveAncestor);
}

}  // namespace

CKvMetadataRow::CKvMetadataRow(CKvWindowContainer* parent, CKvMetadataWindow& owner, IKvSettings* recents)
    : CKvWindow(parent, {0, 0, 400, kHeight}, {}, CKvString("MetadataRow")), m_owner(owner) {
    SetBackground(0);  // the window's own colour shows through
    CKvWindowContainer* children = &GetChildren();
    // The key shows on a button; the picker's list opens under it on a click.
    m_keyButton = new CKvButton(children, {0, 0, m_keyWidth, kHeight},
                                {.text = Tr("$$$/MetaDataWindow/Buttons/ChooseKey=Choose a key"),
                                 .name = CKvString("Key"),
                                 .commandTarget = this});
    m_picker = new CKvMetadataTokenSelector(children, {0, 0, m_keyWidth, kHeight}, false, this, recents,
                                            EPopupAnchor::Invisible);
    m_value = new CKvEditBox(children, {m_keyWidth, 0, 400, kHeight},
                             {.readOnly = true, .name = CKvString("Value"), .style = 2, .listener = this});
    m_plus = new CKvButton(children, {0, 0, kButtonWidth, kHeight},
                           {.visible = false,
                            .text = Tr("$$$/MetaDataWindow/Buttons/Add=+"),
                            .name = CKvString("Add"),
                            .commandTarget = this});
    m_minus = new CKvButton(children, {0, 0, kButtonWidth, kHeight},
                            {.visible = false,
                             .text = Tr("$$$/MetaDataWindow/Buttons/Remove=-"),
                             .name = CKvString("Remove"),
                             .commandTarget = this});
    // Every token of the table, under the path of submenus before its last point.
    CKvFont& font = WidgetText::Font();
    for (const auto& token : MetadataTokenTable()) {
        if (!token || token->IsEmpty()) {
            m_picker->AddSeparator(CKvString());
            continue;
        }
        const std::string text = token->Str();
        const std::size_t dot = text.rfind('.');
        if (dot == std::string::npos)
            m_picker->AddMenuEntry(*token, CKvString());
        else
            m_picker->AddMenuEntry(CKvString(text.substr(dot + 1).c_str()), CKvString(text.substr(0, dot).c_str()));
        m_keyWidth = std::max(m_keyWidth, font.MeasureText(token->GetText(), WidgetText::kSize).width + 30);
    }
    OnSizeChanged(Height());
}

CKvMetadataRow::~CKvMetadataRow() = default;

void CKvMetadataRow::SetKey(const CKvString& key) {
    m_key = key;
    m_picker->SetFromToken(key);
    m_keyButton->SetText(key.IsEmpty() ? Tr("$$$/MetaDataWindow/Buttons/ChooseKey=Choose a key") : key);
    if (key.IsEmpty()) m_value->SetText(CKvString(), false);
}

void CKvMetadataRow::ShowValue(const CKvString& value) {
    if (m_value->GetText() != value) m_value->SetText(value, false);
}

void CKvMetadataRow::SetRowHovered(bool hovered) {
    if (m_hovered == hovered) return;
    m_hovered = hovered;
    OnSizeChanged(Height());
}

void CKvMetadataRow::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    const std::int32_t w = Width();
    const std::int32_t key = std::min(m_keyWidth, std::max(0, w - 2 * kButtonWidth));
    m_keyButton->SetGeometry({0, 0, key, kHeight}, true);
    if (!m_picker->IsOpen()) m_picker->SetGeometry({0, 0, key, kHeight}, true);
    if (m_hovered) {
        m_value->SetGeometry({key, 0, std::max(key + 1, w - 2 * kButtonWidth), kHeight}, true);
        m_plus->SetGeometry({w - 2 * kButtonWidth, 0, w - kButtonWidth, kHeight}, true);
        m_minus->SetGeometry({w - kButtonWidth, 0, w, kHeight}, true);
    } else {
        m_value->SetGeometry({key, 0, std::max(key + 1, w), kHeight}, true);
    }
    m_plus->SetVisible(m_hovered);
    m_minus->SetVisible(m_hovered);
}

bool CKvMetadataRow::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Mouse: {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            if (IsEnter(mouse)) SetRowHovered(true);
            if (IsLeave(mouse)) SetRowHovered(false);
            break;
        }
        case EEventType::Button: {
            const auto& click = static_cast<const CKvButtonEvent&>(event);
            if (click.kind != EButtonEventKind::Click) return true;
            // Either call may delete this row: nothing of it is touched afterwards.
            if (click.source == m_keyButton) {
                m_picker->SetGeometry(m_keyButton->GetRect(), true);
                m_picker->SetVisible(true);
                if (!m_picker->OpenMenu(CKvString())) m_picker->SetVisible(false);
            } else if (click.source == m_plus) {
                m_owner.InsertRowAfter(this);
            } else if (click.source == m_minus) {
                m_owner.RemoveRow(this);
            }
            return true;
        }
        case EEventType::MenuSelect: {
            const auto& chosen = static_cast<const CKvMenuSelectEvent&>(event);
            if (chosen.menu != m_picker) break;
            if (chosen.kind != EMenuSelectKind::Opened) m_picker->SetVisible(false);
            if (chosen.kind == EMenuSelectKind::ItemChosen && !m_picker->GetText().IsEmpty()) {
                SetKey(m_picker->GetText());
                m_owner.UpdateCurrentLayout();
                m_owner.OnFrameShown();
            }
            return true;
        }
        case EEventType::ValueChanged:
            return true;
        default:
            break;
    }
    return CKvWindow::OnEvent(event);
}

CKvMetadataWindow::CKvMetadataWindow(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine,
                                     CKvDisplayBlitter& display, IKvSettings& settings)
    : CKvWindow(parent, rect, {.visible = false}, CKvString("MetaDataWindow")),
      CKvDisplayListener(display),
      m_engine(engine),
      m_settings(std::make_unique<CKvSettingsSection>(settings, CKvString("MetaDataDisplay"))),
      m_recents(std::make_unique<CKvSettingsSection>(settings, CKvString("RecentlyUsed"))) {
    SetBackground(0xFF3A3A3Au);  // a shade lighter than the panels it floats over
    SetMovable(true);
    SetResizable(true);
    SetCloseButtonVisible(true, false);
    CKvWindowContainer* children = &GetChildren();
    m_dockButton = new CKvButton(
        children, {0, 0, 15, 15},
        {.visible = false, .iconName = CKvString("ArrowDown"), .name = CKvString("Dock"), .commandTarget = this});
    m_title = new CKvLabel(children, {10, 10}, 0, 3, true, Tr("$$$/MetaDataWindow/Labels/Frame=Frame Metadata"));
    m_layoutsLabel = new CKvLabel(children, {10, 10}, 0, 3, false, Tr("$$$/MetaDataWindow/Labels/Saved=Saved Layouts"));
    m_docked = m_settings->GetBool(CKvString("Docked"), false);
    m_layouts =
        std::make_unique<CKvFileFilterControl>(children, CKvPoint{10, 10}, kLayoutsWidth, m_settings.get(), this, true);
    m_layouts->SetVisible(false);
    AppendRow(CKvString());
    SetGeometry(m_settings->GetRect(CKvString("UndockedSize"), kUndockedDefault), true);
    ApplyDockState();
    OnSizeChanged(Height());
}

CKvMetadataWindow::~CKvMetadataWindow() {
    m_settings->Set(CKvString("Docked"), m_docked);
    if (m_docked)
        m_settings->Set(CKvString("DockedHeight"), static_cast<std::uint32_t>(std::max(0, Height())));
    else
        m_settings->Set(CKvString("UndockedSize"), GetRect());
    m_layouts.reset();  // writes the saved layouts into the section
    m_rows.clear();
}

void CKvMetadataWindow::AppendRow(const CKvString& key) {
    auto row = std::make_unique<CKvMetadataRow>(&GetChildren(), *this, m_recents.get());
    row->SetKey(key);
    m_rows.push_back(std::move(row));
}

void CKvMetadataWindow::SetDocked(bool docked) {
    if (docked == m_docked) return;
    m_docked = docked;
    ApplyDockState();
    OnSizeChanged(Height());
}

void CKvMetadataWindow::ApplyDockState() {
    CKvRect rect = GetRect();
    if (m_docked) {
        m_dockButton->SetIcon(CKvString("ArrowUp"));
        m_settings->Set(CKvString("UndockedSize"), rect);
        const auto height = static_cast<std::int32_t>(
            std::min<std::uint32_t>(m_settings->GetUInt(CKvString("DockedHeight"), kDockedHeightDefault), 4096));
        rect.bottom = rect.top + height;
        SetGeometry(rect, true);
        SetResizableEdges(false, true, false, false);
        SetDockSide(EDockSide::Bottom);
    } else {
        m_dockButton->SetIcon(CKvString("ArrowDown"));
        m_settings->Set(CKvString("DockedHeight"), static_cast<std::uint32_t>(std::max(0, rect.Height())));
        SetDockSide(EDockSide::Floating);
        SetResizableEdges(true, true, true, true);
        SetGeometry(m_settings->GetRect(CKvString("UndockedSize"), kUndockedDefault), true);
    }
}

void CKvMetadataWindow::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (m_rows.empty()) return;  // still being made
    const std::int32_t w = Width();
    m_dockButton->SetGeometry({w - 54, 5, w - 39, 20}, true);
    const std::int32_t k = m_rows.front()->GetKeyWidth() + kValueColumn;
    std::int32_t columns = k > 0 && w - 20 > k ? (w - 20) / k : 1;
    columns = std::max(1, std::min<std::int32_t>(columns, static_cast<std::int32_t>(m_rows.size())));
    // Ten pixels before, between and after the columns, so that the last one stays inside the window.
    const std::int32_t width = std::max(1, (w - 10 * (columns + 1)) / columns);
    std::int32_t bottom = 25;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto column = static_cast<std::int32_t>(i % static_cast<std::size_t>(columns));
        const auto line = static_cast<std::int32_t>(i / static_cast<std::size_t>(columns));
        const std::int32_t left = 10 + column * (width + 10);
        const std::int32_t top = 25 + line * kRowPitch;
        m_rows[i]->SetGeometry({left, top, left + width, top + CKvMetadataRow::kHeight}, true);
        bottom = top + CKvMetadataRow::kHeight;
    }
    m_layoutsLabel->AlignToRect({10, bottom + 15, 10 + kLayoutsWidth, bottom + 26});
    m_layouts->SetGeometry({10, bottom + 30, 10 + kLayoutsWidth, bottom + 51}, true);
    // The window's height follows its rows: a docked window keeps its bottom edge, a floating one its top.
    const std::int32_t height = bottom + 51 + 10;
    if (height == Height()) return;
    CKvRect rect = GetRect();
    if (m_docked)
        rect.top = rect.bottom - height;
    else
        rect.bottom = rect.top + height;
    SetGeometry(rect, true);
}

void CKvMetadataWindow::InsertRowAfter(const CKvMetadataRow* row) {
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& each) { return each.get() == row; });
    if (at == m_rows.end()) return;
    m_rows.insert(at + 1, std::make_unique<CKvMetadataRow>(&GetChildren(), *this, m_recents.get()));
    UpdateCurrentLayout();
    OnSizeChanged(Height());
}

void CKvMetadataWindow::RemoveRow(const CKvMetadataRow* row) {
    if (m_rows.size() < 2) return;
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& each) { return each.get() == row; });
    if (at == m_rows.end()) return;
    // The row may be the one whose button is being handled: the queue deletes it once that is done.
    std::unique_ptr<CKvMetadataRow> gone = std::move(*at);
    m_rows.erase(at);
    gone->SetVisible(false);
    if (CKvEventQueue* queue = gone->GetQueue()) queue->DeleteLater(gone.release());
    UpdateCurrentLayout();
    OnSizeChanged(Height());
}

CKvString CKvMetadataWindow::BuildLayout() const {
    CKvString layout;
    for (const auto& row : m_rows) layout += "{" + row->GetKey() + "}";
    return layout;
}

void CKvMetadataWindow::UpdateCurrentLayout() {
    const CKvString layout = BuildLayout();
    if (layout == m_layout) return;
    m_layout = layout;
    m_layouts->SetCurrentFilter(layout);
}

bool CKvMetadataWindow::LoadLayout(const CKvString& layout) {
    if (layout.IsEmpty()) return false;
    m_rows.clear();
    const std::string text = layout.Str();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('}', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty() && piece.front() == '{') piece.erase(0, 1);
        AppendRow(CKvString(piece.c_str()));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (m_rows.empty()) AppendRow(CKvString());  // the window always keeps one row
    return true;
}

void CKvMetadataWindow::OnLayoutChosen() {
    const CKvString chosen = m_layouts->GetCurrentFilter();
    if (chosen.IsEmpty()) return;
    if (LoadLayout(chosen))
        m_layout = chosen;
    else
        (void)LoadLayout(m_layout);
    OnSizeChanged(Height());
    OnFrameShown();  // the new rows show the values of the picture on screen, also while it stands still
}

void CKvMetadataWindow::SetVisible(bool visible) {
    CKvWindow::SetVisible(visible);
    if (visible) OnFrameShown();  // the picture may stand still: show its values now
}

void CKvMetadataWindow::ShowHoverControls(bool shown) {
    m_dockButton->SetVisible(shown);
    m_layouts->SetVisible(shown);
    m_layoutsLabel->SetVisible(shown);
}

void CKvMetadataWindow::OnFrameShown() {
    if (!IsShown() || m_engine == nullptr) return;
    const CKvComposition* composition = m_engine->GetComposition();
    const CKvScreenLayout* layout = GetBlitter().GetScreenLayout();
    if (composition == nullptr || layout == nullptr) return;
    const std::int32_t cell = layout->FindCell(composition->IndexOfPlayhead(composition->GetCurrentPlayhead()));
    if (cell < 0 || static_cast<std::uint32_t>(cell) >= GetBlitter().GetViewCount()) return;
    const CKvFrameBuffer* image = GetBlitter().GetView(static_cast<std::uint32_t>(cell)).image;
    if (image == nullptr || GetBlitter().IsPlaceholder(image)) return;
    const double rate = m_engine->GetBaseFrameRate();
    for (const auto& row : m_rows) {
        if (row->GetKey().IsEmpty()) continue;
        CKvString value = "{" + row->GetKey() + "}";
        ExpandMetadataTemplate(nullptr, value, image->GetMetadata(), rate);
        row->ShowValue(value);
    }
}

bool CKvMetadataWindow::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& click = static_cast<const CKvButtonEvent&>(event);
            if (click.source != m_dockButton) break;
            if (click.kind == EButtonEventKind::Click) SetDocked(!m_docked);
            return true;
        }
        case EEventType::Mouse: {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            if (IsEnter(mouse)) ShowHoverControls(true);
            if (IsLeave(mouse)) ShowHoverControls(false);
            break;
        }
        case EEventType::FileFilter:
            if (static_cast<const CKvFileFilterEvent&>(event).source == m_layouts.get()) {
                OnLayoutChosen();
                return true;
            }
            break;
        default:
            break;
    }
    return CKvWindow::OnEvent(event);
}
