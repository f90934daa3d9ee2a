#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "app/options/OptionPlaceholders.h"
#include "app/options/OptionsDialog.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/Property.h"
#include "core/settings/SettingsInterface.h"
#include "markup/MarkupElement.h"
#include "media/plugins/LoaderPlugIn.h"
#include "media/plugins/LoaderPlugInRegistry.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/LutSelector.h"
#include "panels/timeline/TimecodeEdit.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/QualityPanel.h"
#include "ui/widgets/Slider.h"

namespace {

constexpr std::uint32_t kPageBackground = 0xFF2D2D2Du;
constexpr std::uint32_t kGreyText = 0xFF808080u;
constexpr std::int32_t kMinimumSize = 21;

/// A bool as the conditions and check boxes read it: "true"/"false" and the like, else a whole number.
std::optional<bool> ReadBool(const CKvString& text) {
    bool value = false;
    if (text.ToBool(value)) return value;
    std::int32_t number = 0;
    if (text.ToInt(number)) return number != 0;
    return std::nullopt;
}

/// Whether a loader plug-in serves camera-raw files; one whose module refused to start serves nothing.
bool HasR3dPlugIn() {
    const CKvLoaderPlugIn* plugIn = CKvLoaderPlugInRegistry::Instance().GetPlugInForFile(CKvString("Dummy.r3d"), 0);
    return plugIn != nullptr && (plugIn->HasFileApi() || plugIn->HasDataApi());
}

CKvString Trimmed(CKvString text, const char* set) {
    text.Trim(CKvString(set));
    return text;
}

/// The next entry of a list attribute: "," separates, or "|" when the list begins with one.
class CKvListReader {
public:
    explicit CKvListReader(CKvString text) : m_text(std::move(text)) {
        if (m_text.GetLength() > 0 && m_text.GetText()[0] == '|') {
            m_separator = "|";
            m_text = CKvString(m_text.GetText() + 1);
        }
    }
    bool Next(CKvString& entry) {
        if (!m_text.NextToken(CKvString(m_separator), entry, true)) return false;
        entry.Trim(CKvString(" _\""));
        return true;
    }

private:
    CKvString m_text;
    const char* m_separator = ",";
};

}  // namespace

CKvOptionsPage::CKvOptionsPage(CKvOptionsDialog& dialog, IKvSettings& store, const CKvRect& rect,
                               const CKvString& templateText, IKvPlaceholderExpander* expander)
    : CKvMarkupView(&dialog.GetChildren(), rect, true, false),
      m_dialog(dialog),
      m_store(store),
      m_template(templateText),
      m_expander(expander) {
    if (auto* observable = dynamic_cast<CKvObservableSettings*>(&store)) {
        observable->AddListener(this);
        m_listening = true;
    }
    // "pd": a paragraph in the dialog's grey.
    CKvMarkupStyle grey(CKvString("pd"), 0x10004u, nullptr, 10.0f, kGreyText, 0, 0, 0);
    AddStyle(grey);
    Rebuild();
}

CKvOptionsPage::~CKvOptionsPage() {
    if (m_listening) static_cast<CKvObservableSettings&>(m_store).RemoveListener(this);
}

void CKvOptionsPage::Rebuild() {
    Clear();  // the controls go with the page's objects
    m_controls.clear();
    m_values.clear();
    m_reloadKeys.clear();
    m_enabled = true;
    m_changing = nullptr;
    CKvString text = m_template;
    if (m_expander != nullptr) m_expander->ExpandPlaceholders(text);
    (void)AppendMarkup("<border 5 5 5 5>" + text);
    Invalidate();
}

CKvWindow* CKvOptionsPage::FindControl(const CKvString& key) const {
    for (CKvWindow* control : m_controls)
        if (control->GetName().EqualsNoCase(key.GetText())) return control;
    return nullptr;
}

