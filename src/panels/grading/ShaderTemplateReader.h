#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/ParameterSet.h"
#include "core/String.h"
#include "markup/MarkupElement.h"

/// A control-surface binding of one value (three times the same name) or of three values.
struct CKvHardwareBinding {
    std::uint32_t id = 0;
    CKvString displayName;
    std::array<CKvString, 3> names;
    bool direct = false;
    std::array<double, 3> min{0, 0, 0};
    std::array<double, 3> max{1, 1, 1};
    std::array<double, 3> span{1, 1, 1};
    bool forceMin = false;
    bool forceMax = false;
};

/// Sliders and edit boxes that move together.
struct CKvGang {
    bool on = false;
    bool absolute = false;
    double delta = 0;
};

/// The kinds of control a template element asks for.
enum class EKvTemplateControl {
    None,
    CheckBox,
    GangSwitch,
    ReloadButton,
    DropDown,
    ColourSelector,
    ColourPicker,
    EditBox,
    PrinterLights,
    TabBar,
    Slider,
    LutSelector,
    RangeWheel,
    HlsRange,
};

/// What the panel needs to build one control: its kind, name, size and the values read from the element and the
/// layer. Fields a kind does not use stay at their defaults.
struct CKvTemplateControlPlan {
    EKvTemplateControl kind = EKvTemplateControl::None;
    CKvString name;
    CKvString tooltip;
    CKvString label;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double value = 0;                     // slider, check box, drop-down: the current value
    double defaultValue = 0;              // slider: its default
    double min = 0, max = 1, step = 0.1;  // slider
    bool vertical = false, forceMin = false, forceMax = false, resetButton = true, visible = true, integer = false;
    CKvString gang;
    std::optional<std::uint32_t> minColour, maxColour;  // slider: the track's ends; none keeps the slider's own
    CKvString text;                         // edit box: value text; LUT selector: the file; printer lights: log
    CKvString editType, editMin, editMax;   // edit box
    std::array<CKvString, 3> names;         // colour controls: the parameters of the three components
    std::array<double, 3> colour{1, 1, 1};  // colour controls: the current components
    std::array<double, 3> defaultColour{1, 1, 1};
    std::array<double, 3> colourMin{0, 0, 0}, colourMax{1, 1, 1};
    bool negative = false, picker = false, showSelector = false;
    std::vector<CKvString> items;                     // drop-down items, tab titles
    std::vector<std::unique_ptr<double>> itemValues;  // drop-down: each item's value, null for none
    std::int32_t selected = -1;                       // drop-down item or current tab; -1 for none
    // Range controls: enable, centre, range and tolerance groups, and the invert parameter.
    std::array<std::array<CKvString, 3>, 4> groupNames;
    std::array<std::array<double, 3>, 4> groups{};
    CKvString invertName;
    bool invert = false;
};

/// The parameter side of a shader template: reads each element the markup engine leaves over, declares the
/// parameters it names in the template's defaults (the first declaration of a name wins), and says which control
/// to build. It never adds a value to the bound layer: a parameter the layer lacks stands at its default, as the
/// engines take it, and the first change writes it. It only marks the defaults of the values the layer holds (no
/// file keeps them), page and condition switches as no grade, so showing a layer never makes it look graded.
/// Main thread only.
class CKvShaderTemplateReader {
public:
    /// `layer` is the bound layer; `defaults` collects the template's defaults.
    CKvShaderTemplateReader(CKvParameterSet& layer, CKvParameterSet& defaults) : m_layer(layer), m_defaults(defaults) {}

    /// False when the element is left to the markup engine; else `plan` says which control (kind None: none).
    bool Read(const CKvMarkupElement& element, CKvTemplateControlPlan& plan);
    /// The truth of an IF element, declaring its parameter: the page the panel shows, else the layer's switch,
    /// else its default.
    bool EvaluateCondition(const CKvMarkupElement& element);

    /// Declares one parameter and returns the text the control shows: the layer's value when it had one.
    CKvString Declare(const CKvString& name, CKvString value, bool noop);
    /// Declares three components from a triple default (else all at `fallback`); returns the current values.
    std::array<double, 3> DeclareComponents(const std::array<CKvString, 3>& names, double fallback,
                                            const CKvString& defaultText, bool noop);

    [[nodiscard]] const std::vector<CKvHardwareBinding>& GetValueBindings() const { return m_valueBindings; }
    [[nodiscard]] const std::vector<CKvHardwareBinding>& GetColourBindings() const { return m_colourBindings; }
    [[nodiscard]] std::map<CKvString, CKvGang>& GetGangs() { return m_gangs; }
    [[nodiscard]] const std::vector<CKvString>& GetTabVariables() const { return m_tabVariables; }
    [[nodiscard]] const std::vector<CKvString>& GetReloadParameters() const { return m_reloadParameters; }
    [[nodiscard]] const CKvString& GetShaderPasses() const { return m_shaderPasses; }
    /// Each IF's switch of the build as the layer held it then (none: the layer lacked it), in template order.
    [[nodiscard]] const std::vector<std::pair<CKvString, std::optional<bool>>>& GetConditions() const {
        return m_conditions;
    }

    /// The number's text as parameters hold it: 15 decimals without redundant zeros.
    [[nodiscard]] static CKvString FormatNumber(double value);
    /// "a, b, c" read as three numbers; false unless the text has exactly two commas and each part parses.
    [[nodiscard]] static bool ReadTriple(const CKvString& text, std::array<double, 3>& out);

private:
    bool ReadBinding(const CKvMarkupElement& element, const CKvString& name, bool noop, bool colour);
    void ReadTabBar(const CKvMarkupElement& element, CKvTemplateControlPlan& plan);
    void ReadDropDown(const CKvMarkupElement& element, const CKvString& name, bool noop, CKvTemplateControlPlan& plan);
    bool ReadRange(const CKvMarkupElement& element, bool hls, bool noop, CKvTemplateControlPlan& plan);
    void ReadExtern(const CKvMarkupElement& element, const CKvString& name, bool noop);
    /// Stores a switch of the page or condition in the defaults, and marks the layer's own as no grade.
    void DeclareSwitch(const CKvString& name, const CKvString& value);
    /// Gives a parameter the layer holds `defaultText` as its default; its value stays.
    void MarkDefault(const CKvString& name, const CKvString& defaultText);
    /// Whether a switch is on as shown: the page the tab bar shows, else the layer's, else the default's.
    [[nodiscard]] bool SwitchHolds(const CKvString& name, bool fallback) const;
    void ShowSwitch(const CKvString& name, bool on);

    CKvParameterSet& m_layer;
    CKvParameterSet& m_defaults;
    std::vector<CKvHardwareBinding> m_valueBindings;
    std::vector<CKvHardwareBinding> m_colourBindings;
    std::map<CKvString, CKvGang> m_gangs;
    std::vector<CKvString> m_tabVariables;
    std::vector<CKvString> m_reloadParameters;
    CKvString m_shaderPasses;
    std::vector<std::pair<CKvString, std::optional<bool>>> m_conditions;
    std::map<CKvString, bool> m_switches;  // page switches as shown where the layer says otherwise; upper-case keys
};
