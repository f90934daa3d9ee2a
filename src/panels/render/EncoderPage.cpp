#include "panels/render/EncoderPage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/settings/ObservableSettings.h"
#include "core/settings/Property.h"
#include "markup/MarkupElement.h"
#include "raster/Font.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

[[nodiscard]] bool ParseWholeUnsigned(const std::string& text, std::uint32_t& value) {
    if (text.empty()) return false;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failed == std::errc() && end == text.data() + text.size();
}

[[nodiscard]] std::optional<double> ParseWholeDouble(const CKvString& text) {
    const std::string s = text.Str();
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return value;
}

[[nodiscard]] std::optional<bool> ParseBoolText(const CKvString& text) {
    CKvProperty property;
    property.SetString(text);
    return property.ParseBool();
}

// A list attribute: "," separates, unless the text starts with "|", which then separates instead. Empty tokens
// are skipped; blanks belong to their tokens.
[[nodiscard]] std::vector<CKvString> SplitList(const CKvString& text) {
    std::string s = text.Str();
    char separator = ',';
    if (!s.empty() && s.front() == '|') {
        separator = '|';
        s.erase(0, 1);
    }
    std::vector<CKvString> tokens;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = s.find(separator, start);
        const std::string token = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!token.empty()) tokens.emplace_back(token.c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return tokens;
}

// A slider's value as the profile keeps it: 15 decimals, the redundant zeros dropped.
[[nodiscard]] CKvString NumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15f", value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return CKvString(s.c_str());
}

}  // namespace

CKvEncoderPage::CKvEncoderPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText)
    : CKvMarkupView(parent, rect, false, false),
      m_profile(std::make_unique<CKvObservableSettings>(&m_profileText, CKvString("EncodingProfile"), true)),
      m_template(templateText) {
    SetBackground(0xFF2B2B2Bu);
}

CKvEncoderPage::~CKvEncoderPage() {
    Attach(false);
    CKvMarkupDocument::Clear();
}

IKvSettings& CKvEncoderPage::GetProfile() {
    return *m_profile;
}

CKvString CKvEncoderPage::GetEncoderID() const {
    return m_profile->GetString(CKvString("EncoderID"), CKvString());
}

CKvString CKvEncoderPage::GetProfileText() {
    (void)m_profile->Save(false);
    return m_profileText;
}

void CKvEncoderPage::SetProfileText(const CKvString& text) {
    Attach(false);
    m_profile->Clear();
    m_profileText = text;
    (void)m_profile->Load();
    m_built = true;  // a loaded preset keeps its keys: the first showing does not prune them
    Rebuild(false);
}

void CKvEncoderPage::Attach(bool attach) {
    if (attach) {
        m_profile->AddListener(this);
        m_profile->SetValidator(this);
    } else {
        m_profile->RemoveListener(this);
        m_profile->SetValidator(nullptr);
    }
}

void CKvEncoderPage::Rebuild(bool prune) {
    Attach(false);
    if (prune) PruneProfile();
    CKvMarkupDocument::Clear();
    m_bindings.clear();
    m_reloadKeys.clear();
    m_refreshKeys.clear();
    m_sender = nullptr;
    CKvString text = m_template;
    ExpandTemplate(text);
    (void)AppendMarkup(CKvString("<border 20 20 20 20>") + text);
    Attach(true);
    Invalidate();
}

void CKvEncoderPage::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvMarkupView::OnVisibilityChanged(visible, firstTime);
    if (m_built || !visible) return;
    m_built = true;
    Rebuild(true);
}

void CKvEncoderPage::KeepOnly(std::initializer_list<const char*> kept) {
    for (std::uint32_t i = m_profile->GetCount(); i-- > 0;) {
        const CKvString* name = m_profile->GetPropertyName(i);
        if (name == nullptr) continue;
        const bool keep =
            std::any_of(kept.begin(), kept.end(), [&](const char* key) { return name->EqualsNoCase(key); });
        if (!keep) (void)m_profile->DetachPropertyAt(i);
    }
}

