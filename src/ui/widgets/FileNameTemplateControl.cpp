#include "ui/widgets/FileNameTemplateControl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/Dictionary.h"
#include "core/MetadataTemplate.h"
#include "core/settings/SettingsInterface.h"
#include "formats/MetadataTokens.h"
#include "output/MoviePath.h"
#include "output/SequenceOutput.h"
#include "raster/Font.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/menus/PopupMenu.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/MetadataTokenSelector.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr float kTextSize = 10.0f;
constexpr std::int32_t kButtonWidth = 20;
// Colours are 0xAABBGGRR.
constexpr std::uint32_t kTokenColour = 0xFF6496FFu;    // orange
constexpr std::uint32_t kLiteralColour = 0xFFFFFFFFu;  // white
constexpr std::uint32_t kPreviewColour = 0xFF5A5A5Au;
constexpr std::uint32_t kCurrentHistoryColour = 0xFFFFFF00u;  // cyan

constexpr const char* kHistoryKey = "OutputFileName.History";
constexpr const char* kSelectedKey = "OutputFileName.HistorySelectedItem";

using EKind = CKvTemplateSegment::EKind;

}  // namespace

std::vector<CKvTemplateSegment> ParseFileNameTemplate(const CKvString& text) {
    std::vector<CKvTemplateSegment> segments;
    const std::string all = text.Str();
    std::size_t start = 0;
    for (;;) {
        const std::size_t close = all.find('}', start);
        const std::string piece = all.substr(start, close == std::string::npos ? std::string::npos : close - start);
        const std::size_t open = piece.find('{');
        segments.push_back({CKvString(piece.substr(0, open).c_str()), EKind::Literal, {}});
        if (open == std::string::npos) break;
        segments.push_back({CKvString(piece.substr(open + 1).c_str()), EKind::Token, {}});
        if (close == std::string::npos) break;
        start = all.find_first_not_of('}', close);
        if (start == std::string::npos) break;
    }
    if (segments.back().kind == EKind::Token) segments.push_back({CKvString(), EKind::Literal, {}});
    return segments;
}

CKvString JoinFileNameTemplate(const std::vector<CKvTemplateSegment>& segments) {
    std::string text;
    for (const CKvTemplateSegment& segment : segments) {
        if (segment.kind == EKind::Literal)
            text += segment.text.Str();
        else if (!segment.text.IsEmpty())
            text += "{" + segment.text.Str() + "}";
    }
    return CKvString(text.c_str());
}

namespace {

// Sees each token of the preview as the outputs do: a per-frame token takes the frame number's place.
class CKvPreviewFilter final : public IKvTemplateValueFilter {
public:
    void FilterValue(const CKvString& name, CKvString& value) override {
        if (IsSourceFrameToken(name.GetText())) appendNumber = false;
        value.ReplaceChar(':', '-');
        CKvSequenceOutput::CleanTokenValue(value);
    }
    bool appendNumber = true;
};

[[nodiscard]] std::string Padded(std::int32_t number, std::int32_t digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", std::clamp(digits, 1, 12), number);
    return text;
}

}  // namespace

