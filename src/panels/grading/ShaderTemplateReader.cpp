#include "panels/grading/ShaderTemplateReader.h"

#include <cmath>
#include <limits>

namespace {

constexpr const char* kBlanks = " \t\r\n";

CKvString Attribute(const CKvMarkupElement& element, const char* name, const char* fallback = "") {
    return element.GetAttribute(name, CKvString(fallback));
}

double NumberAttribute(const CKvMarkupElement& element, const char* name, double fallback) {
    double value = fallback;
    if (!Attribute(element, name).ToDouble(value)) value = fallback;
    return value;
}

bool BoolAttribute(const CKvMarkupElement& element, const char* name, bool fallback) {
    bool value = fallback;
    if (!Attribute(element, name).ToBool(value)) value = fallback;
    return value;
}

/// The items of a comma-separated list; leading commas are skipped.
std::vector<CKvString> ListAttribute(const CKvMarkupElement& element, const char* name) {
    std::vector<CKvString> items;
    CKvString text = Attribute(element, name);
    int start = 0;
    while (start < text.GetLength() && text.GetAt(start) == ',') ++start;
    while (start < text.GetLength()) {
        int comma = text.FindChar(',', start);
        if (comma < 0) comma = text.GetLength();
        items.push_back(text.Mid(start, comma - start));
        start = comma + 1;
    }
    return items;
}

/// "lift.r" names the group "lift".
CKvString BaseName(const CKvString& name) {
    if (name.GetLength() >= 2 && name.GetAt(name.GetLength() - 2) == '.') return name.Left(name.GetLength() - 2);
    return name;
}

/// The base name of a colour element, or empty when it still holds a dot.
CKvString ColourBaseName(const CKvString& name) {
    CKvString base = BaseName(name);
    return base.FindChar('.') >= 0 ? CKvString() : base;
}

std::array<CKvString, 3> Components(const CKvString& base, const char* a, const char* b, const char* c) {
    return {base + a, base + b, base + c};
}

bool IsOn(double value) {
    return std::fabs(value) > 1e-9;
}

/// A switch's value text: "1" or "0" for a bool, else the number, else "0".
CKvString SwitchText(const CKvMarkupElement& element, const char* name, const char* fallback) {
    const CKvString text = Attribute(element, name, fallback);
    bool flag = false;
    double number = 0;
    if (text.ToBool(flag)) return CKvString(flag ? "1" : "0");
    if (text.ToDouble(number)) return CKvString::FromDouble(number, 15, false, true);
    return CKvString("0");
}

}  // namespace

CKvString CKvShaderTemplateReader::FormatNumber(double value) {
    return CKvString::FromDouble(value, 15, false, true);
}

bool CKvShaderTemplateReader::ReadTriple(const CKvString& text, std::array<double, 3>& out) {
    const int first = text.FindChar(',');
    const int second = first < 0 ? -1 : text.FindChar(',', first + 1);
    if (second < 0 || text.FindChar(',', second + 1) >= 0) return false;
    std::array<double, 3> values{};
    const std::array<CKvString, 3> parts{text.Left(first), text.Mid(first + 1, second - first - 1),
                                         text.Mid(second + 1)};
    for (std::size_t i = 0; i < 3; ++i) {
        CKvString part = parts[i];
        part.Trim(CKvString(kBlanks));
        if (!part.ToDouble(values[i])) return false;
    }
    out = values;
    return true;
}

CKvString CKvShaderTemplateReader::Declare(const CKvString& name, CKvString value, bool noop) {
    if (const CKvProperty* stored = m_defaults.Find(name))
        value = stored->GetString();
    else
        m_defaults.SetText(name, value, noop ? CKvString("N") + value : value);
    const CKvString defaultText = noop ? CKvString("N") + value : value;
    if (m_layer.Find(name) != nullptr) {
        MarkDefault(name, defaultText);  // may give the layer a table of its own: the value is read after
        return m_layer.Find(name)->GetString();
    }
    // A parameter the layer lacks stands at its default, as the engines take it: the first change writes it.
    return value;
}

