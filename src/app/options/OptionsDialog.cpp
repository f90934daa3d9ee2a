#include "app/options/OptionsDialog.h"

#include "core/Dictionary.h"
#include "core/PathOps.h"
#include "core/settings/SettingsInterface.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/ListBox.h"

namespace {

constexpr std::int32_t kListRight = 148;
constexpr std::int32_t kPageLeft = 156;
constexpr std::int32_t kTop = 26;
constexpr std::int32_t kMargin = 8;
constexpr std::uint32_t kBackground = 0xFF2D2D2Du;
constexpr std::uint32_t kEdge = 0xFF4A4A4Au;

}  // namespace

CKvOptionsDialog::CKvOptionsDialog(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings& store,
                                   IKvPlaceholderExpander* expander)
    : CKvWindow(parent, rect, {.visible = true}, CKvString("OptionsDialog")), m_store(store), m_expander(expander) {
    SetBackground(kBackground);
    m_list =
        new CKvListBox(&GetChildren(), {kMargin, kTop, kListRight, Height() - kMargin}, true, CKvString("Pages"), this);
    m_title = new CKvLabel(&GetChildren(), {kMargin, 15}, 0, 2, true,
                           CKvDictionary::Instance().Translate(CKvString("$$$/OptionsDialog/Title=Options")), 14.0f);
    m_messageLabel = new CKvLabel(&GetChildren(), {kPageLeft, 15}, 0, 2, true, CKvString(), 10.0f);
}

CKvOptionsDialog::~CKvOptionsDialog() {
    if (m_list->GetCurrentRow() != CKvListBox::kNoRow)
        m_store.Set(CKvString("Application.SelectedOptionsPage"), m_list->GetCurrentRow());
    // The page listens to the store: it goes before the texts it was built from.
    GetChildren().DeleteWindows();
}

CKvRect CKvOptionsDialog::PageRect() const {
    return {kPageLeft, kTop, Width() - kMargin, Height() - kMargin};
}

bool CKvOptionsDialog::AddPage(const CKvString& pageTemplate, const CKvString& title, IKvSettings* ownStore) {
    CKvString text = pageTemplate;
    if (pageTemplate.EndsWith(CKvString(".kvtp"), false) && !LoadFromFile(text, pageTemplate, false)) return false;
    m_texts.push_back(std::make_unique<CKvString>(text));
    const std::uint32_t row = m_list->AddRow(CKvDictionary::Instance().Translate(title), m_texts.back().get());
    if (ownStore != nullptr) m_ownStores[row] = ownStore;
    if (row == 0) SelectPage(0);
    return true;
}

void CKvOptionsDialog::SelectPage(std::uint32_t row) {
    if (row >= m_list->GetRowCount()) return;
    m_list->SetCurrentRow(row, false);
    ShowPage(row);
}

void CKvOptionsDialog::SetMessage(const CKvString& text) {
    if (text == m_message) return;
    m_message = text;
    m_messageLabel->SetText(text);
}

void CKvOptionsDialog::ShowPage(std::uint32_t row) {
    if (m_page != nullptr) {
        delete m_page;
        m_page = nullptr;
    }
    const auto* text = static_cast<const CKvString*>(m_list->GetRowData(row));
    if (text == nullptr) return;
    const auto own = m_ownStores.find(row);
    IKvSettings& store = own != m_ownStores.end() ? *own->second : m_store;
    m_page = new CKvOptionsPage(*this, store, PageRect(), *text, m_expander);
    m_page->SetVisible(true);
    SetMessage(CKvString());
}

bool CKvOptionsDialog::OnEvent(CKvEvent& event) {
    if (const auto* list = dynamic_cast<const CKvListBoxEvent*>(&event); list && list->source == m_list) {
        if (list->row >= 0 && static_cast<std::uint32_t>(list->row) < m_list->GetRowCount())
            ShowPage(static_cast<std::uint32_t>(list->row));
        return true;
    }
    if (CKvWindow::OnEvent(event)) return true;
    return event.GetType() == EEventType::Mouse;
}

void CKvOptionsDialog::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    m_list->SetGeometry({kMargin, kTop, kListRight, Height() - kMargin}, true);
    if (m_page != nullptr) m_page->SetGeometry(PageRect(), true);
}

void CKvOptionsDialog::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) return;
    SetMessage(CKvString());
    if (m_page != nullptr && m_ownStores.contains(m_list->GetCurrentRow()))
        GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(m_page, this, CKvString("Reload")));
}

void CKvOptionsDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    scope.DrawRect({0, 0, Width(), Height()}, kEdge);
}