bool CKvOptionsPage::CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) {
    (void)owns;
    (void)stretches;
    if (element.Is("DISABLE") || element.Is("ENABLE")) {
        m_enabled = element.Is("ENABLE");
        window = nullptr;
        return true;
    }
    // "Key,reload": the key, and a change of it rebuilds the page. A name with more commas is taken whole.
    CKvString key = element.GetAttribute("name");
    const int comma = key.FindChar(',');
    if (comma >= 0 && key.FindChar(',', comma + 1) < 0 && key.EndsWith(CKvString("reload"), false)) {
        key = key.Left(comma);
        m_reloadKeys.push_back(key);
    }
    const CKvString sizeText = element.GetAttribute("size");
    std::uint32_t size = 64;
    const bool sized = sizeText.ToUInt(size);
    if (!sized) size = 64;
    size = std::max<std::uint32_t>(size, kMinimumSize);
    const auto width = static_cast<std::int32_t>(size);
    const CKvString fallback = element.GetAttribute("default");
    const CKvString tooltip = element.GetAttribute("tooltip");
    bool followsEnableState = true;
    bool takesTooltip = true;

    if (element.Is("CHECKBOX")) {
        const bool checked =
            m_store.GetBool(key, ReadBool(fallback.IsEmpty() ? CKvString("0") : fallback).value_or(false));
        window = new CKvCheckButton(&GetChildren(), {0, 0, sized ? width : 15, 15}, true, element.GetAttribute("label"),
                                    checked, 0, key, this);
    } else if (element.Is("BUTTON")) {
        CKvButtonOptions options;
        options.text = element.GetAttribute("label");
        options.name = key;
        options.commandTarget = this;
        window = new CKvButton(&GetChildren(), {0, 0, sized ? width : 80, 21}, options);
    } else if (element.Is("DROPDOWN")) {
        window = MakeDropDown(element, key);
        window->SetGeometry({0, 0, width, 21}, true);
    } else if (element.Is("EDITBOX")) {
        const CKvString type = element.GetAttribute("type");
        CKvEditBoxOptions options;
        options.type = type.EqualsNoCase("float")  ? EEditValueType::Float
                       : type.EqualsNoCase("int")  ? EEditValueType::Integer
                       : type.EqualsNoCase("uint") ? EEditValueType::Unsigned
                                                   : EEditValueType::Text;
        options.name = key;
        options.listener = this;
        auto* box = new CKvEditBox(&GetChildren(), {0, 0, width, 21}, options);
        box->SetMinimum(element.GetAttribute("min"));
        box->SetMaximum(element.GetAttribute("max"));
        if (const auto readOnly = ReadBool(element.GetAttribute("readonly"))) box->SetReadOnly(*readOnly);
        box->SetText(m_store.GetString(key, fallback), false);
        window = box;
    } else if (element.Is("TIMECODE")) {
        auto* edit = new CKvTimecodeEdit(&GetChildren(), {0, 0, width, 21}, false, key, false, this);
        edit->SetText(m_store.GetString(key, fallback), false);
        window = edit;
    } else if (element.Is("SLIDER")) {
        window = MakeSlider(element, key, width);
    } else if (element.Is("COLORWHEEL") || element.Is("COLORSELECTOR")) {
        window = MakeColourSelector(element, key, width);
        takesTooltip = false;  // the selector takes it itself
    } else if (element.Is("LUTSELECTOR")) {
        auto* selector = new CKvLutSelector(&GetChildren(), {0, 0, width, 21}, CKvString("None"), key, this);
        selector->SelectLut(m_store.GetString(key, fallback), false);
        window = selector;
        takesTooltip = false;
    } else if (element.Is("RESOLUTIONCONTROL")) {
        window = CKvDynamicQualityPanel::CreateForPage(&GetChildren(), key, m_store);
        window->SetGeometry({0, 0, 260, 75}, true);
        takesTooltip = false;
        followsEnableState = false;
    } else {
        return false;
    }
    if (takesTooltip) window->SetToolTip(tooltip);
    if (followsEnableState) window->SetEnabled(m_enabled);
    m_controls.push_back(window);
    return true;
}