void CKvShaderTemplateReader::MarkDefault(const CKvString& name, const CKvString& defaultText) {
    // Only the default changes, which no file holds; a layer whose default is already right is not touched.
    const CKvProperty* existing = m_layer.Find(name);
    if (existing == nullptr || existing->GetDefaultString() == defaultText) return;
    if (CKvProperty* editable = m_layer.FindOrAdd(name, nullptr)) editable->SetDefaultString(defaultText);
}

std::array<double, 3> CKvShaderTemplateReader::DeclareComponents(const std::array<CKvString, 3>& names, double fallback,
                                                                 const CKvString& defaultText, bool noop) {
    std::array<double, 3> values{fallback, fallback, fallback};
    (void)ReadTriple(defaultText, values);
    std::array<double, 3> current{};
    for (std::size_t i = 0; i < 3; ++i) {
        const CKvString text = Declare(names[i], FormatNumber(values[i]), noop);
        if (!text.ToDouble(current[i])) current[i] = values[i];
    }
    return current;
}

bool CKvShaderTemplateReader::SwitchHolds(const CKvString& name, bool fallback) const {
    CKvString key = name;
    key.MakeUpper();
    if (const auto shown = m_switches.find(key); shown != m_switches.end()) return shown->second;
    if (const CKvProperty* existing = m_layer.Find(name)) return IsOn(existing->GetDouble(0));
    if (const CKvProperty* declared = m_defaults.Find(name)) return IsOn(declared->GetDouble(0));
    return fallback;
}

void CKvShaderTemplateReader::ShowSwitch(const CKvString& name, bool on) {
    CKvString key = name;
    key.MakeUpper();
    m_switches[key] = on;
}

void CKvShaderTemplateReader::DeclareSwitch(const CKvString& name, const CKvString& value) {
    // A page or condition switch is the panel's state, not a grade: its default carries the no-grade mark so that
    // a layer shown on any page stays neutral. The first declaration of a name wins, as for every parameter.
    if (m_defaults.Find(name) == nullptr) m_defaults.SetText(name, value, CKvString("N") + value);
    const CKvProperty* existing = m_layer.Find(name);
    if (existing != nullptr && !existing->GetDefaultString().StartsWith(CKvString("N"), true))
        MarkDefault(name, CKvString("N") + existing->GetString());
}

bool CKvShaderTemplateReader::EvaluateCondition(const CKvMarkupElement& element) {
    const CKvString name = Attribute(element, "condition");
    const bool fallback = BoolAttribute(element, "default", false);
    if (name.IsEmpty()) return fallback;
    DeclareSwitch(name, CKvString(fallback ? "1" : "0"));
    const CKvProperty* existing = m_layer.Find(name);
    m_conditions.emplace_back(name, existing != nullptr ? std::optional(IsOn(existing->GetDouble(0))) : std::nullopt);
    return SwitchHolds(name, fallback);
}

