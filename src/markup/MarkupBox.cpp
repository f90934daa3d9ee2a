#include "markup/MarkupBox.h"

#include <algorithm>

#include "markup/MarkupObject.h"

void GrowMarkupRect(CKvRect& rect, const CKvRect& other) {
    rect.left = std::min(rect.left, other.left);
    rect.top = std::min(rect.top, other.top);
    rect.right = std::max(rect.right, other.right);
    rect.bottom = std::max(rect.bottom, other.bottom);
}

// Text boxes.

CKvMarkupTextBox::CKvMarkupTextBox(CKvMarkupContainer* parent, const CKvMarkupStyle& style) : CKvMarkupBox(parent) {
    m_runs.push_back(style);
    m_runs.back().start = 0;
}

bool CKvMarkupTextBox::IsEmpty() const {
    return m_text.ContainsOnly(CKvString(&EMarkupChar::TabStopCommand, 1));
}

void CKvMarkupTextBox::AppendText(const char* text, std::int32_t length) {
    m_text.Append(text, length);
}

void CKvMarkupTextBox::RemoveLastChar() {
    const std::int32_t length = m_text.GetLength();
    if (length == 0) return;
    m_text.Truncate(length - 1);
    // Nothing may stand beyond the end of the text.
    while (m_runs.size() > 1 && m_runs.back().start > length - 1) m_runs.pop_back();
    while (!m_commands.empty() && m_commands.back().offset >= length - 1) m_commands.pop_back();
    while (!m_placements.empty() && m_placements.back().offset >= length - 1) m_placements.pop_back();
}

void CKvMarkupTextBox::ApplyStyle(const CKvMarkupStyle& style) {
    const std::int32_t end = m_text.GetLength();
    if (m_runs.back().start == end) {
        // Styles on the stack already hold the indents of those below them: a merge that added them again would
        // indent twice where two tags open at one place.
        m_runs.back().Merge(style);
        m_runs.back().indent = style.indent;
        return;
    }
    m_runs.push_back(style);
    m_runs.back().start = end;
}

void CKvMarkupTextBox::AddCommand(EMarkupCommand kind, std::int32_t value, std::int32_t flags) {
    m_commands.push_back({m_text.GetLength(), kind, value, flags});
    const bool tabStop = kind == EMarkupCommand::SetTab || kind == EMarkupCommand::ResetTabs;
    AppendChar(tabStop ? EMarkupChar::TabStopCommand : EMarkupChar::Command);
}

void CKvMarkupTextBox::AddPlacement(CKvMarkupObject* object, std::int32_t border, std::int32_t verticalAlignment,
                                    std::int32_t elevation) {
    m_placements.push_back({m_text.GetLength(), object, border, verticalAlignment, elevation});
    AppendChar(' ');
}

void CKvMarkupTextBox::Offset(std::int32_t dx, std::int32_t dy) {
    for (CKvMarkupLine& line : m_lines) {
        line.x += dx;
        line.y += dy;
    }
    if (!IsEmpty()) {
        m_rect.left += dx;
        m_rect.right += dx;
        m_rect.top += dy;
        m_rect.bottom += dy;
    }
    m_linksCurrent = false;
}

const CKvMarkupLink* CKvMarkupTextBox::HitTest(const CKvPoint& point) const {
    for (const CKvMarkupLink& link : m_links) {
        const CKvRect& a = link.area;
        if (point.x >= a.left && point.x < a.right && point.y >= a.top && point.y < a.bottom) return &link;
    }
    return nullptr;
}

// Containers.

CKvMarkupContainer::CKvMarkupContainer(CKvMarkupContainer* parent)
    : CKvMarkupBox(parent), m_heightDependent(parent != nullptr) {
    m_rect = CKvRect::Empty();
}

CKvMarkupContainer::~CKvMarkupContainer() = default;

void CKvMarkupContainer::Reset() {
    m_children.clear();
    m_tabStops.clear();
    m_shapesOver.clear();
    m_shapesUnder.clear();
    m_currentTextBox = nullptr;
    m_margins = {};
    m_fill = 0;
    m_stroke = 0;
    m_heightDependent = false;
    m_lastLayout = kNoLayout;
    m_rect = CKvRect::Empty();
}

CKvMarkupTextBox* CKvMarkupContainer::AddTextBox(const CKvMarkupStyle& style) {
    auto box = std::make_unique<CKvMarkupTextBox>(this, style);
    CKvMarkupTextBox* raw = box.get();
    m_children.push_back(std::move(box));
    return raw;
}

CKvMarkupContainer* CKvMarkupContainer::AddContainer() {
    auto box = std::make_unique<CKvMarkupContainer>(this);
    CKvMarkupContainer* raw = box.get();
    m_children.push_back(std::move(box));
    return raw;
}

void CKvMarkupContainer::SetMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    m_margins = {left, top, right, bottom};
}

void CKvMarkupContainer::Offset(std::int32_t dx, std::int32_t dy) {
    if (m_rect.left <= m_rect.right && m_rect.top <= m_rect.bottom) {
        m_rect.left += dx;
        m_rect.right += dx;
        m_rect.top += dy;
        m_rect.bottom += dy;
    }
    if (m_lastLayout != kNoLayout) {
        m_lastLayout.left += dx;
        m_lastLayout.right += dx;
        m_lastLayout.top += dy;
        m_lastLayout.bottom += dy;
    }
    for (const auto& child : m_children) child->Offset(dx, dy);
}

const CKvMarkupLink* CKvMarkupContainer::HitTest(const CKvPoint& point) const {
    for (const auto& child : m_children) {
        if (const CKvMarkupLink* link = child->HitTest(point)) return link;
    }
    return nullptr;
}