CKvString FormatFileNamePreview(const CKvString& nameTemplate, const CKvMetadata& metadata, double frameRate,
                                std::int32_t frameNumber, const SKvFileNamePreviewOutput& output) {
    if (nameTemplate.IsEmpty()) return CKvString();
    CKvString expanded = nameTemplate;
    CKvPreviewFilter filter;
    ExpandMetadataTemplate(&filter, expanded, metadata, frameRate);
    std::string name = expanded.Str();
    if (name.empty()) return CKvString();
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return !end.empty() && text.size() >= end.size() &&
               CKvString(text.substr(text.size() - end.size()).c_str()).EqualsNoCase(end.c_str());
    };
    const std::string extension = output.extension.Str();
    if (endsWith(name, extension)) name.erase(name.size() - extension.size());
    if (output.sequence) {
        const std::size_t hash = name.find('#');
        const std::size_t percent = name.find('%');
        if (hash != std::string::npos) {
            const std::size_t end = name.find_first_not_of('#', hash);
            const auto run = static_cast<std::int32_t>((end == std::string::npos ? name.size() : end) - hash);
            name.replace(hash, static_cast<std::size_t>(run), Padded(frameNumber, run));
        } else if (percent != std::string::npos && name.find('%', percent + 1) == std::string::npos) {
            // One printf directive of digits and d, i or u takes the number.
            std::size_t at = percent + 1;
            while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
            if (at < name.size() && std::strchr("diu", name[at]) != nullptr) {
                const std::string width = name.substr(percent + 1, at - percent - 1);
                const bool zeros = !width.empty() && width.front() == '0';
                char text[32];
                std::snprintf(text, sizeof text, zeros ? "%0*d" : "%*d", width.empty() ? 0 : std::stoi(width),
                              frameNumber);
                name.replace(percent, at - percent + 1, text);
            } else if (filter.appendNumber) {
                name += Padded(frameNumber, output.framePadding);
            }
        } else if (filter.appendNumber) {
            name += Padded(frameNumber, output.framePadding);
        }
    } else {
        for (std::size_t at = name.find(".."); at != std::string::npos; at = name.find("..")) name.erase(at, 1);
        // The movie's own name: it takes no frame number.
        return CKvString(("(" + WithoutFrameNumberRuns(CKvString((name + extension).c_str())).Str() + ")").c_str());
    }
    return CKvString(("(" + name + extension + ")").c_str());
}

CKvFileNameTemplateControl::CKvFileNameTemplateControl(CKvWindowContainer* parent, const CKvRect& rect,
                                                       std::int32_t minimumSegmentWidth, IKvSettings* settings,
                                                       IKvSettings* recents, CKvEventTarget* listener)
    : CKvWindow(parent, rect, {}, CKvString("FileName")),
      m_settings(settings),
      m_listener(listener),
      m_minimumWidth(minimumSegmentWidth),
      m_history(true, kHistoryCapacity) {
    SetBackground(0xFF1C1C1Cu);
    CKvWindowContainer* children = &GetChildren();
    m_historyButton = std::make_unique<CKvButton>(
        children, CKvRect{2, 0, 2 + kButtonWidth, kHeight},
        CKvButtonOptions{.iconName = CKvString("ArrowDown"), .name = CKvString("History"), .commandTarget = this});
    m_editor = std::make_unique<CKvEditBox>(
        children, CKvRect{0, 0, m_minimumWidth, kHeight},
        CKvEditBoxOptions{.visible = false, .name = CKvString("FileNameText"), .notifyMode = 1, .listener = this});
    m_editor->SetGrowWithText(true);
    m_add =
        std::make_unique<CKvButton>(children, CKvRect{0, 0, kButtonWidth, kHeight},
                                    CKvButtonOptions{.visible = false,
                                                     .text = Tr("$$$/MetadataFilenameControl/Buttons/AddMetadata=M"),
                                                     .name = CKvString("AddToken"),
                                                     .commandTarget = this});
    m_delete = std::make_unique<CKvButton>(children, CKvRect{0, 0, kButtonWidth, kHeight},
                                           CKvButtonOptions{.visible = false,
                                                            .iconName = CKvString("TimelineDelete"),
                                                            .name = CKvString("DeleteToken"),
                                                            .commandTarget = this});
    m_selector = std::make_unique<CKvMetadataTokenSelector>(children, CKvRect{0, 0, m_minimumWidth, kHeight}, false,
                                                            this, recents);
    m_selector->SetVisible(false);
    m_historyMenu = std::make_unique<CKvPopupMenu>(children, false, this);
    m_historyMenu->SetName(CKvString("History"));
    LoadHistory();
    OfferEditorIfAlone();
}

// A row of a single literal (or none yet) always shows its editor, with the hint when it is empty.
void CKvFileNameTemplateControl::OfferEditorIfAlone() {
    if (m_segments.empty()) {
        m_segments.push_back({});
        m_current = 0;
        Relayout();
    }
    if (m_segments.size() == 1 && !m_editor->IsVisible()) {
        m_current = 0;
        EditTextSegment();
    }
}

CKvFileNameTemplateControl::~CKvFileNameTemplateControl() {
    SaveHistory();
}