bool CKvEncoderPage::Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property, CKvString& message) {
    (void)key, (void)settings, (void)property, (void)message;
    return true;
}

bool CKvEncoderPage::EvaluateCondition(const CKvMarkupElement& element) {
    const CKvString condition = element.GetAttribute("condition");
    if (condition.EqualsNoCase("Linux")) return true;
    if (condition.EqualsNoCase("Win32") || condition.EqualsNoCase("MacOSX")) return false;
    const CKvProperty* value = m_profile->FindProperty(condition);
    return value != nullptr && value->GetBool(false);
}

bool CKvEncoderPage::CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) {
    (void)owns, (void)stretches;
    CKvString name = element.GetAttribute("name");
    {
        const std::string text = name.Str();
        const std::size_t comma = text.find(',');
        if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos) {
            const CKvString suffix(text.substr(comma).c_str());
            const CKvString key(text.substr(0, comma).c_str());
            if (suffix.EqualsNoCase(",reload")) {
                m_reloadKeys.push_back(key);
                name = key;
            } else if (suffix.EqualsNoCase(",refresh")) {
                m_refreshKeys.push_back(key);
                name = key;
            }
        }
    }
    std::uint32_t size = 64;
    const bool sized = ParseWholeUnsigned(element.GetAttribute("size").Str(), size);
    size = std::max<std::uint32_t>(size, 21);
    const auto width = static_cast<std::int32_t>(size);
    const CKvString tag = element.GetTagName();
    CKvWindowContainer* children = &GetChildren();
    const CKvString tooltip = element.GetAttribute("tooltip");
    Binding binding;
    binding.key = name;

    if (tag.EqualsNoCase("CHECKBOX")) {
        const bool fallback = ParseBoolText(element.GetAttribute("default", CKvString("0"))).value_or(false);
        const bool checked = m_profile->GetOrInitBool(name, fallback);
        // A label of its own widens the box to show it.
        const CKvString label = element.GetAttribute("label");
        const std::int32_t boxWidth = sized ? width
                                      : label.IsEmpty()
                                          ? 15
                                          : 15 + 8 + WidgetText::Font().MeasureText(label.GetText(), 10.0f).width;
        auto* box = new CKvCheckButton(children, {0, 0, boxWidth, 15}, true, label, checked, 0, name, this);
        binding.kind = Binding::EKind::Check;
        binding.control = box;
    } else if (tag.EqualsNoCase("BUTTON")) {
        auto* button = new CKvButton(children, {0, 0, width, 21},
                                     CKvButtonOptions{.text = element.GetAttribute("label"),
                                                      .iconName = element.GetAttribute("bitmap"),
                                                      .name = name,
                                                      .commandTarget = this});
        binding.kind = Binding::EKind::Button;
        binding.control = button;
    } else if (tag.EqualsNoCase("DROPDOWN")) {
        auto* list = new CKvDropDown(children, {0, 0, width, 21}, true, false, name, 1, this);
        const CKvString fallback = element.GetAttribute("default");
        std::vector<CKvString> values = SplitList(element.GetAttribute("values"));
        CKvString itemsText = element.GetAttribute("items");
        if (itemsText.IsEmpty()) itemsText = element.GetAttribute("values");
        const std::vector<CKvString> items = SplitList(itemsText);
        const CKvString current = m_profile->GetString(name, fallback);
        std::int32_t wanted = -1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool hasValue = i < values.size();
            if (hasValue && values[i].EqualsNoCase(current.GetText())) wanted = static_cast<std::int32_t>(i);
            (void)list->AddItem(items[i], hasValue ? i + 1 : 0);
        }
        values.resize(std::min(values.size(), items.size()));
        if (wanted < 0) {
            std::uint32_t fallbackIndex = 0;
            (void)ParseWholeUnsigned(fallback.Str(), fallbackIndex);
            wanted = static_cast<std::int32_t>(m_profile->GetUInt(name, fallbackIndex));
            if (wanted >= list->GetCount()) wanted = 0;
        }
        if (list->GetCount() > 0) list->SetCurrentIndex(wanted, false);
        // The choice is written back: its value, or its index for an item without one.
        if (wanted >= 0 && static_cast<std::size_t>(wanted) < values.size())
            m_profile->Set(name, values[std::size_t(wanted)]);
        else if (list->GetCount() > 0)
            m_profile->Set(name, static_cast<std::uint32_t>(wanted));
        binding.kind = Binding::EKind::DropDown;
        binding.values = std::move(values);
        binding.control = list;
    } else if (tag.EqualsNoCase("EDITBOX")) {
        CKvString text = m_profile->GetString(name, CKvString());
        if (text.IsEmpty()) {
            text = element.GetAttribute("default");
            m_profile->Set(name, text);
        }
        const CKvString type = element.GetAttribute("type");
        const EEditValueType valueType = type.EqualsNoCase("float")  ? EEditValueType::Float
                                         : type.EqualsNoCase("int")  ? EEditValueType::Integer
                                         : type.EqualsNoCase("uint") ? EEditValueType::Unsigned
                                                                     : EEditValueType::Text;
        auto* box = new CKvEditBox(children, {0, 0, width, 21},
                                   CKvEditBoxOptions{.text = text, .type = valueType, .name = name, .listener = this});
        if (const CKvString minimum = element.GetAttribute("min"); !minimum.IsEmpty()) box->SetMinimum(minimum);
        if (const CKvString maximum = element.GetAttribute("max"); !maximum.IsEmpty()) box->SetMaximum(maximum);
        binding.kind = Binding::EKind::Edit;
        binding.control = box;
    } else if (tag.EqualsNoCase("SLIDER")) {
        const double fallback = ParseWholeDouble(element.GetAttribute("default")).value_or(1.0);
        const double minimum = ParseWholeDouble(element.GetAttribute("min")).value_or(0.0);
        const double maximum = ParseWholeDouble(element.GetAttribute("max")).value_or(1.0);
        const double step = ParseWholeDouble(element.GetAttribute("step")).value_or(0.1);
        const double value = m_profile->GetOrInitDouble(name, fallback);
        auto* slider =
            new CKvSlider(children, {0, 0, width, width},
                          CKvSliderOptions{.vertical = element.GetAttribute("orientation").EqualsNoCase("vertical"),
                                           .value = value,
                                           .defaultValue = fallback,
                                           .rangeStart = minimum,
                                           .rangeEnd = maximum,
                                           .keyStep = step,
                                           .name = name,
                                           .resetButton = !element.GetAttribute("resetbutton").EqualsNoCase("off"),
                                           .commandTarget = this});
        // The slider's own colours, unless the template names others for either end.
        std::uint32_t low = 0, high = 0;
        slider->GetColours(low, high);
        const bool lowRead = element.GetAttribute("mincolor").ToColor(low);
        const bool highRead = element.GetAttribute("maxcolor").ToColor(high);
        if (lowRead || highRead) slider->SetColours(low, high);
        if (const auto integer = ParseBoolText(element.GetAttribute("int"))) slider->SetIntegerMode(*integer);
        binding.kind = Binding::EKind::Slider;
        binding.control = slider;
    } else {
        return false;
    }
    if (binding.kind != Binding::EKind::Button && !tooltip.IsEmpty()) binding.control->SetToolTip(tooltip);
    window = binding.control;
    m_bindings.push_back(std::move(binding));
    return true;
}

