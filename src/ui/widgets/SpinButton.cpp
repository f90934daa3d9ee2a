#include "ui/widgets/EditBox.h"

#include <algorithm>
#include <cfloat>

#include "core/Dictionary.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/WidgetCommon.h"

// The spin button.

CKvSpinButton::CKvSpinButton(CKvEditBox* owner, CKvWindowContainer* parent, const CKvRect& rect, bool visible)
    : CKvButton(parent, rect, {.visible = visible, .iconName = CKvString("SpinButton")}), m_owner(owner) {
    SetHeldByOwner();
    SetCursorShape(ECursorShape::Arrow);
    SetJoinEnabled(false);
    SetJoined(false, true);
    SetToolTip(CKvDictionary::Instance().Translate(
        owner->GetValueType() == EEditValueType::Float
            ? "$$$/Editbox/SpinButton/FloatType/Tooltips/Drag=Drag up/down to change value, hold Shift for increased "
              "speed"
            : "$$$/Editbox/SpinButton/OtherTypes/Tooltips/Drag=Drag up/down to change value"));
}

bool CKvSpinButton::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return CKvButton::OnEvent(event);
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    // Only the left button drags: a right drag would change the value with no begin, end or commit reported.
    if (mouse.kind == EMouseKind::RightPress || mouse.kind == EMouseKind::RightRelease) return true;
    if (mouse.kind == EMouseKind::LeftPress && !IsPressed()) {
        m_lastPointer = {mouse.x, mouse.y};
        GetQueue()->SetFocus(m_owner);
        m_owner->OnChangeBegin();
    } else if (mouse.kind == EMouseKind::Move && IsPressed()) {
        const std::int32_t dy = m_lastPointer.y - mouse.y;  // upwards is more
        m_lastPointer = {mouse.x, mouse.y};
        const CKvProperty& value = m_owner->m_value;
        const CKvProperty& low = m_owner->m_minimum;
        const CKvProperty& high = m_owner->m_maximum;
        switch (m_owner->m_type) {
            case EEditValueType::Integer: {
                const std::int64_t v = std::int64_t{value.GetInt(0)} + dy;
                m_owner->SetInt(static_cast<std::int32_t>(
                                    std::clamp<std::int64_t>(v, low.GetInt(INT32_MIN), high.GetInt(INT32_MAX))),
                                false);
                break;
            }
            case EEditValueType::Unsigned: {
                const std::int64_t current = value.GetUInt(0);
                const std::int64_t v = (dy < 0 && -dy > current) ? 0 : current + dy;
                m_owner->SetUnsigned(
                    static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, low.GetUInt(0), high.GetUInt(UINT32_MAX))),
                    false);
                break;
            }
            case EEditValueType::Float: {
                const double v = value.GetDouble(0) + dy * (mouse.shift ? 0.01 : 0.001);
                m_owner->SetDouble(std::clamp(v, low.GetDouble(-DBL_MAX), high.GetDouble(DBL_MAX)), false);
                break;
            }
            default:
                break;
        }
        m_owner->OnChange();
        return true;
    } else if (mouse.kind == EMouseKind::LeftRelease && IsPressed()) {
        m_owner->ReleaseFocus();
        m_owner->OnChangeEnd();
    }
    return CKvButton::OnEvent(event);
}

void CKvSpinButton::CancelDrag() {
    if (!IsPressed()) return;
    CKvButton::CancelDrag();
    m_owner->ReleaseFocus();
    m_owner->OnChangeEnd();
}
