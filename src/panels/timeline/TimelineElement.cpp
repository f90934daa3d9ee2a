#include "panels/timeline/TimelineElement.h"

#include <algorithm>

CKvTimelineElement::CKvTimelineElement(CKvTimelineElement* parent) {
    SetParentElement(parent);
}

CKvTimelineElement::~CKvTimelineElement() {
    SetParentElement(nullptr);
    for (CKvTimelineElement* child : m_children) child->m_parent = nullptr;
}

void CKvTimelineElement::SetParentElement(CKvTimelineElement* parent) {
    if (m_parent == parent) return;
    if (m_parent != nullptr) std::erase(m_parent->m_children, this);
    m_parent = parent;
    if (m_parent != nullptr) m_parent->m_children.push_back(this);
}

void CKvTimelineElement::Invalidate() {
    CKvTimelineElement* element = this;
    for (;;) {
        element->m_changed = true;
        if (element->m_parent == nullptr) break;
        element = element->m_parent;
    }
    element->Update();
}

void CKvTimelineElement::RunUpdatePass() {
    // A layout may add or remove children: walk a copy.
    const std::vector<CKvTimelineElement*> children = m_children;
    for (CKvTimelineElement* child : children) {
        if (std::find(m_children.begin(), m_children.end(), child) != m_children.end() && child->m_changed)
            child->RunUpdatePass();
    }
    if (m_changed) {
        m_changed = false;
        Layout();
    }
}
