#include "panels/timeline/TimecodeEdit.h"

#include <algorithm>
#include <cmath>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/Button.h"

namespace {

constexpr std::int32_t kPopupWidth = 177;
constexpr std::int32_t kAddRowRise = 32;
// Digit stepper columns: pairs 13 pixels apart, the pairs 19 apart.
constexpr std::int32_t kDigitColumns[8] = {35, 48, 67, 80, 99, 112, 131, 144};

CKvObservableSettings& UserSettings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

double RateOr24(const CKvTimeCode& value) {
    return value.HasFps() ? value.GetFps() : 24.0;
}

bool IsWholeNumber(const CKvString& text, std::int32_t& value) {
    return !text.IsEmpty() && text.ToInt(value);
}

std::int32_t RoundedRate(double fps, bool dropFrame) {
    const CKvTimeCode probe(0, 0, 0, 0, fps, dropFrame);
    return probe.HasFps() ? static_cast<std::int32_t>(probe.GetRoundedFps()) : 24;
}

// The value at another rate, keeping its fields; frames stay below the new rounded rate.
CKvTimeCode WithRate(const CKvTimeCode& value, double fps, bool dropFrame) {
    const auto frames = static_cast<unsigned>(std::max(0, RoundedRate(fps, dropFrame) - 1));
    return CKvTimeCode(value.GetHours(), value.GetMinutes(), value.GetSeconds(), std::min(value.GetFrames(), frames),
                       fps, dropFrame, value.IsNegative());
}

std::int32_t Wrap(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value > high) return low;
    if (value < low) return high;
    return value;
}

bool IsTimecodeField(const CKvEditBox& field) {
    return field.GetValueType() == EEditValueType::TimeCodeDigits;
}

}  // namespace

// --- The popup ---

CKvTimecodeEntryPopup::CKvTimecodeEntryPopup(CKvTimecodeEdit& owner)
    : CKvWindow(&GetUIHost().GetRootContainer(), {0, 0, 1, 1}, {.visible = true, .noSurface = false}, CKvString()),
      m_owner(owner) {
    SetHeldByOwner();  // the field deletes it, also when their container goes first
    SetBorder({1, 1, 1, 1});
    SetClearsFocus(false);
    if (GetUIHost().ComposesAllSurfaces()) {
        SetBackground(0x80000000u);
        // A soft shadow 16 pixels wide all round it, outside it: the popup's own controls stay clear.
        SetShadow(EShadowMode::Drop, 0.5f, 16, {-16, -16, 16, 16});
    } else {
        InheritBackground();
        if ((GetBackground() >> 24) == 0) SetBackground(0xFF2D2D2Du);
    }

    const bool tcOn = owner.IsTimecodeOnly() || !UserSettings().GetBool(CKvString("Timeline.ShowTimeInFrames"), false);
    const auto makeButton = [&](const char* text, const char* icon, bool toggle, const char* name) {
        auto button = std::make_unique<CKvButton>(&GetChildren(), CKvRect{0, 0, 21, 30},
                                                  CKvButtonOptions{.text = CKvString(text),
                                                                   .iconName = CKvString(icon),
                                                                   .toggle = toggle,
                                                                   .name = CKvString(name),
                                                                   .commandTarget = this});
        button->SetClearsFocus(false);
        return button;
    };
    m_tcButton = makeButton("TC", "", true, "TC");
    m_tcButton->SetChecked(tcOn, false);
    m_tcButton->SetEnabled(!owner.IsTimecodeOnly());
    m_addButton = makeButton("+", "", true, "+");
    m_applyButton = makeButton("", "CheckMark", false, "Apply");
    m_signButton = makeButton("-", "", false, "-");
    for (std::int32_t i = 0; i < 16; ++i) {
        CKvString name;
        name.Format("%c%d", i < 8 ? '+' : '-', i % 8);
        m_digitButtons[static_cast<std::size_t>(i)] = makeButton(i < 8 ? "+" : "-", "", false, name.GetText());
    }

    m_mainField = MakeField(tcOn, CKvString(), true);
    const bool addTimecode = UserSettings().GetBool(CKvString("TimeCodeEntry.AddFieldMode"), tcOn);
    m_addField = MakeField(addTimecode, CKvString("TimeCodeEntry.AddFieldMode"), false);

    m_mainValue = CKvTimeCode(0, 0, 0, 0, owner.GetFps(), owner.GetDropFrame());
    const double rate = RateOr24(m_mainValue);
    m_roundedFps = RoundedRate(rate, owner.GetDropFrame());
    m_addValue = CKvTimeCode(0, 0, 0, 0, rate, owner.GetDropFrame());

    const CKvString text = owner.GetText();
    const CKvTimeCode typed = CKvTimeCode::FromText(text, rate, owner.GetDropFrame());
    std::int32_t frames = 0;
    if (text.View().find(':') != std::string_view::npos && typed.IsValid())
        m_mainValue = typed;
    else if (IsWholeNumber(text, frames))
        m_mainValue = CKvTimeCode::FromFrames(frames, rate, owner.GetDropFrame());
    else
        m_mainValue = CKvTimeCode(0, 0, 0, 0, rate, owner.GetDropFrame());

    UpdateGeometry();
    ShowValue(*m_mainField, m_mainValue);
    ShowValue(*m_addField, m_addValue);
    m_mainField->SelectAll();
    FocusField(*m_mainField);
}

