#include "panels/grading/FormatOptionsView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Dictionary.h"
#include "core/settings/Property.h"
#include "markup/MarkupElement.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/LutSelector.h"
#include "platform/FileIo.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"

namespace {

/// A number attribute over the whole double range; the fallback when it is absent or does not parse.
double NumberAttribute(const CKvMarkupElement& element, const char* name, double fallback) {
    double value = fallback;
    return element.GetAttribute(name).ToDouble(value) ? value : fallback;
}

bool BoolAttribute(const CKvMarkupElement& element, const char* name, bool fallback) {
    return FormatOptions::ParseBool(element.GetAttribute(name)).value_or(fallback);
}

/// Trims the characters that item lists wrap their entries in.
CKvString ItemText(CKvString text) {
    text.Trim(CKvString(" _\""));
    return text;
}

/// The default of a colour element: three numbers in [0, 1]; black unless the text holds exactly two commas.
std::array<double, 3> ColourDefault(const CKvString& text) {
    const std::string all = text.GetText();
    if (std::count(all.begin(), all.end(), ',') != 2) return {0.0, 0.0, 0.0};
    std::array<double, 3> values{};
    std::size_t start = 0;
    for (double& value : values) {
        const std::size_t comma = all.find(',', start);
        CKvString part(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start).c_str());
        part.Trim(CKvString("\n\t \r"));
        value = 0.0;
        if (!part.ToDouble(value)) value = 0.0;
        value = std::clamp(value, 0.0, 1.0);
        start = comma + 1;
    }
    return values;
}

// The drags' events share their phases' numbers.
static_assert(static_cast<int>(ESliderEventKind::Begin) == 0 && static_cast<int>(ESliderEventKind::Change) == 1 &&
              static_cast<int>(ESliderEventKind::End) == 2);
static_assert(static_cast<int>(EColourEditKind::Begin) == 0 && static_cast<int>(EColourEditKind::Change) == 1 &&
              static_cast<int>(EColourEditKind::End) == 2);

CKvString ColourText(double a, double b, double c) {
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,%g", a, b, c);
    return CKvString(text);
}

}  // namespace

namespace FormatOptions {

std::optional<bool> ParseBool(const CKvString& text) {
    CKvString trimmed = text;
    trimmed.Trim(CKvString(" \t"));
    for (const char* yes : {"1", "true", "on", "yes"})
        if (trimmed.EqualsNoCase(yes)) return true;
    for (const char* no : {"0", "false", "off", "no"})
        if (trimmed.EqualsNoCase(no)) return false;
    return std::nullopt;
}

bool GetBool(const IKvFormatOptionStore& store, const CKvString& name, bool fallback) {
    const std::unique_ptr<CKvProperty> option = store.FindOption(name);
    return option ? ParseBool(option->GetString()).value_or(fallback) : fallback;
}

std::uint32_t GetUInt(const IKvFormatOptionStore& store, const CKvString& name, std::uint32_t fallback) {
    const std::unique_ptr<CKvProperty> option = store.FindOption(name);
    std::uint32_t value = fallback;
    return option && option->GetString().ToUInt(value) ? value : fallback;
}

double GetDouble(const IKvFormatOptionStore& store, const CKvString& name, double fallback) {
    const std::unique_ptr<CKvProperty> option = store.FindOption(name);
    double value = fallback;
    return option && option->GetString().ToDouble(value) ? value : fallback;
}

CKvString GetString(const IKvFormatOptionStore& store, const CKvString& name, const CKvString& fallback) {
    const std::unique_ptr<CKvProperty> option = store.FindOption(name);
    return option ? option->GetString() : fallback;
}

std::array<double, 3> GetDouble3(const IKvFormatOptionStore& store, const CKvString& name,
                                 const std::array<double, 3>& fallback) {
    const std::unique_ptr<CKvProperty> option = store.FindOption(name);
    std::array<double, 3> values{};
    if (option && option->GetString().ToDouble3(values[0], values[1], values[2])) return values;
    return fallback;
}

std::vector<CKvString> SplitList(const CKvString& text, char separator) {
    std::vector<CKvString> tokens;
    std::string token;
    bool quoted = false;
    for (const char c : std::string(text.GetText())) {
        if (c == '"') quoted = !quoted;
        if (c == separator && !quoted) {
            if (!token.empty()) tokens.emplace_back(token.c_str());
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.emplace_back(token.c_str());
    return tokens;
}

}  // namespace FormatOptions

CKvFormatOptionsView::CKvFormatOptionsView(CKvWindowContainer* parent, const CKvRect& rect, IKvFormatOptionStore& store,
                                           const CKvString& templateFolder)
    : CKvMarkupView(parent, rect, true, false), m_store(store), m_templateFolder(templateFolder) {
    SetBackground(0xFF1C1C1Cu);
    SetName(CKvString("FormatOptions"));
}

CKvFormatOptionsView::~CKvFormatOptionsView() {
    // The page's objects own the controls, whose drop-down items point into the value strings.
    Clear();
}

void CKvFormatOptionsView::Reset() {
    if (m_markup.IsEmpty() && m_templateName.IsEmpty()) return;
    m_templateName = CKvString();
    m_markup = CKvString();
    Clear();
}

void CKvFormatOptionsView::Rebuild() {
    Clear();
    m_values.clear();
    m_reloadNames.clear();
    m_integerSliders.clear();
    m_defaults.Clear();
    m_enabled = true;
    m_unload = false;
    (void)AppendMarkup(CKvString("<border 16 8 8 8>") + m_markup);
    Invalidate();
}

void CKvFormatOptionsView::ReadTemplate() {
    if (m_templateName.EqualsNoCase("NotLoaded")) {
        m_markup = Tr("$$$/InputFormat/Labels/NotLoaded=Please wait until the current frame is loaded");
        return;
    }
    std::string bytes;
    const std::string path = std::string(m_templateFolder.GetText()) + "/" + m_templateName.GetText() + ".kvtp";
    if (!platform::ReadWholeFile(path, bytes)) {
        m_markup = Tr("$$$/InputFormat/Labels/NoOptions=This input format has no options");
        return;
    }
    // Line ends become LF.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text += bytes[i];
        }
    }
    m_markup = CKvString(text.c_str());
}

