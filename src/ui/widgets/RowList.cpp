#include "ui/widgets/RowList.h"

#include "ui/core/UIHost.h"
#include "ui/widgets/ScrollBar.h"

CKvRowList::CKvRowList(CKvWindowContainer* parent, const CKvWindow& owner, std::int32_t margin)
    : CKvWindow(parent, {}, {.visible = false, .noSurface = false}, CKvString()), m_owner(owner), m_margin(margin) {
    AddTypeId<CKvRowList>();
    SetHeldByOwner();
    SetOverlay(true);
    m_scrollBar = std::make_unique<CKvScrollBar>(&GetChildren(), CKvRect{0, 0, 15, 15}, true, this);
    m_scrollBar->SetBorder({});
    m_scrollBar->SetOverlay(true);
}

CKvRowList::~CKvRowList() = default;

std::int32_t CKvRowList::FirstRow() const {
    return m_scrollBar->IsVisible() ? static_cast<std::int32_t>(m_scrollBar->GetPosition()) : 0;
}

void CKvRowList::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    // Display coordinates of the container's content origin: the owner's own position less its rect.
    const CKvPoint origin{m_owner.GetAbsolutePosition().x - m_owner.GetRect().left,
                          m_owner.GetAbsolutePosition().y - m_owner.GetRect().top};
    const std::int32_t displayHeight = GetUIHost().GetViewRect(m_owner.IsOnSecondaryDisplay()).Height();
    FitRowsToDisplay(newRect, origin, displayHeight, RowCount(), kRowHeight, *m_scrollBar);
}

void CKvRowList::OnScrollBarChanged(CKvWindow* scrollBar) {
    (void)scrollBar;
    Invalidate();
}

void CKvRowList::ShowRow(std::int32_t row) {
    ScrollRowIntoView(*m_scrollBar, row);
    Invalidate();
}

std::int32_t CKvRowList::RowAt(const CKvPoint& local) const {
    if (local.y - m_margin <= 0) return -1;
    return (local.y - m_margin) / kRowHeight + FirstRow();
}

std::pair<std::int32_t, std::int32_t> CKvRowList::ShownRows() const {
    return ::ShownRows(*m_scrollBar, RowCount());
}

void CKvRowList::ScrollByWheel(std::int32_t wheelDelta) {
    ScrollRowsByWheel(*m_scrollBar, wheelDelta);
}