CKvEncoderPage::Binding* CKvEncoderPage::FindBinding(const CKvWindow* control) {
    for (Binding& binding : m_bindings)
        if (binding.control == control) return &binding;
    return nullptr;
}

std::vector<CKvWindow*> CKvEncoderPage::FindControls(const CKvString& key) const {
    std::vector<CKvWindow*> controls;
    for (const Binding& binding : m_bindings)
        if (binding.key.EqualsNoCase(key.GetText())) controls.push_back(binding.control);
    return controls;
}

bool CKvEncoderPage::OnEvent(CKvEvent& event) {
    const CKvWindow* source = nullptr;
    CKvString text;
    switch (event.GetType()) {
        case EEventType::CheckButton: {
            const auto& check = static_cast<const CKvCheckButtonEvent&>(event);
            source = check.source;
            text = CKvString(check.checked ? "1" : "0");
            break;
        }
        case EEventType::DropDown: {
            const auto& chosen = static_cast<const CKvDropDownEvent&>(event);
            if (chosen.kind != EDropDownEventKind::SelectionChanged) return true;
            source = chosen.source;
            const Binding* binding = FindBinding(source);
            if (binding == nullptr) return false;
            const std::int32_t index = chosen.source->GetCurrentIndex();
            text = index >= 0 && static_cast<std::size_t>(index) < binding->values.size()
                       ? binding->values[std::size_t(index)]
                       : CKvString::FromInt(index);
            break;
        }
        case EEventType::Slider: {
            const auto& slider = static_cast<const CKvSliderEvent&>(event);
            source = slider.source;
            text = NumberText(slider.value);
            break;
        }
        case EEventType::ValueChanged: {
            const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
            source = changed.source;
            text = changed.source->GetText();
            break;
        }
        default:
            return CKvMarkupView::OnEvent(event);
    }
    const Binding* binding = FindBinding(source);
    if (binding == nullptr) return false;
    const CKvString key = binding->key;
    m_sender = source;
    m_pendingRebuild = false;
    m_profile->Set(key, text);  // the listener below may ask for a rebuild, done once the write is over
    m_sender = nullptr;
    if (m_pendingRebuild) {
        m_pendingRebuild = false;
        Rebuild(m_pendingPrune);
    }
    return true;
}