void CKvFormatOptionsView::ShowTemplate(const CKvString& formatName, bool editable) {
    bool reloaded = false;
    if (!formatName.EqualsNoCase(m_templateName.GetText()) || editable != m_editable || m_markup.IsEmpty()) {
        m_templateName = formatName;
        m_editable = editable;
        ReadTemplate();
        Rebuild();
        reloaded = true;
    }
    const CKvEventTarget* focus = GetQueue() != nullptr ? GetQueue()->GetFocus() : nullptr;
    for (const auto& object : GetObjects()) {
        const auto* embedded = dynamic_cast<const CKvMarkupWindowObject*>(object.get());
        if (embedded == nullptr) continue;
        CKvWindow& control = *embedded->GetWindow();
        if (&control == focus) continue;
        const std::optional<CKvString> value = ValueFor(control.GetName());
        if (!value) continue;
        if (RefreshControl(control, *value) && !reloaded && IsReloadName(control.GetName())) {
            Rebuild();
            return;
        }
    }
}

std::optional<CKvString> CKvFormatOptionsView::ValueFor(const CKvString& name) const {
    if (const std::unique_ptr<CKvProperty> stored = m_store.FindOption(name)) return stored->GetString();
    if (const std::unique_ptr<CKvProperty> fallback = m_defaults.Find(name)) return fallback->GetString();
    return std::nullopt;
}