CKvTimecodeEntryPopup::~CKvTimecodeEntryPopup() = default;

std::unique_ptr<CKvEditBox> CKvTimecodeEntryPopup::MakeField(bool timecode, const CKvString& name, bool visible) {
    auto field = std::make_unique<CKvEditBox>(
        &GetChildren(), CKvRect{21, 0, 156, 30},
        CKvEditBoxOptions{.visible = visible,
                          .type = timecode ? EEditValueType::TimeCodeDigits : EEditValueType::Integer,
                          .name = name,
                          .notifyMode = 1,
                          .listener = this});
    field->SetKeyFilter(this);
    field->SetFontSize(10.0f);
    return field;
}

void CKvTimecodeEntryPopup::FocusField(CKvEditBox& field) {
    if (GetQueue()) GetQueue()->SetFocus(&field);
}

bool CKvTimecodeEntryPopup::IsTimecodeMode() const {
    return m_tcButton->IsChecked();
}
bool CKvTimecodeEntryPopup::IsAddMode() const {
    return m_addButton->IsChecked();
}

void CKvTimecodeEntryPopup::ShowValue(CKvEditBox& field, const CKvTimeCode& value) const {
    if (IsTimecodeField(field)) {
        field.SetText(value.Format(0), false);
    } else {
        CKvString frames;
        frames.Format("%lld", static_cast<long long>(value.ToFrames()));
        field.SetText(frames, false);
    }
}

CKvTimeCode CKvTimecodeEntryPopup::ReadField(const CKvEditBox& field, double fps, bool dropFrame, bool limitFrames) {
    const CKvString text = field.GetText();
    std::int32_t frames = 0;
    if (text.View().find(':') == std::string_view::npos) {
        if (IsWholeNumber(text, frames)) return CKvTimeCode::FromFrames(frames, fps, dropFrame);
        return CKvTimeCode(0, 0, 0, 0, fps, dropFrame);
    }
    const CKvTimeCode value = CKvTimeCode::FromText(text, fps, dropFrame);
    if (!value.IsValid() && !limitFrames) return CKvTimeCode(0, 0, 0, 0, fps, dropFrame);
    return limitFrames ? WithRate(value, fps, dropFrame) : value;
}

CKvTimeCode CKvTimecodeEntryPopup::ReadMain() const {
    return ReadField(*m_mainField, RateOr24(m_mainValue), m_mainValue.IsDropFrame(), false);
}