void CKvEncoderPage::OnSettingChanged(const CKvString& key, IKvSettings* settings, CKvProperty* property, bool accepted,
                                      const CKvString& message) {
    (void)settings, (void)message;
    const auto named = [&](const std::vector<CKvString>& keys) {
        return std::any_of(keys.begin(), keys.end(), [&](const CKvString& k) { return k.EqualsNoCase(key.GetText()); });
    };
    const bool reload = named(m_reloadKeys);
    if (reload || named(m_refreshKeys)) {
        // A control that is reporting its own change must not go while it does: the rebuild waits for the write.
        if (m_sender != nullptr) {
            m_pendingRebuild = true;
            m_pendingPrune = reload;
        } else {
            Rebuild(reload);
        }
        return;
    }
    for (Binding& binding : m_bindings)
        if (binding.key.EqualsNoCase(key.GetText()) && !(accepted && binding.control == m_sender))
            ShowValue(binding, property);
}

void CKvEncoderPage::ShowValue(Binding& binding, const CKvProperty* property) {
    const CKvString text = property ? property->GetString() : CKvString();
    switch (binding.kind) {
        case Binding::EKind::Check:
            static_cast<CKvCheckButton*>(binding.control)->SetChecked(property && property->GetBool(false), false);
            break;
        case Binding::EKind::DropDown: {
            // A value of the list selects its item; a number that is none selects by index.
            auto* list = static_cast<CKvDropDown*>(binding.control);
            const auto value = std::find_if(binding.values.begin(), binding.values.end(),
                                            [&](const CKvString& v) { return v.EqualsNoCase(text.GetText()); });
            std::uint32_t index = 0;
            if (value != binding.values.end())
                list->SetCurrentIndex(static_cast<std::int32_t>(value - binding.values.begin()), false);
            else if (ParseWholeUnsigned(text.Str(), index))
                list->SetCurrentIndex(static_cast<std::int32_t>(index), false);
            break;
        }
        case Binding::EKind::Slider:
            static_cast<CKvSlider*>(binding.control)->SetValue(property ? property->GetDouble(0) : 0, false, true);
            break;
        case Binding::EKind::Edit:
            static_cast<CKvEditBox*>(binding.control)->SetText(text, false);
            break;
        case Binding::EKind::Button:
            break;
    }
}