bool CKvFormatOptionsView::RefreshControl(CKvWindow& control, const CKvString& value) {
    if (auto* check = dynamic_cast<CKvCheckButton*>(&control)) {
        const bool on = FormatOptions::ParseBool(value).value_or(false);
        if (check->IsChecked() == on) return false;
        check->SetChecked(on, false);
        return true;
    }
    if (auto* list = dynamic_cast<CKvDropDown*>(&control)) {
        for (const auto& candidate : m_values) {
            if (!candidate->EqualsNoCase(value.GetText())) continue;
            const auto data = reinterpret_cast<std::uintptr_t>(candidate.get());
            if (list->GetCurrentIndex() >= 0 && list->GetCurrentData() == data) return false;
            if (list->SelectByData(data, false)) return true;
        }
        std::uint32_t index = 0;
        if (!value.ToUInt(index)) index = 0;
        if (list->GetCurrentIndex() == std::int32_t(index)) return false;
        list->SetCurrentIndex(std::int32_t(index), false);
        return true;
    }
    if (auto* lut = dynamic_cast<CKvLutSelector*>(&control)) {
        if (lut->GetSelectedLut() == value) return false;
        lut->SelectLut(value, false);
        return true;
    }
    if (auto* slider = dynamic_cast<CKvSlider*>(&control)) {
        double number = 0.0;
        if (!value.ToDouble(number)) number = 0.0;
        if (std::abs(slider->GetValue() - number) <= 1e-9) return false;
        slider->SetValue(number, false, false);
        return true;
    }
    if (auto* colour = dynamic_cast<CKvColourSelector*>(&control)) {
        std::array<double, 3> wanted{};
        if (!value.ToDouble3(wanted[0], wanted[1], wanted[2])) return false;
        std::array<double, 3> shown{};
        colour->GetValues(shown[0], shown[1], shown[2]);
        double distance = 0.0;
        for (std::size_t i = 0; i < 3; ++i) distance += (shown[i] - wanted[i]) * (shown[i] - wanted[i]);
        if (distance <= 1e-9) return false;
        colour->SetValues(wanted[0], wanted[1], wanted[2], false);
        return true;
    }
    if (auto* box = dynamic_cast<CKvEditBox*>(&control)) {
        if (box->GetText() == value) return false;
        box->SetText(value, false);
        return true;
    }
    return false;
}

bool CKvFormatOptionsView::IsReloadName(const CKvString& name) const {
    return std::any_of(m_reloadNames.begin(), m_reloadNames.end(),
                       [&](const CKvString& reload) { return reload == name; });
}

CKvWindow* CKvFormatOptionsView::FindControl(const CKvString& name) const {
    for (const auto& object : GetObjects()) {
        const auto* embedded = dynamic_cast<const CKvMarkupWindowObject*>(object.get());
        if (embedded != nullptr && embedded->GetWindow()->GetName() == name) return embedded->GetWindow();
    }
    return nullptr;
}

void CKvFormatOptionsView::ApplyOption(const CKvString& name, const CKvString& value, bool joinsLastStep) {
    m_store.StoreOption(name, value, joinsLastStep);
    if (IsReloadName(name)) Rebuild();
    m_store.OnOptionChanged(m_unload);
}

void CKvFormatOptionsView::ApplyGestureOption(const CKvWindow& source, EGesturePhase phase, const CKvString& name,
                                              const CKvString& value) {
    // A drag is one undo step: its first change makes it and the later ones join it, unless the history moved
    // meanwhile (an undo took the step back). A press that changed nothing makes none.
    const bool joins = m_gestureStep && m_gestureStep->Joins(&source);
    if (phase == EGesturePhase::Begin) {
        m_gestureStep.reset();
        return;
    }
    if (phase == EGesturePhase::Change || joins) {
        ApplyOption(name, value, joins);
        if (!joins) m_gestureStep.emplace().Note(&source);
    }
    if (phase == EGesturePhase::End) m_gestureStep.reset();
}

void CKvFormatOptionsView::ClearOption(const CKvString& name) {
    m_store.RemoveOption(name);
    if (IsReloadName(name)) Rebuild();
    m_store.OnOptionChanged(m_unload);
}

bool CKvFormatOptionsView::EvaluateCondition(const CKvMarkupElement& element) {
    return FormatOptions::GetBool(m_store, element.GetAttribute("condition"), false);
}