bool CKvShaderTemplateReader::ReadBinding(const CKvMarkupElement& element, const CKvString& name, bool noop,
                                          bool colour) {
    std::uint32_t id = 0;
    const bool hasId = Attribute(element, "id").ToUInt(id);
    CKvHardwareBinding binding;
    binding.id = id;
    const bool forceRange = BoolAttribute(element, "forcerange", false);
    binding.forceMin = BoolAttribute(element, "forcemin", forceRange);
    binding.forceMax = BoolAttribute(element, "forcemax", forceRange);
    if (!colour) {
        Declare(name, FormatNumber(NumberAttribute(element, "default", 1.0)), noop);
        if (!hasId) return false;
        if (!element.Is("HWVALUE")) return true;
        binding.displayName = Attribute(element, "dname", name.GetText());
        binding.names = {name, name, name};
        binding.direct = true;
        const double min = NumberAttribute(element, "min", 0.0);
        const double max = NumberAttribute(element, "max", 1.0);
        binding.min = {min, min, min};
        binding.max = {max, max, max};
        binding.span = {max - min, max - min, max - min};
        m_valueBindings.push_back(binding);
        return true;
    }
    if (element.Is("HWVECTOR")) {
        CKvString list = name;
        const int first = list.FindChar(',');
        const int second = first < 0 ? -1 : list.FindChar(',', first + 1);
        if (second < 0 || list.FindChar(',', second + 1) >= 0) return false;
        binding.names = {list.Left(first), list.Mid(first + 1, second - first - 1), list.Mid(second + 1)};
        for (CKvString& part : binding.names) {
            part.Trim(CKvString(kBlanks));
            if (BaseName(part) == part) part += ".r";
        }
        binding.direct = true;
        binding.displayName = Attribute(element, "dname", name.GetText());
    } else {
        const CKvString base = ColourBaseName(name);
        if (base.IsEmpty()) return false;
        binding.names = Components(base, ".r", ".g", ".b");
        binding.displayName = Attribute(element, "dname", base.GetText());
    }
    DeclareComponents(binding.names, 1.0, Attribute(element, "default", "1.0, 1.0, 1.0"), noop);
    if (!hasId) return false;
    std::array<double, 3> min{0, 0, 0};
    std::array<double, 3> max{1, 1, 1};
    (void)ReadTriple(Attribute(element, "min", "0.0, 0.0, 0.0"), min);
    (void)ReadTriple(Attribute(element, "max", "1.0, 1.0, 1.0"), max);
    binding.min = min;
    binding.max = max;
    for (std::size_t i = 0; i < 3; ++i) binding.span[i] = max[i] - min[i];
    m_colourBindings.push_back(binding);
    return true;
}

void CKvShaderTemplateReader::ReadExtern(const CKvMarkupElement& element, const CKvString& name, bool noop) {
    const CKvString text = Attribute(element, "default", "1.0");
    if (text.FindChar(',') < 0 || name.FindChar('.') >= 0) {
        double value = 1.0;
        if (!text.ToDouble(value)) value = 1.0;
        Declare(name, FormatNumber(value), noop);
        return;
    }
    std::vector<CKvString> fields;
    int start = 0;
    for (int i = 0; i < 3; ++i) {
        int comma = text.FindChar(',', start);
        if (comma < 0) comma = text.GetLength();
        fields.push_back(text.Mid(start, comma - start));
        start = std::min(comma + 1, text.GetLength() + 1);
    }
    const char* suffixes[] = {".r", ".g", ".b"};
    for (std::size_t i = 0; i < 3; ++i) {
        CKvString field = fields[i];
        field.Trim(CKvString(kBlanks));
        double value = 1.0;
        if (!field.ToDouble(value)) value = 1.0;
        Declare(name + suffixes[i], FormatNumber(value), noop);
    }
    if (start <= text.GetLength()) {
        CKvString alpha = text.Mid(start);
        alpha.Trim(CKvString(kBlanks));
        double value = 0;
        if (alpha.ToDouble(value)) Declare(name + ".a", FormatNumber(value), noop);
    }
}

void CKvShaderTemplateReader::ReadDropDown(const CKvMarkupElement& element, const CKvString& name, bool noop,
                                           CKvTemplateControlPlan& plan) {
    const CKvString text = Declare(name, FormatNumber(NumberAttribute(element, "default", 1.0)), noop);
    double current = 1.0;
    (void)text.ToDouble(current);
    std::vector<CKvString> values = ListAttribute(element, "values");
    plan.items = ListAttribute(element, "items");
    if (plan.items.empty()) plan.items = values;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        double value = 0;
        if (i < values.size() && values[i].ToDouble(value)) {
            plan.itemValues.push_back(std::make_unique<double>(value));
            if (std::fabs(value - current) < nearest) {
                nearest = std::fabs(value - current);
                plan.selected = static_cast<std::int32_t>(i);
            }
        } else {
            plan.itemValues.push_back(nullptr);
        }
    }
    plan.value = current;
}

