#include "ui/widgets/EditBox.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/TimeCode.h"
#include "raster/Font.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/EditBoxText.h"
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

bool g_insertMode = true;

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

}  // namespace

bool CKvEditBox::IsInsertMode() {
    return g_insertMode;
}

// Editing.

void CKvEditBox::SetCursorPosition(std::int32_t position) {
    // Within the text: a character typed at a position past its end would be written outside it.
    position = Forward(std::clamp(position, 0, Length()));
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
    // Nothing selected, nothing copied: the clipboard keeps what the user put there elsewhere.
    if (m_selectionStart == m_selectionEnd) return;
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
    // One line only, and without the carriage return of a text copied with Windows line ends.
    clip = clip.substr(0, clip.find_first_of("\r\n"));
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
    if ((current.IsEmpty() && !HasFocus()) || EditBoxText::ParsesAsTimeCode(current)) return;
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
    Store(CKvString(flipped.c_str()));  // one character shorter when the sign goes: the cursor stays inside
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
    // Grouped now, not at the next paint: keys that come faster than paints would pile up more than eight digits.
    if (m_type == EEditValueType::TimeCodeDigits) FormatTimeCode();
    if (m_autoComplete) TextEdited();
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
                if (m_autoComplete) {
                    m_commitSuppressed = false;
                    CloseSuggestions();
                }
            }
            return true;
        case EKeyCode::Tab: {
            const CKvString* completion = m_autoComplete ? CurrentCompletion() : nullptr;
            if (!completion) return false;
            if (press) TakeCompletion(*completion, false);
            return true;
        }
        case EKeyCode::Return:
            if (!press) return true;
            if (m_autoComplete) {
                m_commitSuppressed = false;
                if (const CKvString* completion = CurrentCompletion()) {
                    TakeCompletion(*completion, false);
                    return true;
                }
                CloseSuggestions();
            }
            m_returned = true;
            ReleaseFocus();
            return true;
        case EKeyCode::Backspace:
        case EKeyCode::Delete:
            if (!press || m_readOnly) return true;
            if (m_selectionStart == m_selectionEnd) {
                if (m_type == EEditValueType::TimeCodeDigits) StripTimeCode();
                if (code == EKeyCode::Delete) {
                    if (m_cursor < Length()) RemoveRange(m_cursor, NextBoundary(m_cursor));
                } else if (m_cursor > 0) {
                    const std::int32_t start = PreviousBoundary(m_cursor);
                    RemoveRange(start, m_cursor);
                    m_cursor = m_selectionStart = m_selectionEnd = start;
                }
                Invalidate();
            } else {
                if (code == EKeyCode::Delete && key.shift) Copy();
                DeleteSelection();
            }
            if (m_autoComplete) TextEdited();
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
        case EKeyCode::Insert:
            if (bothModifiers) return false;
            if (!press) return true;
            if (key.control) {
                Copy();
            } else if (!m_readOnly) {
                if (key.shift) {
                    Paste();
                    if (m_autoComplete) TextEdited();  // as Control+V does
                } else {
                    g_insertMode = !g_insertMode;
                    Invalidate();
                }
            }
            return true;
        case EKeyCode::Home:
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
        case EKeyCode::End:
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
        case EKeyCode::Left:
        case EKeyCode::Right: {
            if (!press) return true;
            const bool left = code == EKeyCode::Left;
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
        case EKeyCode::Up:
        case EKeyCode::Down:
            if (press && m_autoComplete) {
                const std::int32_t row = m_suggestions->GetCurrentRow();
                if (code == EKeyCode::Up && row > 0) m_suggestions->SetCurrentRow(row - 1, false);
                if (code == EKeyCode::Down && row + 1 < m_suggestions->GetItemCount())
                    m_suggestions->SetCurrentRow(row + 1, false);
                m_suggestions->GetList().ScrollToCurrent();
            }
            return true;
        default:
            break;
    }
    if (bothModifiers) return false;
    if (key.control && (code == EEditKey::X || code == EEditKey::C || code == EEditKey::V)) {
        if (!press) return true;
        if (code == EEditKey::X) Cut();
        if (code == EEditKey::C) Copy();
        if (code == EEditKey::V) Paste();
        if (m_autoComplete && code != EEditKey::C && !m_readOnly) TextEdited();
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

void CKvEditBox::CancelDrag() {
    if (!m_selecting) return;
    m_selecting = false;
    CKvWindow::ReleaseCapture();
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
    if (event.GetType() == EEventType::MenuSelect) return OnSuggestion(static_cast<CKvMenuSelectEvent&>(event));
    return false;
}
