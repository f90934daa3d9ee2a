#include "ui/widgets/EditBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>

#include "core/TimeCode.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/EditBoxText.h"
#include "ui/widgets/WidgetCommon.h"

// The edit box.

CKvEditBox::CKvEditBox(CKvWindowContainer* parent, const CKvRect& rect, const CKvEditBoxOptions& options)
    : CKvControl(parent, rect, options.visible, false, options.name),
      m_listener(options.listener ? options.listener : (parent ? parent->GetOwner() : nullptr)),
      m_type(options.type),
      m_value(options.name, options.text),
      m_minimum(options.name, ""),
      m_maximum(options.name, ""),
      m_committed(options.name, options.text),
      m_readOnly(options.readOnly),
      m_textColour(WidgetText::kColour),
      m_style(options.style),
      m_notifyMode(options.notifyMode) {
    AddTypeId<CKvEditBox>();
    m_cursor = m_selectionStart = m_selectionEnd = Length();
    if (m_type == EEditValueType::Integer || m_type == EEditValueType::Unsigned || m_type == EEditValueType::Float) {
        const std::int32_t w = Width(), h = Height();
        m_spinButton = std::make_unique<CKvSpinButton>(this, &GetChildren(), CKvRect{w - h, 0, w, h}, true);
        CKvControl::SetJoined(IsLeftFree(), false);
        UpdateJoin(false);
    }
    m_suggestions = std::make_unique<CKvPopupMenu>(&GetChildren(), false, this);
    m_frameImage = WidgetImage(m_style == 2 ? "FlatEditBox" : "EditBox");
    SetCursorShape(ECursorShape::TextBeam);
    SetMinimumSize({0, 21});
    SetGeometry(GetRect(), true);
    Invalidate();
}

CKvEditBox::~CKvEditBox() = default;

bool CKvEditBox::HasFocus() const {
    return GetQueue()->GetFocus() == this;
}

std::int32_t CKvEditBox::Forward(std::int32_t position) const {
    const std::string_view text = m_value.GetString().View();
    while (position >= 0 && position < static_cast<std::int32_t>(text.size()) &&
           EditBoxText::IsContinuation(text[position]))
        ++position;
    return position;
}

std::int32_t CKvEditBox::Backward(std::int32_t position) const {
    const std::string_view text = m_value.GetString().View();
    while (position > 0 && position < static_cast<std::int32_t>(text.size()) &&
           EditBoxText::IsContinuation(text[position]))
        --position;
    return position;
}

std::int32_t CKvEditBox::NextBoundary(std::int32_t position) const {
    return position >= Length() ? Length() : Forward(position + 1);
}

std::int32_t CKvEditBox::PreviousBoundary(std::int32_t position) const {
    return position <= 0 ? 0 : Backward(position - 1);
}

void CKvEditBox::Store(const CKvString& text) {
    m_value.SetString(text);
    // A cursor past the new end would edit outside the text.
    m_cursor = m_selectionStart = m_selectionEnd = std::min(m_cursor, Length());
}

// Values.

void CKvEditBox::SetText(const CKvString& text, bool notify) {
    if (text.View() == m_value.GetString().View()) return;
    Store(text);
    SetCursorPosition(Length());
    Commit(0, notify);
    Invalidate();
}

void CKvEditBox::SetInt(std::int32_t value, bool notify) {
    if (m_value.GetInt(value == INT32_MIN ? 0 : value - 1) == value) return;
    Store(CKvString(std::to_string(value).c_str()));
    Commit(1, notify);
    Invalidate();
}

void CKvEditBox::SetUnsigned(std::uint32_t value, bool notify) {
    if (m_value.GetUInt(value + 1) == value) return;
    Store(CKvString(std::to_string(value).c_str()));
    Commit(2, notify);
    Invalidate();
}

void CKvEditBox::SetDouble(double value, bool notify) {
    // A default that cannot equal the value, so that a text that does not parse never counts as equal.
    if (std::fabs(m_value.GetDouble(std::fabs(value) < 1 ? 1000 : -value) - value) <= 1e-9) return;
    m_value.SetDouble(value);
    m_cursor = m_selectionStart = m_selectionEnd = std::min(m_cursor, Length());
    Commit(3, notify);
    Invalidate();
}

void CKvEditBox::SetTimeCode(const CKvTimeCode& value, bool notify) {
    const CKvString text = value.Format(0);
    if (text.EqualsNoCase(m_value.GetString().GetText())) return;
    Store(text);
    Commit(4, notify);
    Invalidate();
}

void CKvEditBox::Revert() {
    m_value.AssignValue(m_committed);
    m_cursor = std::min(m_cursor, Length());
    m_selectionStart = m_selectionEnd = m_cursor;
    Invalidate();
}

bool CKvEditBox::CommitTimeCode() {
    CKvString text = m_value.GetString();
    std::string s(text.View());
    if (std::count(s.begin(), s.end(), ':') > 2) return EditBoxText::ParsesAsTimeCode(text);
    const bool minus = !s.empty() && s[0] == '-';
    std::string digits = minus ? s.substr(1) : s;
    if (digits.find(':') == std::string::npos) {
        if (m_type == EEditValueType::TimeCodeOrFrames) {
            std::int32_t frames = 0;
            return text.ToInt(frames);  // a frame count, kept as typed
        }
        // Pairs from the right, as a paint shows them: Return may come before the paint that groups them.
        if (digits.size() % 2 != 0) digits = "0" + digits;
        if (digits.size() >= 3) {
            std::string grouped;
            int groups = 0;
            for (std::size_t end = digits.size(); end > 0;) {
                const std::size_t begin = end - 2;
                grouped = digits.substr(begin, end - begin) + (grouped.empty() ? "" : ":" + grouped);
                end = begin;
                ++groups;
            }
            if (groups > 4) return false;
            digits = grouped;
        }
    }
    while (std::count(digits.begin(), digits.end(), ':') < 3) digits = "00:" + digits;
    if (minus) digits = "-" + digits;
    m_value.SetString(CKvString(digits.c_str()));
    return EditBoxText::ParsesAsTimeCode(m_value.GetString());
}