void CKvShaderTemplateReader::ReadTabBar(const CKvMarkupElement& element, CKvTemplateControlPlan& plan) {
    plan.items = ListAttribute(element, "tabs");
    std::vector<CKvString> variables = ListAttribute(element, "variables");
    // The first page whose switch the layer holds on is shown and the later ones are shown off; with none on,
    // the page titled by "default" (else the first). Showing a page writes nothing: choosing one does.
    std::int32_t current = -1;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        CKvString variable = i < variables.size() ? variables[i] : CKvString();
        if (variable.IsEmpty()) variable = CKvString("Tab") + CKvString::FromUInt(static_cast<std::uint32_t>(i + 1));
        m_tabVariables.push_back(variable);
        m_defaults.SetText(variable, CKvString("0"), CKvString("N0"));
        const CKvProperty* existing = m_layer.Find(variable);
        if (existing && current >= 0)
            ShowSwitch(variable, false);
        else if (existing && IsOn(existing->GetDouble(0)))
            current = static_cast<std::int32_t>(i);
        DeclareSwitch(variable, CKvString("0"));
    }
    if (!plan.items.empty() && current < 0) {
        const CKvString wanted = Attribute(element, "default");
        current = 0;
        for (std::size_t i = 0; i < plan.items.size(); ++i)
            if (plan.items[i].EqualsNoCase(wanted.GetText())) {
                current = static_cast<std::int32_t>(i);
                break;
            }
        const std::size_t first = m_tabVariables.size() - plan.items.size();
        for (std::size_t i = 0; i < plan.items.size(); ++i)
            ShowSwitch(m_tabVariables[first + i], static_cast<std::int32_t>(i) == current);
        m_defaults.SetText(m_tabVariables[first + static_cast<std::size_t>(current)], CKvString("1"), CKvString("N1"));
    }
    plan.selected = current;
}

bool CKvShaderTemplateReader::ReadRange(const CKvMarkupElement& element, bool hls, bool noop,
                                        CKvTemplateControlPlan& plan) {
    const char* groupAttributes[] = {"enable", "name", "range", "tolerance"};
    const char* defaultAttributes[] = {"defaultenable", "default", "defaultrange", "defaulttolerance"};
    const char* defaults[] = {"1.0, 1.0, 1.0", hls ? "180.0, 0.5, 0.5" : "0.0, 0.0, 0.0", "0.0, 0.0, 0.0",
                              "0.0, 0.0, 0.0"};
    const std::size_t first = hls ? 0 : 1;
    std::array<CKvString, 4> bases;
    for (std::size_t g = first; g < 4; ++g) {
        bases[g] = ColourBaseName(Attribute(element, groupAttributes[g]));
        if (bases[g].IsEmpty()) return false;
    }
    for (std::size_t g = first; g < 4; ++g) {
        plan.groupNames[g] = Components(bases[g], ".x", ".y", ".z");
        plan.groups[g] =
            DeclareComponents(plan.groupNames[g], 0.0, Attribute(element, defaultAttributes[g], defaults[g]), noop);
    }
    plan.name = bases[1];
    if (hls) {
        plan.invertName = Attribute(element, "invert");
        const CKvString value = SwitchText(element, "defaultinvert", "0");
        double number = 0;
        (void)value.ToDouble(number);
        bool invert = IsOn(number);
        if (!plan.invertName.IsEmpty()) {
            const CKvString current = Declare(plan.invertName, value, noop);
            if (current.ToDouble(number)) invert = IsOn(number);
        }
        plan.invert = invert;
        plan.width = 296;
        plan.height = 157;
    }
    return true;
}