CKvTimeCode CKvTimecodeEntryPopup::ReadAdd() const {
    return ReadField(*m_addField, m_roundedFps, false, true);
}

void CKvTimecodeEntryPopup::UpdateGeometry() {
    const bool tc = IsTimecodeMode();
    const bool add = IsAddMode();
    std::int32_t height = tc ? 60 : 30;
    if (add) height += kAddRowRise;  // the add row stands above the main one
    // The popup floats over everything, so that the small windows that hold fields do not cut it off.
    const CKvPoint at = m_owner.GetAbsolutePosition();
    const std::int32_t cx = at.x + m_owner.Width() / 2;
    const std::int32_t cy = at.y + m_owner.Height() / 2;
    const std::int32_t top = cy - (tc ? 60 : 30) / 2 - (add ? kAddRowRise : 0);
    SetGeometry({cx - kPopupWidth / 2, top, cx - kPopupWidth / 2 + kPopupWidth, top + height}, true);
    FitToScreen();
    Layout();
}

void CKvTimecodeEntryPopup::Layout() {
    const bool tc = IsTimecodeMode();
    const bool add = IsAddMode();
    if (add) {
        m_tcButton->SetEnabled(true);
        if (IsTimecodeField(*m_addField) != tc) {
            UserSettings().Set(CKvString("TimeCodeEntry.AddFieldMode"), tc);
            m_addValue = ReadAdd();
            m_addField = MakeField(tc, CKvString("TimeCodeEntry.AddFieldMode"), true);
            ShowValue(*m_addField, m_addValue);
            m_addField->SelectAll();
            FocusField(*m_addField);
        }
        m_addField->SetVisible(true);
    } else {
        m_tcButton->SetEnabled(!m_owner.IsTimecodeOnly());
        if (IsTimecodeField(*m_mainField) != tc) {
            m_mainValue = ReadMain();
            m_mainField = MakeField(tc, CKvString(), true);
            ShowValue(*m_mainField, m_mainValue);
            m_mainField->SelectAll();
            FocusField(*m_mainField);
        }
        m_addField->SetVisible(false);
    }
    m_applyButton->SetVisible(add);

    const std::int32_t y0 = tc ? 15 : 0;
    const std::int32_t mainY = add ? y0 + (tc ? 47 : 32) : y0;
    CKvEditBox& upper = add ? *m_addField : *m_mainField;
    upper.SetGeometry({21, y0, 156, y0 + 30}, true);
    if (add) m_mainField->SetGeometry({21, mainY, 156, mainY + 30}, true);
    m_tcButton->SetGeometry({0, y0, 21, y0 + 30}, true);
    if (add) {
        m_applyButton->SetGeometry({156, y0, 177, y0 + 30}, true);
        m_addButton->SetGeometry({156, mainY, 177, mainY + 30}, true);
    } else {
        m_addButton->SetGeometry({156, y0, 177, y0 + 30}, true);
    }
    for (std::int32_t i = 0; i < 16; ++i) {
        CKvButton& button = *m_digitButtons[static_cast<std::size_t>(i)];
        button.SetVisible(tc);
        const std::int32_t x = kDigitColumns[i % 8];
        const std::int32_t y = i < 8 ? 0 : 47;
        button.SetGeometry({x, y, x + 13, y + 13}, true);
    }
    m_signButton->SetVisible(tc);
    m_signButton->SetGeometry({22, 47, 35, 60}, true);
}

void CKvTimecodeEntryPopup::SetFps(double fps, bool dropFrame) {
    const auto convert = [&](CKvEditBox& field, CKvTimeCode& value) {
        std::int32_t frames = 0;
        if (IsWholeNumber(field.GetText(), frames)) {
            value = CKvTimeCode::FromFrames(frames, fps, dropFrame);
            return;
        }
        value = WithRate(value, fps, dropFrame);
        ShowValue(field, value);
    };
    m_mainValue = ReadMain();
    convert(*m_mainField, m_mainValue);
    m_addValue = ReadAdd();
    convert(*m_addField, m_addValue);
}

