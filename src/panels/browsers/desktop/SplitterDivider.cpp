#include "panels/browsers/desktop/SplitterDivider.h"

#include <algorithm>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/Label.h"

namespace {

bool IsVertical(EDividerSide side) {
    return side == EDividerSide::Top || side == EDividerSide::Bottom;
}

ECursorShape CursorOf(EDividerSide side) {
    switch (side) {
        case EDividerSide::Left:
            return ECursorShape::ResizeLeft;
        case EDividerSide::Right:
            return ECursorShape::ResizeRight;
        case EDividerSide::Top:
            return ECursorShape::ResizeTop;
        case EDividerSide::Bottom:
            return ECursorShape::ResizeBottom;
        case EDividerSide::None:
            break;
    }
    return ECursorShape::Arrow;
}

}  // namespace

CKvSplitterDivider::CKvSplitterDivider(CKvWindowContainer* parent, EDividerSide side, const CKvString& key,
                                       std::int32_t size, std::int32_t minimum, std::int32_t maximum, CKvWindow* owner,
                                       IKvSettings* store)
    : CKvWindow(parent, {0, 0, kThickness, kThickness}, CKvWindowFlags{}, "SplitterDivider"),
      m_owner(owner),
      m_store(store ? store : &CKvEnvironment::Instance().GetUserSettings()),
      m_side(side),
      m_size(std::max(size, 0)),
      m_minimum(std::max(minimum, 0)),
      m_maximum(std::max(maximum, 0)),
      m_key(key) {
    SetBackground(0xff303030u);
    m_handle = new CKvLabel(&GetChildren(), {0, 0}, 2, 2, true, CKvString(), 10.0f,
                            IsVertical(side) ? "DragDividerV" : "DragDividerH");
    SetCursorShape(CursorOf(side));
    if (!m_key.IsEmpty()) m_size = std::max(0, m_store->GetInt(m_key, m_size));
    Clamp();
}

CKvSplitterDivider::~CKvSplitterDivider() {
    if (!m_key.IsEmpty()) m_store->Set(m_key, m_size);
}

void CKvSplitterDivider::SetSide(EDividerSide side) {
    m_side = side;
    m_handle->SetIconByName(IsVertical(side) ? "DragDividerV" : "DragDividerH");
}

void CKvSplitterDivider::SetLimits(std::int32_t defaultSize, std::int32_t minimum, std::int32_t maximum) {
    if (m_size == 0) m_size = std::max(defaultSize, 0);
    m_minimum = std::max(minimum, 0);
    m_maximum = std::max(maximum, 0);
    Clamp();
}

void CKvSplitterDivider::Clamp() {
    if (m_minimum > 0) m_size = std::max(m_size, m_minimum);
    if (m_maximum > 0) m_size = std::min(m_size, m_maximum);
}

void CKvSplitterDivider::Layout(const CKvRect& area) {
    CKvRect bar = area;
    switch (m_side) {
        case EDividerSide::Left:
            m_size = std::clamp(m_size, 0, std::max(area.Width(), 0));
            bar.left = area.left + m_size;
            bar.right = bar.left + kThickness;
            break;
        case EDividerSide::Right:
            m_size = std::clamp(m_size, 0, std::max(area.Width(), 0));
            bar.right = area.right - m_size;
            bar.left = bar.right - kThickness;
            break;
        case EDividerSide::Top:
            m_size = std::clamp(m_size, 0, std::max(area.Height(), 0));
            bar.top = area.top + m_size;
            bar.bottom = bar.top + kThickness;
            break;
        case EDividerSide::Bottom:
            m_size = std::clamp(m_size, 0, std::max(area.Height(), 0));
            bar.bottom = area.bottom - m_size;
            bar.top = bar.bottom - kThickness;
            break;
        case EDividerSide::None:
            break;
    }
    SetGeometry(bar, false);
    m_handle->Move({bar.Width() / 2, bar.Height() / 2}, 2, 2);
}

void CKvSplitterDivider::Drag(const CKvPoint& point) {
    const std::int32_t before = m_size;
    switch (m_side) {
        case EDividerSide::Left:
            m_size = m_sizeAtStart + (point.x - m_dragOrigin.x);
            break;
        case EDividerSide::Right:
            m_size = m_sizeAtStart + (m_dragOrigin.x - point.x);
            break;
        case EDividerSide::Top:
            m_size = m_sizeAtStart + (point.y - m_dragOrigin.y);
            break;
        case EDividerSide::Bottom:
            m_size = m_sizeAtStart + (m_dragOrigin.y - point.y);
            break;
        case EDividerSide::None:
            break;
    }
    m_size = std::max(m_size, 0);
    Clamp();
    if (m_size == before) return;
    CKvWindow* owner = m_owner ? m_owner : GetParentWindow();
    if (owner) owner->OnSizeChanged(owner->Height());
}

bool CKvSplitterDivider::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    // Screen coordinates: the bar itself moves while it is dragged.
    const CKvPoint point{mouse.x, mouse.y};
    if (mouse.Is(EMouseKind::LeftPress)) {
        if (GetQueue()) GetQueue()->SetCapture(this, true);
        m_dragging = true;
        m_dragOrigin = point;
        m_sizeAtStart = m_size;
        return true;
    }
    if (!m_dragging) return true;
    Drag(point);
    if (mouse.Is(EMouseKind::LeftRelease)) {
        m_dragging = false;
        ReleaseCapture();
    }
    return true;
}