void CKvFileNameTemplateControl::FillTokenMenu(const std::vector<CKvString>& tokens) {
    if (tokens.empty()) return;
    const CKvString common = Tr("$$$/MetadataFilenameControl/DropdownCategories/Common=Common");
    for (const auto& token : CommonTokenList())
        if (token) m_selector->AddMenuEntry(*token, common);
    for (const CKvString& token : tokens) {
        if (token.IsEmpty()) {
            m_selector->AddSeparator(CKvString());
            continue;
        }
        const std::string text = token.Str();
        const std::size_t dot = text.rfind('.');
        if (dot == std::string::npos)
            m_selector->AddMenuEntry(token, CKvString());
        else
            m_selector->AddMenuEntry(CKvString(text.substr(dot + 1).c_str()), CKvString(text.substr(0, dot).c_str()));
    }
}

void CKvFileNameTemplateControl::LoadHistory() {
    if (!m_settings) return;
    const CKvString selected = m_settings->GetString(CKvString(kSelectedKey), CKvString());
    std::int32_t current = -1;
    for (std::int32_t i = 0; i < kHistoryCapacity; ++i) {
        const CKvString entry = m_settings->GetString(CKvString(kHistoryKey) + CKvString::FromInt(i), CKvString());
        if (entry.IsEmpty()) continue;
        m_history.Add(entry);
        if (entry.EqualsNoCase(selected.GetText())) current = m_history.GetCurrentIndex();
    }
    if (current >= 0) (void)m_history.SetCurrentIndex(current);
    SetTemplate(selected);
}

void CKvFileNameTemplateControl::SaveHistory() {
    if (!m_settings) return;
    std::int32_t index = 0;
    for (const CKvString& entry : m_history.GetEntries())
        m_settings->Set(CKvString(kHistoryKey) + CKvString::FromInt(index++), entry);
    if (!m_history.IsEmpty()) m_settings->Set(CKvString(kSelectedKey), m_history.GetCurrent());
}

void CKvFileNameTemplateControl::SetTemplate(const CKvString& text) {
    if (text.IsEmpty()) return;
    m_editor->SetVisible(false);
    m_add->SetVisible(false);
    m_selector->SetVisible(false);
    m_delete->SetVisible(false);
    m_segments = ParseFileNameTemplate(text);
    m_current = 0;
    Relayout();
    RebuildTemplate();
    OfferEditorIfAlone();
}

void CKvFileNameTemplateControl::SetPreview(const CKvString& text) {
    if (text.Str() == m_preview.Str()) return;
    m_preview = text;
    Invalidate();
}

std::int32_t CKvFileNameTemplateControl::TextWidth(const CKvString& text) const {
    if (text.IsEmpty()) return 0;
    return WidgetText::Font().MeasureText(text.GetText(), kTextSize).width;
}

bool CKvFileNameTemplateControl::IsEditing() const {
    return m_editor->IsVisible() || m_selector->IsVisible();
}

bool CKvFileNameTemplateControl::EditorHasFocus() const {
    const CKvEventTarget* focus = GetQueue() ? GetQueue()->GetFocus() : nullptr;
    return focus != nullptr && (focus == m_editor.get() || focus == m_selector.get());
}

// Places every segment after its predecessor: a segment under an editor takes the editor's width and its
// button's, every other one its text's width plus 2, and an empty literal after a last token stands 20 right of it.
void CKvFileNameTemplateControl::Relayout() {
    std::int32_t x = SegmentsLeft();
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        CKvTemplateSegment& segment = m_segments[i];
        const bool current = static_cast<std::int32_t>(i) == m_current;
        std::int32_t width = TextWidth(segment.text) + 2;
        if (current && segment.kind == EKind::Literal && m_editor->IsVisible()) {
            const std::int32_t left = i == 0 ? x - 5 : x;
            const std::int32_t editorWidth =
                i == 0 ? std::max(210, m_editor->Width()) : std::max(m_minimumWidth, m_editor->Width());
            m_editor->SetGeometry({left, 0, left + editorWidth, kHeight}, true);
            m_add->SetGeometry({left + editorWidth, 0, left + editorWidth + kButtonWidth, kHeight}, true);
            width = left + editorWidth + kButtonWidth - x;
        } else if (current && segment.kind == EKind::Token && m_selector->IsVisible()) {
            const std::int32_t selectorWidth = std::max(m_minimumWidth, TextWidth(segment.text) + 35);
            m_selector->SetGeometry({x, 0, x + selectorWidth, kHeight}, true);
            m_delete->SetGeometry({x + selectorWidth, 0, x + selectorWidth + kButtonWidth, kHeight}, true);
            width = selectorWidth + kButtonWidth;
        } else if (i + 1 == m_segments.size() && i > 0 && segment.kind == EKind::Literal && segment.text.IsEmpty() &&
                   m_segments[i - 1].kind == EKind::Token) {
            x += 20;
            width = 0;
        }
        segment.rect = {x, 0, x + width, kHeight};
        x += width;
    }
    Invalidate();
}