CKvWindow* CKvOptionsPage::MakeDropDown(const CKvMarkupElement& element, const CKvString& key) {
    auto* list = new CKvDropDown(&GetChildren(), {0, 0, 64, 21}, true, false, key, 1, this);
    const CKvString valuesText = element.GetAttribute("values");
    CKvString itemsText = element.GetAttribute("items");
    if (itemsText.IsEmpty()) itemsText = valuesText;
    CKvListReader items(itemsText);
    CKvListReader values(valuesText);
    const CKvString stored = m_store.GetString(key, element.GetAttribute("default"));
    std::uintptr_t match = 0;
    bool valuesLeft = true;
    CKvString item;
    while (items.Next(item)) {
        std::uintptr_t data = 0;
        CKvString value;
        if (valuesLeft && values.Next(value)) {
            m_values.push_back(std::make_unique<CKvString>(value));
            data = reinterpret_cast<std::uintptr_t>(m_values.back().get());
            if (value.EqualsNoCase(stored.GetText())) match = data;  // the last equal value wins
        } else {
            valuesLeft = false;
        }
        (void)list->AddItem(item, data);
    }
    if (match == 0 || !list->SelectByData(match, false)) {
        std::uint32_t index = 0;
        if (!element.GetAttribute("default").ToUInt(index)) index = 0;
        list->SetCurrentIndex(static_cast<std::int32_t>(m_store.GetUInt(key, index)), false);
    }
    return list;
}

CKvWindow* CKvOptionsPage::MakeSlider(const CKvMarkupElement& element, const CKvString& key, std::int32_t size) {
    const auto number = [&element](const char* name, const char* fallbackText, double fallback) {
        double value = fallback;
        if (!element.GetAttribute(name, CKvString(fallbackText)).ToDouble(value)) value = fallback;
        return value;
    };
    const auto flag = [&element](const char* name, const char* fallbackText) {
        return ReadBool(element.GetAttribute(name, CKvString(fallbackText))).value_or(true);
    };
    const double fallback = number("default", "1.0", 1.0);
    CKvSliderOptions options;
    options.vertical = element.GetAttribute("orientation").EqualsNoCase("vertical");
    options.defaultValue = fallback;
    options.value = m_store.GetDouble(key, fallback);
    options.rangeStart = number("min", "0.0", 0.0);
    options.rangeEnd = number("max", "1.0", 1.0);
    options.keyStep = number("step", "0.1", 0.1);
    options.resetButton = flag("resetbutton", "on");
    // The simple look is the position slider: the value follows the pointer and a click jumps.
    options.rangeMode = flag("simpleslider", "true") ? 1 : 0;
    options.name = key;
    options.commandTarget = this;
    // The size is the slider's length; across it keeps the height of a line.
    const CKvRect rect = options.vertical ? CKvRect{0, 0, kMinimumSize, size} : CKvRect{0, 0, size, kMinimumSize};
    auto* slider = new CKvSlider(&GetChildren(), rect, options);
    std::uint32_t low = 0xFF404040u;
    std::uint32_t high = 0xFFC0C0C0u;
    const bool lowRead = element.GetAttribute("mincolor").ToColor(low);
    const bool highRead = element.GetAttribute("maxcolor").ToColor(high);
    if (lowRead || highRead) slider->SetColours(low, high);
    if (const auto integer = ReadBool(element.GetAttribute("int", CKvString("0")))) slider->SetIntegerMode(*integer);
    if (ReadBool(element.GetAttribute("forcerange", CKvString("0")))) slider->SetEditLimits(true, true);
    slider->SetUnitSuffix(element.GetAttribute("unit"));
    return slider;
}