CKvTimeCode CKvTimecodeEntryPopup::StepDigit(const CKvTimeCode& value, std::int32_t position, std::int32_t direction,
                                             std::int32_t roundedFps) {
    auto hours = static_cast<std::int32_t>(value.GetHours());
    auto minutes = static_cast<std::int32_t>(value.GetMinutes());
    auto seconds = static_cast<std::int32_t>(value.GetSeconds());
    auto frames = static_cast<std::int32_t>(value.GetFrames());
    const std::int32_t d = direction;
    const auto tens = [&](std::int32_t v) { return std::min(10 * Wrap(v / 10 + d, 0, 5) + v % 10, 59); };
    const auto units = [&](std::int32_t v) { return std::min(10 * (v / 10) + Wrap(v % 10 + d, 0, 9), 59); };
    switch (position) {
        case 0:
            hours = std::min(10 * Wrap(hours / 10 + d, 0, 2) + hours % 10, 23);
            break;
        case 1: {
            const std::int32_t h = 10 * (hours / 10) + Wrap(hours % 10 + d, 0, 9);
            hours = h >= 24 ? 20 : h;
            break;
        }
        case 2:
            minutes = tens(minutes);
            break;
        case 3:
            minutes = units(minutes);
            break;
        case 4:
            seconds = tens(seconds);
            break;
        case 5:
            seconds = units(seconds);
            break;
        case 6: {
            const std::int32_t m = roundedFps - 1;
            std::int32_t t = frames / 10 + d;
            if (t > m / 10) t = 0;
            if (t < 0) t = m / 10;
            frames = std::min(m, frames % 10 + 10 * t);
            break;
        }
        case 7: {
            const std::int32_t f = 10 * (frames / 10) + Wrap(frames % 10 + d, 0, 9);
            frames = f > roundedFps - 1 ? 10 * (roundedFps / 10) : f;
            break;
        }
        default:
            break;
    }
    return CKvTimeCode(static_cast<unsigned>(hours), static_cast<unsigned>(minutes), static_cast<unsigned>(seconds),
                       static_cast<unsigned>(frames), value.GetFps(), value.IsDropFrame(), value.IsNegative());
}

void CKvTimecodeEntryPopup::StepTarget(std::int32_t position, std::int32_t direction) {
    const bool add = IsAddMode();
    CKvEditBox& field = add ? *m_addField : *m_mainField;
    CKvTimeCode& value = add ? m_addValue : m_mainValue;
    const CKvTimeCode read = ReadField(field, add ? m_roundedFps : RateOr24(value), value.IsDropFrame(), true);
    value = StepDigit(read, position, direction, m_roundedFps);
    ShowValue(field, value);
}

void CKvTimecodeEntryPopup::Negate() {
    const bool add = IsAddMode();
    CKvEditBox& field = add ? *m_addField : *m_mainField;
    CKvTimeCode& value = add ? m_addValue : m_mainValue;
    const CKvTimeCode read = add ? ReadAdd() : ReadMain();
    value = CKvTimeCode(read.GetHours(), read.GetMinutes(), read.GetSeconds(), read.GetFrames(), read.GetFps(),
                        read.IsDropFrame(), !read.IsNegative());
    ShowValue(field, value);
}

void CKvTimecodeEntryPopup::SetTimecodeMode(bool on) {
    if (!m_tcButton->IsEnabled()) return;  // a time-code-only field never turns to frames
    if (m_tcButton->IsChecked() != on) m_tcButton->SetChecked(on, false);
    UpdateGeometry();
}

