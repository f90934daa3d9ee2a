#include "ui/widgets/EditBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "core/Dictionary.h"
#include "core/TimeCode.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

namespace EEditKey {
inline constexpr std::uint32_t SelectAll = 0xFF00;
inline constexpr std::uint32_t Clear = 0xFF01;
inline constexpr std::uint32_t ToggleSign = 0xFF02;
inline constexpr std::uint32_t X = 88;
inline constexpr std::uint32_t C = 67;
inline constexpr std::uint32_t V = 86;
}  // namespace EEditKey

constexpr std::uint32_t kPlaceholderColour = 0xFFB4B4B4u;
constexpr std::uint32_t kSelectionColour = 0xFFC8C8C8u;
constexpr std::uint32_t kSelectedTextColour = 0xFF000000u;

bool g_insertMode = true;

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

std::string Utf8Of(char16_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool ParsesAsTimeCode(const CKvString& text) {
    return CKvProperty(CKvString(), text).ParseTimeCode(0, false).has_value();
}

}  // namespace

bool CKvEditBox::IsInsertMode() {
    return g_insertMode;
}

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
    while (position >= 0 && position < static_cast<std::int32_t>(text.size()) && IsContinuation(text[position]))
        ++position;
    return position;
}

std::int32_t CKvEditBox::Backward(std::int32_t position) const {
    const std::string_view text = m_value.GetString().View();
    while (position > 0 && position < static_cast<std::int32_t>(text.size()) && IsContinuation(text[position]))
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
    if (std::count(s.begin(), s.end(), ':') > 2) return ParsesAsTimeCode(text);
    const bool minus = !s.empty() && s[0] == '-';
    std::string digits = minus ? s.substr(1) : s;
    if (digits.find(':') == std::string::npos) {
        if (m_type == EEditValueType::TimeCodeOrFrames) {
            std::int32_t frames = 0;
            return text.ToInt(frames);  // a frame count, kept as typed
        }
        if (digits.size() >= 3) {
            std::string grouped;
            int groups = 0;
            for (std::size_t end = digits.size(); end > 0;) {
                const std::size_t begin = end >= 2 ? end - 2 : 0;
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
    return ParsesAsTimeCode(m_value.GetString());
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
                accepted = m_value.GetString().ToUInt(v);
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
    m_cursor = std::min(m_cursor, Length());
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
    m_returned = false;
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

void CKvEditBox::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvWindow::SetEnabled(enabled);
    if (m_spinButton) m_spinButton->SetEnabled(enabled);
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

// Editing.

void CKvEditBox::SetCursorPosition(std::int32_t position) {
    position = Forward(position);
    if (position == m_cursor) return;
    m_cursor = position;
    if (position != m_selectionStart && position != m_selectionEnd) m_selectionStart = m_selectionEnd = position;
    Invalidate();
}

void CKvEditBox::SetSelection(std::int32_t a, std::int32_t b) {
    std::int32_t start = std::min(a, b), end = std::max(a, b);
    end = Forward(std::clamp(end, 0, Length()));
    start = Backward(std::clamp(start, 0, Length()));
    if (start == m_selectionStart && end == m_selectionEnd) return;
    m_selectionStart = start;
    m_selectionEnd = m_cursor = end;
    Invalidate();
}

void CKvEditBox::SelectAll() {
    SetSelection(0, Length());
}

void CKvEditBox::CollapseSelection() {
    m_cursor = m_selectionStart = m_selectionEnd = m_rightAligned ? Length() : 0;
    Invalidate();
}

void CKvEditBox::RemoveRange(std::int32_t from, std::int32_t to) {
    std::string text(m_value.GetString().View());
    text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    m_value.SetString(CKvString(text.c_str()));
}

void CKvEditBox::DeleteSelection() {
    if (m_type == EEditValueType::TimeCodeDigits) {
        StripTimeCode();
        Invalidate();
    }
    if (m_selectionStart == m_selectionEnd) return;
    m_cursor = m_selectionStart;
    RemoveRange(m_selectionStart, m_selectionEnd);
    m_selectionEnd = m_selectionStart;
    Invalidate();
}

void CKvEditBox::Copy() {
    const std::string_view text = m_value.GetString().View();
    const std::string selected(text.substr(static_cast<std::size_t>(m_selectionStart),
                                           static_cast<std::size_t>(m_selectionEnd - m_selectionStart)));
    GetUIHost().SetClipboardText(CKvString(selected.c_str()));
}

void CKvEditBox::Cut() {
    if (m_readOnly) return;
    Copy();
    DeleteSelection();
}

void CKvEditBox::Paste() {
    if (m_readOnly) return;
    DeleteSelection();
    std::string clip(GetUIHost().GetClipboardText().View());
    clip = clip.substr(0, clip.find('\n'));  // one line only
    std::string text(m_value.GetString().View());
    text.insert(static_cast<std::size_t>(m_cursor), clip);
    m_value.SetString(CKvString(text.c_str()));
    Invalidate();
}

void CKvEditBox::SetReadOnly(bool readOnly) {
    if (readOnly == m_readOnly) return;
    m_readOnly = readOnly;
    if (HasFocus()) ReleaseFocus();
    Invalidate();
}

void CKvEditBox::SetFontSize(float size) {
    if (std::fabs(size - m_fontSize) <= 0.001f) return;
    m_fontSize = size;
    Invalidate();
}

void CKvEditBox::SetSpinButtonVisible(bool visible) {
    if (!m_spinButton || m_spinButton->IsVisible() == visible) return;
    m_spinButton->SetVisible(visible);
    UpdateJoin(false);
    Invalidate();
}

void CKvEditBox::SetLabelLook(bool labelLook, std::uint8_t elideMode) {
    m_labelLook = labelLook;
    m_elideMode = elideMode;
    Invalidate();
}

// Time codes typed as digits.

void CKvEditBox::StripTimeCode() {
    std::string text(m_value.GetString().View());
    std::int32_t* positions[] = {&m_cursor, &m_selectionStart, &m_selectionEnd};
    m_negative = !text.empty() && text[0] == '-';
    if (m_negative) {
        text.erase(0, 1);
        for (std::int32_t* p : positions)
            if (*p > 0) --*p;
    }
    std::string stripped;
    std::int32_t originals[3] = {m_cursor, m_selectionStart, m_selectionEnd};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ':') {
            stripped += text[i];
            continue;
        }
        for (int k = 0; k < 3; ++k)
            if (originals[k] > static_cast<std::int32_t>(i)) --*positions[k];
    }
    m_value.SetString(CKvString(stripped.c_str()));
}

void CKvEditBox::FormatTimeCode() {
    const CKvString current = m_value.GetString();
    if ((current.IsEmpty() && !HasFocus()) || ParsesAsTimeCode(current)) return;
    std::string text(current.View());
    std::int32_t* positions[] = {&m_cursor, &m_selectionStart, &m_selectionEnd};
    if (text.size() > 8) {
        const auto removed = static_cast<std::int32_t>(text.size() - 8);
        text = text.substr(text.size() - 8);
        for (std::int32_t* p : positions) *p = std::max(0, *p - removed);
    } else {
        const auto added = static_cast<std::int32_t>(8 - text.size());
        text = std::string(static_cast<std::size_t>(added), '0') + text;
        for (std::int32_t* p : positions) *p += added;
    }
    for (std::int32_t* p : positions)
        if (*p > 0) *p += (*p - 1) / 2;  // over the colons
    std::string grouped =
        text.substr(0, 2) + ":" + text.substr(2, 2) + ":" + text.substr(4, 2) + ":" + text.substr(6, 2);
    if (m_negative) {
        grouped = "-" + grouped;
        for (std::int32_t* p : positions) ++*p;
    }
    m_value.SetString(CKvString(grouped.c_str()));
}

void CKvEditBox::ToggleTimeCodeSign() {
    m_selectionStart = m_selectionEnd = m_cursor;
    const CKvTimeCode code = m_value.GetTimeCode(CKvTimeCode());
    const std::string text(code.Format(0).View());
    // The same time code with its sign flipped.
    const std::string flipped = (!text.empty() && text[0] == '-') ? text.substr(1) : "-" + text;
    m_value.SetString(CKvString(flipped.c_str()));
    Invalidate();
}

// Keys and characters.

bool CKvEditBox::FilterCharacter(char16_t& c) {
    const bool digit = c >= u'0' && c <= u'9';
    switch (m_type) {
        case EEditValueType::Text:
            return true;
        case EEditValueType::Float:
            if (c == u',') c = u'.';
            return digit || c == u'+' || c == u'-' || c == u'e' || c == u'E' || c == u'.';
        case EEditValueType::Integer:
            return digit || c == u'+' || c == u'-';
        case EEditValueType::Unsigned:
        case EEditValueType::TimeCodeDigits:
            return digit || c == u'+';
        case EEditValueType::TimeCodeOrFrames:
            if (c == u';' || c == u'.' || c == u',') c = u':';
            return digit || c == u'+' || c == u'-' || c == u':';
    }
    return false;
}

void CKvEditBox::InsertCharacter(char16_t character) {
    if (m_type == EEditValueType::TimeCodeDigits && character == u'-') {
        ToggleTimeCodeSign();
        return;
    }
    if (!FilterCharacter(character)) return;
    DeleteSelection();
    std::string text(m_value.GetString().View());
    std::int32_t replaced = 0;
    if (!g_insertMode && m_cursor < Length()) replaced = NextBoundary(m_cursor) - m_cursor;
    const std::string inserted = Utf8Of(character);
    text = text.substr(0, static_cast<std::size_t>(m_cursor)) + inserted +
           text.substr(static_cast<std::size_t>(m_cursor + replaced));
    m_value.SetString(CKvString(text.c_str()));
    m_cursor = m_selectionStart = m_selectionEnd = m_cursor + static_cast<std::int32_t>(inserted.size());
    if (m_growWithText) {
        const std::int32_t width = TextWidth(Length());
        if (width >= Width() - 30) {
            const CKvRect& r = GetRect();
            SetGeometry({r.left, r.top, r.left + width + 35, r.bottom}, true);
            OnAutoGrown();
        }
    }
    Invalidate();
}

bool CKvEditBox::OnKey(const CKvKeyEvent& key) {
    if (!HasFocus()) return false;
    if (m_selecting) return true;
    if (m_keyFilter) {
        CKvKeyEvent copy(key.target, key.keyCode, key.character, key.pressed, key.shift, key.control, key.alt);
        if (m_keyFilter->OnEvent(copy)) return true;
    }
    const bool bothModifiers = key.shift && key.control;
    const std::uint32_t code = key.keyCode;
    const bool press = key.pressed;
    switch (code) {
        case EKeyCode::Escape:
            if (press) {
                m_value.AssignValue(m_committed);
                m_escaped = true;
                ReleaseFocus();
            }
            return true;
        case EKeyCode::Tab:
            return false;
        case EKeyCode::Return:
            if (press) {
                m_returned = true;
                ReleaseFocus();
            }
            return true;
        case EWidgetKey::Backspace:
        case EWidgetKey::Delete:
            if (!press || m_readOnly) return true;
            if (m_selectionStart == m_selectionEnd) {
                if (m_type == EEditValueType::TimeCodeDigits) StripTimeCode();
                if (code == EWidgetKey::Delete) {
                    if (m_cursor < Length()) RemoveRange(m_cursor, NextBoundary(m_cursor));
                } else if (m_cursor > 0) {
                    const std::int32_t start = PreviousBoundary(m_cursor);
                    RemoveRange(start, m_cursor);
                    m_cursor = m_selectionStart = m_selectionEnd = start;
                }
                Invalidate();
            } else {
                if (code == EWidgetKey::Delete && key.shift) Copy();
                DeleteSelection();
            }
            return true;
        case EEditKey::SelectAll:
            if (press) SelectAll();
            return true;
        case EEditKey::Clear:
            if (press && !m_readOnly) {
                SelectAll();
                DeleteSelection();
            }
            return true;
        case EEditKey::ToggleSign:
            if (press && !m_readOnly) {
                CollapseSelection();
                std::string text(m_value.GetString().View());
                if (text.empty()) {
                    text = "-";
                } else if (text[0] == '-') {
                    text.erase(0, 1);
                } else {
                    text = "-" + text;
                }
                m_value.SetString(CKvString(text.c_str()));
                Invalidate();
            }
            return true;
        case EWidgetKey::Insert:
            if (bothModifiers) return false;
            if (!press) return true;
            if (key.control) {
                Copy();
            } else if (!m_readOnly) {
                if (key.shift) {
                    Paste();
                } else {
                    g_insertMode = !g_insertMode;
                    Invalidate();
                }
            }
            return true;
        case EWidgetKey::Home:
            if (bothModifiers) return false;
            if (!press) return true;
            if (key.shift) {
                if (m_cursor == m_selectionEnd) {
                    m_selectionEnd = m_selectionStart;
                } else if (m_cursor != m_selectionStart) {
                    m_selectionEnd = m_cursor;
                }
            } else {
                m_selectionEnd = 0;
            }
            m_cursor = m_selectionStart = 0;
            Invalidate();
            return true;
        case EWidgetKey::End:
            if (bothModifiers) return false;
            if (!press) return true;
            if (key.shift) {
                if (m_cursor == m_selectionStart) {
                    m_selectionStart = m_selectionEnd;
                } else if (m_cursor != m_selectionEnd) {
                    m_selectionStart = m_cursor;
                }
            } else {
                m_selectionStart = Length();
            }
            m_cursor = m_selectionEnd = Length();
            Invalidate();
            return true;
        case EWidgetKey::Left:
        case EWidgetKey::Right: {
            if (bothModifiers) return false;
            if (!press) return true;
            const bool left = code == EWidgetKey::Left;
            if (key.shift) {
                const std::int32_t old = m_cursor;
                const std::int32_t moved = left ? PreviousBoundary(old) : NextBoundary(old);
                if (moved != old) {
                    m_cursor = moved;
                    if (old == m_selectionStart) {
                        m_selectionStart = moved;
                    } else if (old == m_selectionEnd) {
                        m_selectionEnd = moved;
                    } else {
                        m_selectionStart = std::min(old, moved);
                        m_selectionEnd = std::max(old, moved);
                    }
                    if (m_selectionStart > m_selectionEnd) std::swap(m_selectionStart, m_selectionEnd);
                }
            } else if (m_selectionStart == m_selectionEnd) {
                m_cursor = m_selectionStart = m_selectionEnd =
                    left ? PreviousBoundary(m_cursor) : NextBoundary(m_cursor);
            } else {
                m_cursor = left ? m_selectionStart : m_selectionEnd;
                m_selectionStart = m_selectionEnd = m_cursor;
            }
            Invalidate();
            return true;
        }
        case EWidgetKey::Up:
        case EWidgetKey::Down:
            return !bothModifiers;
        default:
            break;
    }
    if (bothModifiers) return false;
    if (key.control && (code == EEditKey::X || code == EEditKey::C || code == EEditKey::V)) {
        if (!press) return true;
        if (code == EEditKey::X) Cut();
        if (code == EEditKey::C) Copy();
        if (code == EEditKey::V) Paste();
        return true;
    }
    if (key.character == 0 || code == 0) return false;
    if (press && !m_readOnly) InsertCharacter(key.character);
    return true;
}

// The mouse.

std::int32_t CKvEditBox::TextWidth(std::int32_t bytes) {
    const std::string prefix(m_value.GetString().View().substr(0, static_cast<std::size_t>(bytes)));
    if (prefix.empty()) return 0;
    std::int32_t first = 0, last = 0;
    const CKvTextSize size = WidgetText::Font().MeasureText(prefix.c_str(), m_fontSize, &first, &last);
    return size.width + std::max(0, last);
}

std::int32_t CKvEditBox::NearestBoundary(std::int32_t localX) {
    std::int32_t x = localX - m_textInset;
    if (m_rightAligned) x += TextWidth(Length()) - Width() + 4;
    std::int32_t best = 0;
    std::int32_t bestDistance = std::abs(x);
    for (std::int32_t b = NextBoundary(0); b <= Length() && b != best; b = NextBoundary(b)) {
        const std::int32_t distance = std::abs(TextWidth(b) - x);
        if (distance >= bestDistance) break;
        best = b;
        bestDistance = distance;
    }
    return best;
}

bool CKvEditBox::OnMouse(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            SetCapture(true);
            m_cursor = m_selectionStart = m_selectionEnd = m_anchor = NearestBoundary(local.x);
            m_selecting = true;
            Invalidate();
            break;
        case EMouseKind::LeftRelease:
            CKvWindow::ReleaseCapture();
            m_selecting = false;
            break;
        case EMouseKind::Move:
            if (m_selecting) {
                const std::int32_t boundary = NearestBoundary(local.x);
                SetSelection(m_anchor, boundary);
                m_cursor = boundary;
            }
            break;
        case EMouseKind::LeftDoubleClick:
            SelectAll();
            break;
        case EMouseKind::Enter:
        case EMouseKind::EnterAncestor:
        case EMouseKind::Leave:
        case EMouseKind::LeaveAncestor:
            if (m_labelLook) {
                m_hot = mouse.kind == EMouseKind::Enter || mouse.kind == EMouseKind::EnterAncestor;
                Invalidate();
            }
            break;
        default:
            break;
    }
    return HasFocus() || m_frameDrawn;
}

bool CKvEditBox::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) return OnKey(static_cast<CKvKeyEvent&>(event));
    if (event.GetType() == EEventType::Mouse) return OnMouse(static_cast<CKvMouseEvent&>(event));
    return false;
}

