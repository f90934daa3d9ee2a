#include "ui/markup/LinkHover.h"

#include "markup/MarkupDocument.h"
#include "ui/paint/PaintScope.h"

bool CKvLinkHover::Update(const CKvMarkupDocument& document, const CKvPoint& point) {
    const CKvString old = m_target;
    Clear();
    if (const CKvMarkupLink* link = document.GetRoot().HitTest(point)) {
        m_target = link->target;
        m_area = link->area;
    }
    return !old.EqualsNoCase(m_target.GetText());
}

void CKvLinkHover::Clear() {
    m_target = CKvString();
    m_area = {};
}

void CKvLinkHover::Paint(CKvPaintScope& scope, std::uint32_t fill, std::uint32_t outline) const {
    if (m_target.IsEmpty()) return;
    scope.BlendFillRect(GrownRect(m_area, 4), fill, true);
    scope.DrawRect(GrownRect(m_area, 4), outline);
}