void CKvFileNameTemplateControl::RebuildTemplate() {
    const CKvString text = JoinFileNameTemplate(m_segments);
    if (text.Str() == m_template.Str()) return;
    m_template = text;
    Invalidate();
    if (!text.IsEmpty()) m_history.Add(text);
    if (m_listener && GetQueue()) GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(m_listener, this, text));
}

void CKvFileNameTemplateControl::EditSegment(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_segments.size())) return;
    LeaveCurrentSegment();
    m_current = index;
    if (m_segments[std::size_t(index)].kind == EKind::Literal)
        EditTextSegment();
    else
        EditTokenSegment();
}

void CKvFileNameTemplateControl::EditTextSegment() {
    const CKvTemplateSegment& segment = m_segments[std::size_t(m_current)];
    const std::int32_t width =
        segment.text.IsEmpty() ? m_minimumWidth : std::max(m_minimumWidth, TextWidth(segment.text) + 35);
    m_editor->SetGeometry({segment.rect.left, 0, segment.rect.left + width, kHeight}, true);
    m_editor->SetText(segment.text, false);
    m_editor->SetCursorPosition(static_cast<std::int32_t>(segment.text.Str().size()));
    m_editor->SetPlaceholder(m_current == 0 && segment.text.IsEmpty()
                                 ? Tr("$$$/MetadataFilenameControl/Editbox/EmptyLabel=Enter Filename")
                                 : CKvString());
    m_editor->SetVisible(true);
    m_add->SetVisible(true);
    Relayout();
}

void CKvFileNameTemplateControl::EditTokenSegment() {
    m_selector->SetFromToken(m_segments[std::size_t(m_current)].text);
    m_selector->SetVisible(true);
    m_delete->SetVisible(true);
    Relayout();
}

void CKvFileNameTemplateControl::EndTextEdit() {
    if (!m_editor->IsVisible()) return;
    if (m_current < static_cast<std::int32_t>(m_segments.size()) &&
        m_segments[std::size_t(m_current)].kind == EKind::Literal)
        m_segments[std::size_t(m_current)].text = m_editor->GetText();
    m_editor->SetPlaceholder(CKvString());
    m_editor->SetText(CKvString(), false);
    m_editor->SetVisible(false);
    m_add->SetVisible(false);
    Relayout();
}

void CKvFileNameTemplateControl::CommitTokenSegment() {
    CKvTemplateSegment& segment = m_segments[std::size_t(m_current)];
    const CKvString token = m_selector->GetText();
    if (!token.IsEmpty()) segment.text = token;
    m_selector->ClearShownItem();
    m_selector->SetVisible(false);
    m_delete->SetVisible(false);
    Relayout();
    RebuildTemplate();
    // Typing goes on in the literal after the token.
    const std::size_t next = std::size_t(m_current) + 1;
    if (next < m_segments.size() && m_segments[next].kind == EKind::Literal && m_segments[next].text.IsEmpty()) {
        m_current = static_cast<std::int32_t>(next);
        EditTextSegment();
        if (GetQueue()) GetQueue()->SetFocus(m_editor.get());
    }
}

void CKvFileNameTemplateControl::CommitCurrentSegment() {
    if (m_current >= static_cast<std::int32_t>(m_segments.size())) return;
    if (m_segments[std::size_t(m_current)].kind == EKind::Token) {
        if (m_selector->IsVisible()) CommitTokenSegment();
        return;
    }
    if (!m_editor->IsVisible()) return;
    const CKvString typed = m_editor->GetText();
    EndTextEdit();
    // Braces typed into a literal name tokens: the row shows them as tokens from now on.
    if (typed.Str().find('{') != std::string::npos) {
        SetTemplate(JoinFileNameTemplate(m_segments));
        return;
    }
    RebuildTemplate();
    if (typed.IsEmpty()) EditTextSegment();
    OfferEditorIfAlone();
}