// Painting.

void CKvEditBox::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const bool focused = HasFocus();
    std::int32_t number = 0;
    if (!focused && m_plusSign && m_value.GetString().ToInt(number) && number > 0 &&
        m_value.GetString().View().substr(0, 1) != "+")
        SetText(CKvString(("+" + std::string(m_value.GetString().View())).c_str()), false);
    CKvRect r = paintRect;
    if (m_spinButton && m_spinButton->IsVisible()) r.right -= Height() - 1 - (m_spinButton->IsRightFree() ? 0 : 1);
    const bool framed = m_alwaysFramed || (!m_neverFramed && (m_hot || focused || !m_labelLook));
    if (framed && m_frameImage) {
        const std::int32_t row = focused ? 25 : 0;
        DrawFrame(scope, *m_frameImage, {0, row, 17, row + 25}, {8, row + 11}, r);
        m_frameDrawn = true;
    } else {
        scope.Clear(GetBackground());
        m_frameDrawn = false;
    }
    if (m_type == EEditValueType::TimeCodeDigits) FormatTimeCode();
    const CKvMargins& m = GetBorderMargins();
    const CKvRect content{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
    CKvRect area{content.left + m_textInset, content.top + 2, content.right - 2, content.bottom - 2};
    CKvFont& font = WidgetText::Font();
    const CKvString text = m_value.GetString();
    const CKvPoint centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    const bool atStart = m_elideMode == 1;
    if (text.IsEmpty() && !m_placeholder.IsEmpty()) {
        const CKvString shown = font.ElideText(m_placeholder.GetText(), m_fontSize, area.Width(), atStart, true);
        scope.DrawTextClipped(shown.GetText(), centre, area, font, m_fontSize, kPlaceholderColour, 2, 2, nullptr);
    }
    if (m_labelLook && !focused) {
        const CKvString shown = font.ElideText(text.GetText(), m_fontSize, area.Width(), atStart, true);
        scope.DrawTextClipped(shown.GetText(), centre, area, font, m_fontSize, m_textColour, 2, 2, nullptr);
        return;
    }
    const bool caret = focused && !(m_spinButton && m_spinButton->IsPressed());
    const std::int32_t x0 = TextWidth(m_cursor);
    std::int32_t x1 = x0 + 1;
    if (!g_insertMode) {
        x1 = TextWidth(NextBoundary(m_cursor));
        if (x1 == x0) x1 = x0 + 5;
    }
    std::int32_t left = area.left;
    if (m_rightAligned) {
        left = area.right - TextWidth(Length());
    } else if (caret && x1 > area.Width()) {
        left -= x1 - area.Width();  // keeps the caret in view at the right edge
    }
    const std::string_view all = text.View();
    const bool enabled = IsEnabled();
    const std::size_t s = enabled ? static_cast<std::size_t>(m_selectionStart) : all.size();
    const std::size_t e = enabled ? static_cast<std::size_t>(m_selectionEnd) : all.size();
    const std::string parts[3] = {std::string(all.substr(0, s)), std::string(all.substr(s, e - s)),
                                  std::string(all.substr(e))};
    const std::int32_t y = (area.top + area.bottom) / 2;
    const std::uint32_t colour = enabled ? m_textColour : WidgetText::kDisabledColour;
    std::int32_t previousGlyph = -1;
    std::int32_t x = left;
    for (int i = 0; i < 3; ++i) {
        if (parts[i].empty()) continue;
        const std::int32_t endX = left + TextWidth(static_cast<std::int32_t>(i == 0 ? s : i == 1 ? e : all.size()));
        if (i == 1) scope.FillRect({x, area.top, endX, area.bottom}, kSelectionColour, true);
        scope.DrawTextClipped(parts[i].c_str(), {x, y}, content, font, m_fontSize,
                              i == 1 ? kSelectedTextColour : colour, 0, 2, &previousGlyph);
        x = endX;
    }
    if (caret) scope.XorRect({left + x0, area.top, left + x1, area.bottom}, 0x00FFFFFFu);
}