bool CKvShaderTemplateReader::Read(const CKvMarkupElement& element, CKvTemplateControlPlan& plan) {
    if (element.IsClosing()) return false;
    const CKvString name = Attribute(element, "name");
    const bool noop = BoolAttribute(element, "noop", false);
    if (BoolAttribute(element, "reload", false)) m_reloadParameters.push_back(name);
    std::uint32_t size = 64;
    if (!Attribute(element, "size").ToUInt(size)) size = 64;
    size = std::max<std::uint32_t>(size, 21);
    plan = CKvTemplateControlPlan();
    plan.name = name;
    plan.tooltip = Attribute(element, "tooltip");
    plan.label = Attribute(element, "label");
    plan.width = static_cast<std::int32_t>(size);
    plan.height = 21;
    auto is = [&element](const char* upper) { return element.Is(upper); };

    if (is("HWVALUE") || is("HWSLIDER")) return ReadBinding(element, name, noop, false);
    if (is("HWCOLOR") || is("HWVECTOR")) return ReadBinding(element, name, noop, true);
    if (is("CHECKBOX") || is("GANG")) {
        std::uint32_t width = 0;
        plan.width = Attribute(element, "size").ToUInt(width) ? static_cast<std::int32_t>(std::max(width, 21u)) : 15;
        plan.height = 15;
        if (is("GANG")) {
            plan.kind = EKvTemplateControl::GangSwitch;
            CKvString key = name;
            key.MakeUpper();
            auto found = m_gangs.find(key);
            if (found == m_gangs.end())
                found = m_gangs
                            .emplace(key, CKvGang{BoolAttribute(element, "default", false),
                                                  Attribute(element, "mode", "relative").EqualsNoCase("absolute"), 0})
                            .first;
            plan.value = found->second.on ? 1 : 0;
            return true;
        }
        plan.kind = EKvTemplateControl::CheckBox;
        const CKvString value = SwitchText(element, "default", "0");
        (void)Declare(name, value, noop).ToDouble(plan.value);
        plan.value = IsOn(plan.value) ? 1 : 0;
        return true;
    }
    if (is("EXTERN")) {
        ReadExtern(element, name, noop);
        return true;
    }
    if (is("BUTTON")) {
        if (name != "__reload") return false;
        plan.kind = EKvTemplateControl::ReloadButton;
        return true;
    }
    if (is("TEXTURE") || is("LUT")) {
        std::uint32_t unit = 0;
        return Attribute(element, "unit").ToUInt(unit) && unit != 0;
    }
    if (is("DROPDOWN")) {
        plan.kind = EKvTemplateControl::DropDown;
        ReadDropDown(element, name, noop, plan);
        return true;
    }
    if (is("COLORSELECTOR") || is("COLORWHEEL") || is("COLORPICKER") || is("PRINTERLIGHTS")) {
        const CKvString base = ColourBaseName(name);
        if (base.IsEmpty()) return false;
        plan.name = base;
        plan.names = Components(base, ".r", ".g", ".b");
        if (is("PRINTERLIGHTS")) {
            plan.kind = EKvTemplateControl::PrinterLights;
            plan.colour = DeclareComponents(plan.names, 0.0, CKvString(), noop);
            plan.text = Attribute(element, "log");
            plan.showSelector = BoolAttribute(element, "colorselector", false);
            return true;
        }
        const CKvString defaultText = Attribute(element, "default", "1.0, 1.0, 1.0");
        plan.colour = DeclareComponents(plan.names, 1.0, defaultText, noop);
        if (is("COLORPICKER")) {
            plan.kind = EKvTemplateControl::ColourPicker;
            plan.width = plan.height = 21;
            return true;
        }
        plan.kind = EKvTemplateControl::ColourSelector;
        plan.height = plan.width;
        plan.defaultColour = {1, 1, 1};
        (void)ReadTriple(defaultText, plan.defaultColour);
        (void)ReadTriple(Attribute(element, "min", "0.0, 0.0, 0.0"), plan.colourMin);
        (void)ReadTriple(Attribute(element, "max", "1.0, 1.0, 1.0"), plan.colourMax);
        plan.forceMax = plan.forceMin = BoolAttribute(element, "forcerange", false);
        plan.negative = BoolAttribute(element, "negative", false);
        plan.picker = BoolAttribute(element, "picker", false);
        return true;
    }
    if (is("EDITBOX")) {
        plan.kind = EKvTemplateControl::EditBox;
        CKvString text = Attribute(element, "default", "1.0");
        double number = 0;
        if (!text.ToDouble(number)) text = "1";
        plan.text = Declare(name, text, noop);
        plan.editType = Attribute(element, "type");
        plan.editMin = Attribute(element, "min");
        plan.editMax = Attribute(element, "max");
        plan.gang = Attribute(element, "gang");
        return true;
    }
    if (element.GetHash() == CKvString("TABBAR").Crc32(true)) {
        plan.kind = EKvTemplateControl::TabBar;
        ReadTabBar(element, plan);
        return true;
    }
    if (is("SLIDER")) {
        plan.kind = EKvTemplateControl::Slider;
        plan.height = plan.width;
        plan.vertical = Attribute(element, "orientation", "horizontal").EqualsNoCase("vertical");
        plan.defaultValue = NumberAttribute(element, "default", 1.0);
        plan.min = NumberAttribute(element, "min", 0.0);
        plan.max = NumberAttribute(element, "max", 1.0);
        plan.step = NumberAttribute(element, "step", 0.1);
        const bool forceRange = BoolAttribute(element, "forcerange", false);
        plan.forceMin = BoolAttribute(element, "forcemin", forceRange);
        plan.forceMax = BoolAttribute(element, "forcemax", forceRange);
        plan.resetButton = BoolAttribute(element, "resetbutton", true);
        plan.visible = BoolAttribute(element, "visible", true);
        plan.integer = BoolAttribute(element, "int", false);
        plan.gang = Attribute(element, "gang");
        std::uint32_t colour = 0;
        if (Attribute(element, "mincolor").ToColor(colour)) plan.minColour = colour;
        if (Attribute(element, "maxcolor").ToColor(colour)) plan.maxColour = colour;
        plan.value = plan.defaultValue;
        (void)Declare(name, FormatNumber(plan.defaultValue), noop).ToDouble(plan.value);
        return true;
    }
    if (is("TEXTURELIST")) {
        std::uint32_t unit = 0;
        if (!Attribute(element, "unit").ToUInt(unit) || unit == 0) return false;
        // A layer without the parameter shows the declared file, which the engines load in its place.
        if (m_defaults.Find(name) == nullptr) m_defaults.SetText(name, Attribute(element, "default"), CKvString());
        const CKvProperty* existing = m_layer.Find(name);
        plan.text = (existing != nullptr ? existing : m_defaults.Find(name))->GetString();
        if (!BoolAttribute(element, "extern", false)) plan.kind = EKvTemplateControl::LutSelector;
        return true;
    }
    if (is("RANGEWHEEL") || is("RANGECONTROL")) {
        const bool hls = is("RANGECONTROL");
        if (!ReadRange(element, hls, noop, plan)) return false;
        plan.kind = hls ? EKvTemplateControl::HlsRange : EKvTemplateControl::RangeWheel;
        if (!hls) plan.height = plan.width;
        return true;
    }
    if (is("SHADER")) {
        m_shaderPasses = Attribute(element, "passes");
        if (m_shaderPasses.IsEmpty()) {
            m_shaderPasses = name;
            const CKvString second = Attribute(element, "secondpass");
            if (!second.IsEmpty()) m_shaderPasses += CKvString(";") + second;
        }
        return true;
    }
    return is("LOOKUP");
}
