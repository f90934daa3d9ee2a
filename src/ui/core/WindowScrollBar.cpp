#include "ui/core/WindowScrollBar.h"

CKvWindowScrollBar::CKvWindowScrollBar(CKvWindow& window, const CKvRect& rect, bool vertical)
    : CKvScrollBar(window.GetParent(), rect, vertical, nullptr), m_window(window) {
    AddTypeId<CKvWindowScrollBar>();
    SetHeldByOwner();
    SetScrollExempt(true);
    SetOverlay(window.IsOverlay());
    SetOnSecondaryDisplay(window.IsOnSecondaryDisplay());
}

void CKvWindowScrollBar::NotifyListener() {
    m_window.SyncScrollOffset();
}