void CKvTimecodeEntryPopup::ToggleAddMode() {
    if (IsAddMode()) {
        m_tcButton->SetChecked(IsTimecodeField(*m_addField), false);
        UpdateGeometry();
        m_mainField->CollapseSelection();
        FocusField(*m_addField);
        m_addField->SelectAll();
    } else {
        m_tcButton->SetChecked(IsTimecodeField(*m_mainField), false);
        FocusField(*m_mainField);
        UpdateGeometry();
    }
}

void CKvTimecodeEntryPopup::Apply() {
    m_addValue = ReadAdd();
    m_mainValue = ReadMain();
    m_mainValue.AddFrames(m_addValue.ToFrames());
    m_addButton->SetChecked(false, false);
    m_tcButton->SetChecked(IsTimecodeField(*m_mainField), false);
    ShowValue(*m_mainField, m_mainValue);
    UpdateGeometry();
    FocusField(*m_mainField);
}

CKvString CKvTimecodeEntryPopup::ResultText() const {
    const CKvString text = m_mainField->GetText();
    if (!IsTimecodeMode() || !IsTimecodeField(*m_mainField)) return text;
    CKvTimeCode value = CKvTimeCode::FromText(text, RateOr24(m_mainValue), m_mainValue.IsDropFrame());
    // A time code keeps the fields typed even when they pass the rate; lowered below.
    if (text.View().find(':') == std::string_view::npos) value = m_mainValue;
    auto frames = static_cast<std::int32_t>(value.GetFrames());
    if (frames >= m_roundedFps) {
        const std::int32_t own = value.HasFps() ? static_cast<std::int32_t>(value.GetRoundedFps()) : m_roundedFps;
        frames = std::min(m_roundedFps, own) - 1;
    }
    CKvString result;
    result.Format("%s%02u:%02u:%02u:%02i", value.IsNegative() ? "-" : "", value.GetHours(), value.GetMinutes(),
                  value.GetSeconds(), frames);
    return result;
}

void CKvTimecodeEntryPopup::Reply(const CKvString& text) {
    if (m_replied || !GetQueue()) return;
    m_replied = true;
    GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(&m_owner, this, text));
}

void CKvTimecodeEntryPopup::OnFieldCommitted(const CKvValueChangedEvent& change) {
    CKvEventTarget* focus = GetQueue() ? GetQueue()->GetFocus() : nullptr;
    if (focus == m_mainField.get() || focus == m_addField.get()) return;  // the focus moved between the fields
    if (m_addField->IsVisible()) {
        if (change.returned) {
            Apply();
            return;
        }
        m_addButton->SetChecked(false, false);
        m_tcButton->SetChecked(IsTimecodeField(*m_mainField), false);
        UpdateGeometry();
        FocusField(*m_mainField);
        return;
    }
    Reply(change.escaped ? CKvString() : ResultText());
}

bool CKvTimecodeEntryPopup::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& click = static_cast<const CKvButtonEvent&>(event);
            if (click.kind != EButtonEventKind::Click) return true;
            const CKvButton* source = click.source;
            if (source == m_signButton.get()) {
                Negate();
            } else if (source == m_tcButton.get()) {
                UpdateGeometry();
            } else if (source == m_addButton.get()) {
                ToggleAddMode();
            } else if (source == m_applyButton.get()) {
                Apply();
            } else {
                for (std::int32_t i = 0; i < 16; ++i)
                    if (source == m_digitButtons[static_cast<std::size_t>(i)].get()) StepTarget(i % 8, i < 8 ? 1 : -1);
            }
            return true;
        }
        case EEventType::Key: {
            const auto& key = static_cast<const CKvKeyEvent&>(event);
            const char16_t c = key.character;
            if (c == u'-' && IsTimecodeMode()) {
                if (key.pressed) Negate();
                return true;
            }
            if (c == u'f' || c == u'F' || c == u't' || c == u'T') {
                if (key.pressed) SetTimecodeMode(c == u't' || c == u'T');
                return true;
            }
            if (c == u'+') {
                if (key.pressed) {
                    m_addButton->SetChecked(!m_addButton->IsChecked(), false);
                    ToggleAddMode();
                }
                return true;
            }
            return false;
        }
        case EEventType::ValueChanged: {
            const auto& change = static_cast<const CKvValueChangedEvent&>(event);
            if (change.source == m_mainField.get() || change.source == m_addField.get()) OnFieldCommitted(change);
            return true;
        }
        case EEventType::Mouse:
            return true;
        default:
            return false;
    }
}