CKvWindow* CKvOptionsPage::MakeColourSelector(const CKvMarkupElement& element, const CKvString& key,
                                              std::int32_t size) {
    double defaults[3] = {0, 0, 0};
    const CKvString text = element.GetAttribute("default", CKvString("1.0, 1.0, 1.0"));
    if (std::count(text.GetText(), text.GetText() + text.GetLength(), ',') == 2) {
        CKvString rest = text;
        CKvString part;
        for (double& component : defaults) {
            (void)rest.NextToken(CKvString(","), part);
            double value = 0;
            if (!Trimmed(part, "\n\t \r").ToDouble(value)) value = 0;
            component = std::clamp(value, 0.0, 1.0);
        }
    }
    const auto byte = [](double component) { return static_cast<std::uint32_t>(component * 255.0); };
    const std::uint32_t packed = 0xFF000000u | byte(defaults[2]) << 16 | byte(defaults[1]) << 8 | byte(defaults[0]);
    const std::uint32_t stored = m_store.GetColor(key, packed);
    const double values[3] = {(stored & 0xFF) / 255.0, (stored >> 8 & 0xFF) / 255.0, (stored >> 16 & 0xFF) / 255.0};
    auto* selector = new CKvColourSelector(&GetChildren(), {0, 0}, true, values, defaults, key, this);
    selector->SetGeometry({0, 0, size, size}, true);
    selector->SetLabel(element.GetAttribute("label"));
    selector->SetToolTip(element.GetAttribute("tooltip"));
    return selector;
}

bool CKvOptionsPage::EvaluateCondition(const CKvMarkupElement& element) {
    const CKvString condition = element.GetAttribute("condition");
    const auto is = [&condition](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&condition](const char* name) { return condition.EqualsNoCase(name); });
    };
    // The program runs on 64-bit Linux.
    if (is({"Linux", "64bit", "ShaderEditing", "Playback", "DirectIO", "Editing", "Stereo", "ScanTimeCodeByDefault",
            "Tintara"}))
        return true;
    // No loader plug-in decodes CineForm; camera-raw files have one when its module lies beside the program.
    if (is({"Win32", "Windows", "MacOSX", "PlugIn.Cineform"})) return false;
    if (is({"PlugIn.R3D"})) return HasR3dPlugIn();
    if (is({"LimitedFrameSize"})) return m_expander != nullptr && m_expander->GetMaxFrameSize() != -1;
    if (is({"SDI"})) return m_expander != nullptr && m_expander->IsSdiPresent();
    // "Key,default": the setting read as a bool or a whole number, else the default.
    CKvString keyText = condition;
    CKvString defaultText;
    const int comma = condition.FindChar(',');
    if (comma >= 0) {
        keyText = condition.Left(comma);
        defaultText = CKvString(condition.GetText() + comma + 1);
    }
    keyText = Trimmed(keyText, "\n\t \r");
    defaultText = Trimmed(defaultText, "\n\t \r");
    const bool fallback = !defaultText.IsEmpty() && ReadBool(defaultText).value_or(false);
    return ReadBool(m_store.GetString(keyText, CKvString())).value_or(fallback);
}

void CKvOptionsPage::PaintBackground(CKvPaintScope& scope, const CKvRect& rect) {
    scope.FillRect(rect, kPageBackground, false);
}

void CKvOptionsPage::Store(CKvWindow& control, const CKvString& value, bool changing) {
    if (changing) m_changing = &control;
    m_store.Set(control.GetName(), value);
    m_changing = nullptr;
}