void CKvEditBox::Commit(std::int32_t source, bool notify) {
    bool accepted = true;
    switch (m_type) {
        case EEditValueType::Integer:
            if (source != 1) {
                std::int32_t v = 0;
                accepted = m_value.GetString().ToInt(v);
                if (accepted) {
                    std::int32_t limit = 0;
                    if (m_minimum.GetString().ToInt(limit) && v < limit) m_value.AssignValue(m_minimum);
                    if (m_maximum.GetString().ToInt(limit) && v > limit) m_value.AssignValue(m_maximum);
                }
            }
            break;
        case EEditValueType::Unsigned:
            if (source != 2) {
                std::uint32_t v = 0;
                // A minus sign would wrap round to a huge number: no unsigned value is negative.
                accepted = !EditBoxText::HasMinusSign(m_value.GetString()) && m_value.GetString().ToUInt(v);
                if (accepted) {
                    std::uint32_t limit = 0;
                    if (m_minimum.GetString().ToUInt(limit) && v < limit) m_value.AssignValue(m_minimum);
                    if (m_maximum.GetString().ToUInt(limit) && v > limit) m_value.AssignValue(m_maximum);
                }
            }
            break;
        case EEditValueType::Float:
            if (source == 0) {
                double v = 0;
                accepted = m_value.GetString().ToDouble(v);
                if (accepted) {
                    double limit = 0;
                    if (m_minimum.GetString().ToDouble(limit) && v < limit) m_value.AssignValue(m_minimum);
                    if (m_maximum.GetString().ToDouble(limit) && v > limit) m_value.AssignValue(m_maximum);
                }
            } else if (source == 4 || source == 5) {
                accepted = false;
            }
            break;
        case EEditValueType::TimeCodeDigits:
        case EEditValueType::TimeCodeOrFrames:
            if (source != 4) accepted = CommitTimeCode();
            break;
        default:
            break;
    }
    if (!accepted) {
        Revert();
        return;
    }
    bool differs = false;
    if (m_value.IsNumeric() && m_committed.IsNumeric()) {
        differs = std::fabs(m_value.GetDouble(0) - m_committed.GetDouble(0)) > 1e-9;
    } else {
        double a = 0, b = 0;
        const bool numbers = m_value.GetString().ToDouble(a) && m_committed.GetString().ToDouble(b);
        differs = numbers && m_type == EEditValueType::Float
                      ? std::fabs(a - b) > 1e-9
                      : m_value.GetString().View() != m_committed.GetString().View();
    }
    // Clamping may have made the text shorter than the positions that stood at its end.
    for (std::int32_t* position : {&m_cursor, &m_selectionStart, &m_selectionEnd})
        *position = std::min(*position, Length());
    if (!differs || m_commitSuppressed) return;
    m_committed.AssignValue(m_value);
    if (notify) {
        OnChangeBegin();
        OnChange();
        OnChangeEnd();
    }
}

void CKvEditBox::Post(std::int32_t kind, bool committed) {
    GetQueue()->PostEvent(
        std::make_unique<CKvValueChangedEvent>(m_listener, this, m_value, kind, committed, m_returned, m_escaped));
}

void CKvEditBox::OnChangeBegin() {
    if (m_notifyMode == 2) Post(0, true);
}

void CKvEditBox::OnChange() {
    if (m_notifyMode != 2) return;
    Post(1, true);
    m_reported = true;
}

void CKvEditBox::OnChangeEnd() {
    if (m_notifyMode == 2) {
        Post(2, true);
        return;
    }
    Post(1, true);
    m_reported = true;
}

// Focus, joining and geometry.

void CKvEditBox::OnFocusIn() {
    // A new editing begins: how the last one ended no longer applies to what this one reports.
    m_returned = false;
    m_escaped = false;
    if (m_autoComplete) TextEdited();
    Invalidate();
}

void CKvEditBox::OnFocusOut() {
    CollapseSelection();
    Commit(0, true);
    Invalidate();
    if (m_reported) {
        m_reported = false;
    } else if (m_notifyMode != 0) {
        Post(1, false);
    }
}

void CKvEditBox::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvControl::OnVisibilityChanged(visible, firstTime);
    if (!visible) CancelDrag();
}

void CKvEditBox::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvWindow::SetEnabled(enabled);
    if (m_spinButton) m_spinButton->SetEnabled(enabled);
    if (!enabled) CancelDrag();
}

void CKvEditBox::SetJoined(bool leftFree, bool rightFree) {
    if (!m_spinButton || !m_spinButton->IsVisible()) {
        CKvControl::SetJoined(leftFree, rightFree);
        return;
    }
    // The spin button's right end stands for the box's: the box itself stays joined to the button.
    if (leftFree == IsLeftFree() && rightFree == m_spinButton->IsRightFree()) return;
    CKvControl::SetJoined(leftFree, false);
    m_spinButton->SetJoined(false, rightFree);
    SetBorder({.left = leftFree ? 1 : 0, .top = 1, .right = rightFree ? 1 : 0, .bottom = 1});
    Invalidate();
}

void CKvEditBox::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    if (!m_spinButton) return;
    const std::int32_t w = newRect.Width(), h = newRect.Height();
    m_spinButton->SetGeometry({w - h, 0, w, h}, true);
}

bool CKvValueChangedEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}