void CKvFileNameTemplateControl::LeaveCurrentSegment() {
    if (m_current >= static_cast<std::int32_t>(m_segments.size())) return;
    if (m_segments[std::size_t(m_current)].kind == EKind::Token) {
        if (m_selector->IsVisible()) {
            if (!m_selector->GetText().IsEmpty())
                CommitTokenSegment();
            else if (m_segments[std::size_t(m_current)].text.IsEmpty())
                DeleteTokenSegment();
            else {
                m_selector->SetVisible(false);
                m_delete->SetVisible(false);
                Relayout();
            }
        }
        return;
    }
    if (m_editor->IsVisible() && !EditorHasFocus() && m_segments.size() > 1) {
        EndTextEdit();
        RebuildTemplate();
    }
}

void CKvFileNameTemplateControl::InsertToken() {
    if (m_segments.empty()) m_segments.push_back({});
    if (m_segments[std::size_t(m_current)].kind != EKind::Literal) return;
    // The text after the cursor moves behind the new token.
    CKvString tail;
    if (m_editor->IsVisible()) {
        const std::string text = m_editor->GetText().Str();
        const auto cursor = static_cast<std::size_t>(std::max(0, m_editor->GetCursor()));
        if (cursor > 0 && cursor < text.size()) {
            tail = CKvString(text.substr(cursor).c_str());
            m_editor->SetText(CKvString(text.substr(0, cursor).c_str()), false);
        }
    }
    EndTextEdit();
    const auto at = m_segments.begin() + m_current + 1;
    const auto inserted = m_segments.insert(at, {{CKvString(), EKind::Token, {}}, {tail, EKind::Literal, {}}});
    m_current = static_cast<std::int32_t>(inserted - m_segments.begin());
    RebuildTemplate();
    m_selector->ClearShownItem();
    m_selector->SetVisible(true);
    m_delete->SetVisible(true);
    Relayout();
    if (GetQueue()) GetQueue()->SetFocus(m_selector.get());
    (void)m_selector->OpenMenu(CKvString());
}

void CKvFileNameTemplateControl::DeleteTokenSegment() {
    const auto index = std::size_t(m_current);
    if (index == 0 || index + 1 >= m_segments.size() || m_segments[index].kind != EKind::Token) return;
    m_segments[index - 1].text = m_segments[index - 1].text + m_segments[index + 1].text;
    m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(index),
                     m_segments.begin() + static_cast<std::ptrdiff_t>(index) + 2);
    m_selector->SetVisible(false);
    m_delete->SetVisible(false);
    m_editor->SetVisible(false);
    m_add->SetVisible(false);
    m_current = static_cast<std::int32_t>(index - 1);
    Relayout();
    RebuildTemplate();
}

void CKvFileNameTemplateControl::OpenHistoryMenu() {
    if (m_history.IsEmpty()) return;
    m_historyMenu->Clear();
    m_historyRows.clear();
    const auto& entries = m_history.GetEntries();
    const std::int32_t current = m_history.GetCurrentIndex();
    std::int32_t index = static_cast<std::int32_t>(entries.size());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        --index;
        if (it->IsEmpty()) continue;
        const std::uint32_t row = m_historyMenu->InsertItem(*it, nullptr, CKvPopupMenu::kAppend, false);
        if (index == current) m_historyMenu->SetItemColorAt(static_cast<std::int32_t>(row), kCurrentHistoryColour);
        m_historyRows.push_back(*it);
    }
    const CKvRect& button = m_historyButton->GetRect();
    m_historyMenu->PopupAt({button.right, button.bottom});
}

void CKvFileNameTemplateControl::ChooseHistoryRow(std::int32_t row, const CKvString& text) {
    // Rows run newest first; the row's own entry counts even when its text occurs twice.
    const auto& entries = m_history.GetEntries();
    const std::int32_t index = static_cast<std::int32_t>(entries.size()) - 1 - row;
    if (row < 0 || index < 0) return;
    auto it = entries.begin();
    std::advance(it, index);
    if (!m_history.Equal(*it, text)) return;
    (void)m_history.SetCurrentIndex(index);
    SetTemplate(text);
}

