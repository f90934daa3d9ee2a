#pragma once

#include <vector>

/// A node of the timeline editor's layout tree: the editor's root, its timeline views, their track views. An
/// element marked changed is laid out again on the next update pass, children before their parents. A child
/// links itself into its parent at construction and out again at destruction; the tree owns nothing.
class CKvTimelineElement {
public:
    /// `parent` may be null (the root).
    explicit CKvTimelineElement(CKvTimelineElement* parent);
    virtual ~CKvTimelineElement();
    CKvTimelineElement(const CKvTimelineElement&) = delete;
    CKvTimelineElement& operator=(const CKvTimelineElement&) = delete;

    /// Lays the element's own windows out again.
    virtual void Layout() = 0;
    /// Asked of the root when something below it changed; the editor's root asks for a redraw.
    virtual void Update() {}

    /// Marks this element and every ancestor changed and asks the root to update.
    void Invalidate();
    /// Depth first: every changed element below and then this one is laid out and unmarked.
    void RunUpdatePass();
    /// Moves the element under another parent (null: none).
    void SetParentElement(CKvTimelineElement* parent);

    [[nodiscard]] bool IsChanged() const { return m_changed; }
    [[nodiscard]] CKvTimelineElement* GetParentElement() const { return m_parent; }
    [[nodiscard]] const std::vector<CKvTimelineElement*>& GetChildElements() const { return m_children; }

private:
    std::vector<CKvTimelineElement*> m_children;  // borrowed
    CKvTimelineElement* m_parent = nullptr;
    bool m_changed = false;
};
