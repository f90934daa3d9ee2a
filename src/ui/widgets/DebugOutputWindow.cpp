#include "ui/widgets/DebugOutputWindow.h"

#include "core/Dictionary.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/ListBox.h"

CKvDebugOutputWindow::CKvDebugOutputWindow(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = false}, CKvString()) {
    SetMovable(true);
    SetResizable(true);
    SetSnapTarget(true);
    SetDockable(true);
    SetCloseButtonVisible(true, false);
    m_title = new CKvLabel(
        &GetChildren(), {10, 10}, 0, 3, true,
        CKvDictionary::Instance().Translate(CKvString("$$$/DebugOutputWindow/Labels/Debug=Debug Output Window")),
        14.0f);
    m_list = new CKvListBox(&GetChildren(), {10, 30, 190, 90}, true, CKvString());
    SetMinimumSize({200, 100});
    OnSizeChanged(GetRect().Height());
}

void CKvDebugOutputWindow::OnSizeChanged(std::int32_t newHeight) {
    const CKvRect& rect = GetRect();
    m_list->SetGeometry({10, 30, rect.Width() - 10, newHeight - 10}, true);
}

void CKvDebugOutputWindow::AddLine(const CKvString& text) {
    if (m_list->GetRowCount() >= kMaxLines) m_list->RemoveRow(0);
    const std::uint32_t row = m_list->AddRow(text, nullptr);
    m_list->SetCurrentRow(row, false);
}

void CKvDebugOutputWindow::Clear() {
    m_list->RemoveAll();
}