// --- The field ---

CKvTimecodeEdit::CKvTimecodeEdit(CKvWindowContainer* parent, const CKvRect& rect, bool timecodeOnly,
                                 const CKvString& name, bool notifyAlways, CKvEventTarget* listener)
    : CKvEditBox(parent, rect, CKvEditBoxOptions{.name = name, .style = 2, .listener = listener}),
      m_reportTo(listener ? listener : (parent ? parent->GetOwner() : nullptr)),
      m_timecodeOnly(timecodeOnly),
      m_notifyAlways(notifyAlways) {
    CKvObservableSettings& settings = UserSettings();
    m_fps =
        settings.GetDouble(CKvString("Playback.BaseFps"), settings.GetDouble(CKvString("Playback.DefaultFPS"), 24.0));
}

CKvTimecodeEdit::~CKvTimecodeEdit() {
    m_popup.reset();
}

void CKvTimecodeEdit::OnFocusIn() {
    m_popup.reset();
    m_popup = std::make_unique<CKvTimecodeEntryPopup>(*this);
    m_popup->BringToFront();
}

bool CKvTimecodeEdit::OnMouse(CKvMouseEvent& mouse) {
    // A press gives the focus, which opens the popup, before it raises this field's windows: the popup goes back
    // on top once they are up. The field neither selects nor holds the mouse: the popup covers it, so the release
    // of this press may go to the popup, and a capture left here would take every later click.
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            if (m_popup) m_popup->BringToFront();
            return true;
        case EMouseKind::LeftRelease:
        case EMouseKind::LeftDoubleClick:
        case EMouseKind::Move:
            return true;
        default:
            return CKvEditBox::OnEvent(mouse);
    }
}

void CKvTimecodeEdit::OnFocusOut() {
    // The popup took the focus: its answer notifies instead.
    Invalidate();
}

bool CKvTimecodeEdit::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message && m_popup &&
        static_cast<const CKvMessageEvent&>(event).GetData() == m_popup.get()) {
        const CKvString reply = static_cast<const CKvMessageEvent&>(event).GetName();
        m_popup.reset();
        const bool changed = !reply.IsEmpty() && reply.View() != GetText().View();
        if (changed) SetText(reply, false);
        if (!changed && !m_notifyAlways) return true;
        if (m_reportTo && GetQueue())
            GetQueue()->PostEvent(std::make_unique<CKvValueChangedEvent>(m_reportTo, this, GetValue(), 1, changed,
                                                                         !reply.IsEmpty(), reply.IsEmpty()));
        return true;
    }
    if (event.GetType() == EEventType::Key) return false;  // typing goes to the popup
    if (event.GetType() == EEventType::Mouse) return OnMouse(static_cast<CKvMouseEvent&>(event));
    return CKvEditBox::OnEvent(event);
}

void CKvTimecodeEdit::SetFps(double fps, bool dropFrame) {
    if (std::fabs(fps - m_fps) <= 1e-9 && dropFrame == m_dropFrame) return;
    if (m_popup) {
        m_popup->SetFps(fps, dropFrame);
    } else {
        const CKvString text = GetText();
        std::int32_t frames = 0;
        if (!text.IsEmpty() && !IsWholeNumber(text, frames)) {
            const CKvTimeCode old = CKvTimeCode::FromText(text, m_fps, m_dropFrame);
            SetText(WithRate(old, fps, dropFrame).Format(1), false);
        }
    }
    m_fps = fps;
    m_dropFrame = dropFrame;
}