bool CKvOptionsPage::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        const CKvString& key = button->source->GetName();
        m_store.Set(key, m_store.GetUInt(key, 0) + 1);
        return true;
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event)) {
        Store(*check->source, CKvString(check->checked ? "1" : "0"), true);
        return true;
    }
    if (const auto* edit = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (edit->committed) Store(*edit->source, edit->value.GetString(), true);
        return true;
    }
    if (const auto* drop = dynamic_cast<const CKvDropDownEvent*>(&event)) {
        if (drop->kind != EDropDownEventKind::SelectionChanged) return true;
        const auto* value = reinterpret_cast<const CKvString*>(drop->data);
        Store(*drop->source, value != nullptr ? *value : CKvString::FromUInt(static_cast<std::uint32_t>(drop->index)),
              true);
        return true;
    }
    if (const auto* slide = dynamic_cast<const CKvSliderEvent*>(&event)) {
        CKvString value;
        if (slide->source->IsIntegerMode()) {
            value.SetInt(static_cast<std::int32_t>(slide->value));
        } else {
            value.SetDouble(slide->value, 15, false, true);
        }
        Store(*slide->source, value, true);
        return true;
    }
    if (const auto* colour = dynamic_cast<const CKvColourEvent*>(&event)) {
        const auto byte = [](double component) {
            return static_cast<std::uint32_t>(std::clamp(component, 0.0, 1.0) * 255.0 + 0.5);
        };
        const std::uint32_t packed =
            0xFF000000u | byte(colour->values[2]) << 16 | byte(colour->values[1]) << 8 | byte(colour->values[0]);
        m_changing = colour->source;
        m_store.SetColor(colour->source->GetName(), packed);
        m_changing = nullptr;
        return true;
    }
    if (const auto* lut = dynamic_cast<const CKvLutChangedEvent*>(&event)) {
        Store(*lut->source, lut->lut != nullptr ? *lut->lut : CKvString(), false);
        return true;
    }
    if (const auto* quality = dynamic_cast<const CKvDynamicQualityEvent*>(&event))
        return CKvDynamicQualityPanel::StoreChangedSteps(*quality, m_store);
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event); message && message->IsNamed("Reload")) {
        m_reloadPosted = false;
        Rebuild();
        return true;
    }
    return CKvMarkupView::OnEvent(event);
}

void CKvOptionsPage::OnSettingChanged(const CKvString& key, IKvSettings* settings, CKvProperty* property, bool accepted,
                                      const CKvString& message) {
    (void)settings;
    if (std::this_thread::get_id() != m_thread) {
        // A change from another thread: the page reads the store again on the main thread, once for a burst.
        if (!m_reloadPosted.exchange(true))
            GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, &m_dialog, CKvString("Reload")));
        return;
    }
    m_dialog.SetMessage(message);
    if (std::any_of(m_reloadKeys.begin(), m_reloadKeys.end(),
                    [&key](const CKvString& reload) { return reload.EqualsNoCase(key.GetText()); })) {
        // The rebuild deletes the controls, the changing one among them: it runs once this event is over.
        GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, &m_dialog, CKvString("Reload")));
        return;
    }
    for (CKvWindow* control : m_controls) {
        if (!control->GetName().EqualsNoCase(key.GetText())) continue;
        if (control == m_changing && accepted) continue;
        if (property != nullptr) Follow(*control, *property);
    }
}

void CKvOptionsPage::Follow(CKvWindow& control, const CKvProperty& property) {
    if (auto* check = dynamic_cast<CKvCheckButton*>(&control)) {
        check->SetChecked(property.GetBool(false), false);
    } else if (auto* list = dynamic_cast<CKvDropDown*>(&control)) {
        // An item whose value is the stored text first: number-valued lists (screen sizes, SDI formats) hold
        // numbers that are no item indexes. Then the text as an index.
        for (const auto& value : m_values)
            if (value->EqualsNoCase(property.GetString().GetText()) &&
                list->SelectByData(reinterpret_cast<std::uintptr_t>(value.get()), false))
                return;
        std::uint32_t index = 0;
        if (property.GetString().ToUInt(index)) list->SetCurrentIndex(static_cast<std::int32_t>(index), false);
    } else if (auto* lut = dynamic_cast<CKvLutSelector*>(&control)) {
        lut->SelectLut(property.GetString(), false);
    } else if (auto* slider = dynamic_cast<CKvSlider*>(&control)) {
        slider->SetValue(property.GetDouble(0), false, false);
    } else if (auto* colour = dynamic_cast<CKvColourSelector*>(&control)) {
        std::uint32_t packed = 0xFF000000u;
        if (!property.GetString().ToColor(packed)) packed = 0xFF000000u;
        colour->SetValues((packed & 0xFF) / 255.0, (packed >> 8 & 0xFF) / 255.0, (packed >> 16 & 0xFF) / 255.0, false);
    } else if (auto* box = dynamic_cast<CKvEditBox*>(&control)) {
        box->SetText(property.GetString(), false);
    }
}