bool CKvFormatOptionsView::CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns,
                                         bool& stretches) {
    (void)owns;
    (void)stretches;
    const CKvString tag = element.GetTagName();
    const auto is = [&](const char* name) { return tag.EqualsNoCase(name); };
    if (is("ENABLE") || is("DISABLE")) {
        m_enabled = is("ENABLE");
        window = nullptr;
        return true;
    }
    if (is("UNLOAD")) {
        m_unload = true;
        window = nullptr;
        return true;
    }
    if (!is("LUTSELECTOR") && !is("CHECKBOX") && !is("DROPDOWN") && !is("COLORWHEEL") && !is("COLORSELECTOR") &&
        !is("EDITBOX") && !is("SLIDER"))
        return false;

    CKvString name = element.GetAttribute("name");
    {
        const std::string text = name.GetText();
        const std::size_t comma = text.find(',');
        if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos && text.size() >= 6 &&
            CKvString(text.substr(text.size() - 6).c_str()).EqualsNoCase("reload")) {
            name = CKvString(text.substr(0, comma).c_str());
            m_reloadNames.push_back(name);
        }
    }
    std::uint32_t size = 64;
    const bool sized = element.GetAttribute("size").ToUInt(size);
    if (!sized) size = 64;
    const auto width = std::int32_t(std::max<std::uint32_t>(size, 21));
    const CKvString fallback = element.GetAttribute("default");
    const CKvString tooltip = element.GetAttribute("tooltip");
    CKvWindowContainer* parent = &GetChildren();

    if (is("LUTSELECTOR")) {
        m_defaults.Add(name, fallback);
        auto* lut = new CKvLutSelector(parent, {0, 0, width, 21}, Tr("$$$/InputFormat/NoLUT=None"), name, this);
        lut->SelectLut(FormatOptions::GetString(m_store, name, fallback), false);
        window = lut;
    } else if (is("CHECKBOX")) {
        const bool on = FormatOptions::ParseBool(element.GetAttribute("default", CKvString("0"))).value_or(false);
        m_defaults.Add(std::make_unique<CKvProperty>(name, on));
        const std::int32_t side = sized ? width : 15;
        window = new CKvCheckButton(parent, {0, 0, side, 15}, true, element.GetAttribute("label"),
                                    FormatOptions::GetBool(m_store, name, on), 0, name, this);
    } else if (is("DROPDOWN")) {
        m_defaults.Add(name, fallback);
        auto* list = new CKvDropDown(parent, {0, 0, width, 21}, true, false, name, 1, this);
        CKvString items = element.GetAttribute("items");
        CKvString values = element.GetAttribute("values");
        if (items.IsEmpty()) items = values;
        const auto split = [](const CKvString& text) {
            return text.Left(1) == CKvString("|") ? FormatOptions::SplitList(text.Mid(1), '|')
                                                  : FormatOptions::SplitList(text, ',');
        };
        const std::vector<CKvString> itemTokens = split(items);
        const std::vector<CKvString> valueTokens = split(values);
        const CKvString stored = FormatOptions::GetString(m_store, name, fallback);
        std::uintptr_t marked = 0;
        for (std::size_t i = 0; i < itemTokens.size(); ++i) {
            std::uintptr_t data = 0;
            if (i < valueTokens.size()) {
                m_values.push_back(std::make_unique<CKvString>(ItemText(valueTokens[i])));
                data = reinterpret_cast<std::uintptr_t>(m_values.back().get());
                if (m_values.back()->EqualsNoCase(stored.GetText())) marked = data;
            }
            (void)list->AddItem(ItemText(itemTokens[i]), data);
        }
        if (marked != 0) {
            (void)list->SelectByData(marked, false);
        } else {
            std::uint32_t index = 0;
            if (!fallback.ToUInt(index)) index = 0;
            list->SetCurrentIndex(std::int32_t(FormatOptions::GetUInt(m_store, name, index)), false);
        }
        window = list;
    } else if (is("COLORWHEEL") || is("COLORSELECTOR")) {
        const CKvString text = element.GetAttribute("default", CKvString("1.0, 1.0, 1.0"));
        m_defaults.Add(name, text);
        const std::array<double, 3> defaults = ColourDefault(text);
        const std::array<double, 3> current = FormatOptions::GetDouble3(m_store, name, defaults);
        auto* colour = new CKvColourSelector(parent, {0, 0}, true, current.data(), defaults.data(), name, this);
        colour->SetLabel(element.GetAttribute("label"));
        window = colour;
    } else if (is("EDITBOX")) {
        m_defaults.Add(name, fallback);
        CKvEditBoxOptions options;
        const CKvString type = element.GetAttribute("type");
        options.type = type.EqualsNoCase("float")  ? EEditValueType::Float
                       : type.EqualsNoCase("int")  ? EEditValueType::Integer
                       : type.EqualsNoCase("uint") ? EEditValueType::Unsigned
                                                   : EEditValueType::Text;
        options.readOnly = BoolAttribute(element, "readonly", false);
        options.name = name;
        options.listener = this;
        auto* box = new CKvEditBox(parent, {0, 0, width, 21}, options);
        box->SetMinimum(element.GetAttribute("min"));
        box->SetMaximum(element.GetAttribute("max"));
        box->SetText(FormatOptions::GetString(m_store, name, fallback), false);
        window = box;
    } else {
        const double value = NumberAttribute(element, "default", 1.0);
        m_defaults.Add(std::make_unique<CKvProperty>(name, value));
        CKvSliderOptions options;
        options.vertical = element.GetAttribute("orientation").EqualsNoCase("vertical");
        options.defaultValue = value;
        options.value = FormatOptions::GetDouble(m_store, name, value);
        options.rangeStart = NumberAttribute(element, "min", 0.0);
        options.rangeEnd = NumberAttribute(element, "max", 1.0);
        options.keyStep = NumberAttribute(element, "step", 0.1);
        options.resetButton = BoolAttribute(element, "resetbutton", true);
        // The simple style is the position slider: the value follows the pointer and a click jumps.
        options.rangeMode = BoolAttribute(element, "simpleslider", true) ? 1 : 0;
        options.name = name;
        options.commandTarget = this;
        // A slider lies along its length; its thickness is a control's usual height.
        const CKvRect rect = options.vertical ? CKvRect{0, 0, 21, width} : CKvRect{0, 0, width, 21};
        auto* slider = new CKvSlider(parent, rect, options);
        std::uint32_t low = 0, high = 0;
        slider->GetColours(low, high);
        const bool lowRead = element.GetAttribute("mincolor").ToColor(low);
        if (element.GetAttribute("maxcolor").ToColor(high) || lowRead) slider->SetColours(low, high);
        // Integer mode truncates the stored value; the slider itself would round it.
        if (BoolAttribute(element, "int", false)) m_integerSliders.push_back(name);
        slider->SetUnitSuffix(element.GetAttribute("unit"));
        if (BoolAttribute(element, "forcerange", false)) slider->SetEditLimits(true, true);
        window = slider;
    }
    window->SetToolTip(tooltip);
    window->SetEnabled(m_enabled && m_editable);
    return true;
}