std::int32_t CKvFileNameTemplateControl::SegmentAt(const CKvPoint& point) const {
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const CKvRect& rect = m_segments[i].rect;
        if (point.x >= rect.left && point.x < std::max(rect.right, rect.left + 8) && point.y >= 0 && point.y < kHeight)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void CKvFileNameTemplateControl::OnPointerLeft() {
    if (!IsEditing() || EditorHasFocus() || m_selector->IsOpen()) return;
    LeaveCurrentSegment();
}

bool CKvFileNameTemplateControl::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Mouse: {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            if (mouse.Is(EMouseKind::Leave)) {
                OnPointerLeft();
                return true;
            }
            CKvPoint point{mouse.x, mouse.y};
            MapPointToLocal(point);
            const std::int32_t over = SegmentAt(point);
            if (mouse.Is(EMouseKind::Move)) {
                if (over < 0) {
                    OnPointerLeft();
                } else if (!EditorHasFocus() && !m_selector->IsOpen() &&
                           !(over == m_current && m_editor->IsVisible())) {
                    EditSegment(over);
                }
                return true;
            }
            if (mouse.Is(EMouseKind::LeftPress) && over >= 0) {
                if (over != m_current || !IsEditing()) EditSegment(over);
                if (m_editor->IsVisible() && GetQueue()) GetQueue()->SetFocus(m_editor.get());
                return true;
            }
            return CKvWindow::OnEvent(event);
        }
        case EEventType::ValueChanged: {
            const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
            if (changed.source != m_editor.get()) return false;
            // A commit by Return, or the focus gone elsewhere.
            if (m_editor->IsVisible() && (changed.returned || !EditorHasFocus())) CommitCurrentSegment();
            return true;
        }
        case EEventType::MenuSelect: {
            const auto& select = static_cast<const CKvMenuSelectEvent&>(event);
            if (select.menu == m_selector.get()) {
                if (select.kind == EMenuSelectKind::ItemChosen) CommitCurrentSegment();
                if (select.kind == EMenuSelectKind::Closed && m_selector->GetText().IsEmpty() &&
                    m_current < static_cast<std::int32_t>(m_segments.size()) &&
                    m_segments[std::size_t(m_current)].text.IsEmpty())
                    DeleteTokenSegment();
                return true;
            }
            if (select.menu == m_historyMenu.get()) {
                if (select.kind == EMenuSelectKind::ItemChosen && select.index >= 0 &&
                    select.index < static_cast<std::int32_t>(m_historyRows.size()))
                    ChooseHistoryRow(select.index, m_historyRows[std::size_t(select.index)]);
                return true;
            }
            return false;
        }
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return true;
            if (button.source == m_add.get()) InsertToken();
            if (button.source == m_delete.get()) DeleteTokenSegment();
            if (button.source == m_historyButton.get()) OpenHistoryMenu();
            return true;
        }
        default:
            return CKvWindow::OnEvent(event);
    }
}

void CKvFileNameTemplateControl::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    m_historyButton->SetEnabled(!m_history.IsEmpty());
    CKvFont& font = WidgetText::Font();
    std::int32_t right = SegmentsLeft();
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const CKvTemplateSegment& segment = m_segments[i];
        right = std::max(right, segment.rect.right);
        const bool covered = static_cast<std::int32_t>(i) == m_current && IsEditing();
        if (covered || segment.text.IsEmpty()) continue;
        scope.DrawTextClipped(segment.text.GetText(), {segment.rect.left, kHeight / 2}, segment.rect, font, kTextSize,
                              segment.kind == EKind::Token ? kTokenColour : kLiteralColour, 0, 2, nullptr);
    }
    // The end of a name tells frames and formats apart: a preview too long for the room keeps it.
    const CKvRect room{right + 10, 0, Width() - 2, kHeight};
    m_shownPreview = m_preview;
    if (!m_preview.IsEmpty() && TextWidth(m_preview) > room.Width())
        m_shownPreview = font.ElideText(m_preview.GetText(), kTextSize, std::max(room.Width(), 0), true, true);
    if (!m_shownPreview.IsEmpty())
        scope.DrawTextClipped(m_shownPreview.GetText(), {room.left, kHeight / 2}, room, font, kTextSize, kPreviewColour,
                              0, 2, nullptr);
    scope.DrawRect({0, 0, Width(), Height()}, 0xFF3A3A3Au);
}