bool CKvFormatOptionsView::OnEvent(CKvEvent& event) {
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event); check && check->source) {
        ApplyOption(check->source->GetName(), CKvString(check->checked ? "1" : "0"));
        return true;
    }
    if (const auto* change = dynamic_cast<const CKvValueChangedEvent*>(&event); change && change->source) {
        if (change->committed) ApplyOption(change->source->GetName(), change->value.GetString());
        return true;
    }
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event); list && list->source) {
        const std::int32_t index = list->source->GetCurrentIndex();
        if (index < 0) return true;
        const std::uintptr_t data = list->source->GetCurrentData();
        ApplyOption(list->source->GetName(),
                    data != 0 ? *reinterpret_cast<const CKvString*>(data) : CKvString::FromUInt(std::uint32_t(index)));
        return true;
    }
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event); slider && slider->source) {
        CKvString text;
        const CKvString& name = slider->source->GetName();
        if (std::any_of(m_integerSliders.begin(), m_integerSliders.end(),
                        [&](const CKvString& integer) { return integer == name; }))
            text = CKvString::FromInt(static_cast<std::int32_t>(std::trunc(slider->value)));
        else
            text = CKvString::FromDouble(slider->value, 15, false, true);
        ApplyGestureOption(*slider->source, static_cast<EGesturePhase>(slider->kind), name, text);
        return true;
    }
    if (const auto* colour = dynamic_cast<const CKvColourEvent*>(&event); colour && colour->source) {
        ApplyGestureOption(*colour->source, static_cast<EGesturePhase>(colour->kind), colour->source->GetName(),
                           ColourText(colour->values[0], colour->values[1], colour->values[2]));
        return true;
    }
    if (const auto* lut = dynamic_cast<const CKvLutChangedEvent*>(&event); lut && lut->source) {
        ApplyOption(lut->source->GetName(), lut->lut != nullptr ? *lut->lut : CKvString());
        return true;
    }
    return CKvMarkupView::OnEvent(event);
}
