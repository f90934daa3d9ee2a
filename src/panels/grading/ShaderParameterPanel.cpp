#include "panels/grading/ShaderParameterPanel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "cpushader/EffectCatalogue.h"
#include "grading/GradingLayer.h"
#include "grading/ModelListeners.h"
#include "grading/ShaderLibrary.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/HlsRangeControl.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/LutSelector.h"
#include "panels/grading/PrinterLightsControl.h"
#include "panels/grading/RangeWheel.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

// The look panel's grey, so that the page reads as part of it.
constexpr std::uint32_t kPanelColour = 0xFF1C1C1Cu;

/// Shader ids as template names: case and separators do not matter.
bool SameTemplate(const CKvString& a, const CKvString& b) {
    CKvString x = a;
    CKvString y = b;
    (void)x.Replace(CKvString("\\"), CKvString("/"));
    (void)y.Replace(CKvString("\\"), CKvString("/"));
    return x.EqualsNoCase(y.GetText());
}

/// Sets a flag for a scope and puts back what it was.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_was; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

}  // namespace

CKvShaderParameterPanel::CKvShaderParameterPanel(CKvWindowContainer* parent, const CKvRect& rect, CKvLookPanel& owner)
    : CKvMarkupView(parent, rect, true, false),
      m_owner(owner),
      m_defaults(std::make_unique<CKvGradingLayer>()),
      m_sampler([this](const std::array<float, 4>& rgba) { OnPickerSample(rgba); }) {
    SetName(CKvString("ShaderParameters"));
    SetBackground(kPanelColour);
    // The eyedropper reads the bound layer's input, so that the layer's own change never feeds back into it.
    m_sampler.SetLayerSource([this] { return GetLayer(); });
    if (HasDisplayBlitter()) m_displayHook = std::make_unique<CKvSamplerDisplayHook>(GetDisplayBlitter(), m_sampler);
}

CKvShaderParameterPanel::~CKvShaderParameterPanel() {
    if (m_pickerButton != nullptr) EndPicker();
    delete m_pagesTabBar;
    // The view's clearing deletes what it owns; the pooled controls are the panel's.
    Clear();
    m_controls.clear();
    for (CKvColourSelector* selector : m_activeSelectors) delete selector;
    for (CKvPrinterLightsControl* lights : m_activeLights) delete lights;
}

const CKvGradingLayer* CKvShaderParameterPanel::GetLayer() const {
    if (!m_grading || m_layerIndex < 0) return nullptr;
    return m_grading->FindLayer(static_cast<std::uint32_t>(m_layerIndex));
}

CKvGradingLayer* CKvShaderParameterPanel::EditLayer() {
    if (!m_grading || m_layerIndex < 0 || GetLayer() == nullptr) return nullptr;
    return m_grading->GetLayer(static_cast<std::uint32_t>(m_layerIndex));
}

void CKvShaderParameterPanel::Record(const char* literal) {
    if (!m_grading) return;
    // The look panel's offered Primary belongs to no look: the step goes on the look's grading, which takes the
    // layer with it, and the change that follows lands there.
    const bool offered = m_owner.IsOffered(m_grading.Get());
    CKvGrading* grading = offered ? m_owner.GetGrading() : m_grading.Get();
    if (grading == nullptr) return;
    const std::array<IKvSharedDataHolder*, 1> objects{grading};
    CKvUndoManager::Instance().RecordStep(objects, Tr(literal));
    if (offered) (void)m_owner.AdoptOfferedPrimary();
    m_step.Note(grading);
}

void CKvShaderParameterPanel::RecordUnlessJoined(const char* literal) {
    if (!m_step.Joins(m_grading.Get())) Record(literal);
}

void CKvShaderParameterPanel::MoveToGrading(CKvGrading& grading) {
    m_grading = CKvRef<CKvGrading>::Retain(&grading);
    Touched();
}

void CKvShaderParameterPanel::Touched() {
    m_stamp.Note(m_grading.Get());
}

void CKvShaderParameterPanel::Changed() {
    Touched();
    NotifyLayerListeners(GetLayer());
    NotifyGradingListeners(m_grading.Get());
    Touched();
    if (HasUIHost()) GetUIHost().RequestPictureRender();
}

void CKvShaderParameterPanel::SetLayer(CKvGrading* grading, std::int32_t index, const CKvString& templateName) {
    const CKvGradingLayer* current =
        grading != nullptr && index >= 0 ? grading->FindLayer(static_cast<std::uint32_t>(index)) : nullptr;
    if (current == nullptr) {
        grading = nullptr;
        index = -1;
    }
    const bool sameLayer = grading == m_grading.Get() && index == m_layerIndex;
    if (sameLayer && templateName.IsEmpty() && !m_stamp.ChangedOutside(grading)) return;
    // A rebuild frees the controls: an armed eyedropper lets go first, so no later sample lands elsewhere.
    const FlagScope binding(m_binding);
    DisarmPicker();
    if (!sameLayer) DropTypedValues();
    if (!sameLayer && GetLayer() != nullptr) {
        ClearGrayOut();
        if (!m_gradingEnabled) m_owner.UpdateControls();
        NotifyLayerListeners(GetLayer());
    }
    // The knobs' step holds the layer they moved: a movement on another layer (or another clip's look) starts
    // its own, however soon it follows, or undoing it would leave this layer as moved.
    if (!sameLayer) m_hardwareUndoTime = 0;
    m_grading = CKvRef<CKvGrading>::Retain(grading);
    m_layerIndex = index;
    if (current == nullptr) {
        m_templateName = CKvString();
        LoadTemplate(true);
        m_stamp.Note(grading);
        return;
    }
    CKvString name = templateName;
    if (name.IsEmpty())
        name = current->GetShaderId();
    else if (!SameTemplate(name, current->GetShaderId()))
        m_templateName = CKvString();
    // A layer without parameters needs no build of its own: the controls show the defaults it stands at.
    if (!SameTemplate(name, m_templateName) || !sameLayer) {
        m_templateName = name;
        LoadTemplate(templateName.IsEmpty());
    } else if (!m_templateName.IsEmpty()) {
        // An undo that put back another page (or any switch an IF reads) needs that page's controls.
        if (ConditionsChanged())
            LoadTemplate(true);
        else
            Refresh(nullptr);
    }
    ApplyGrayOut();
    Touched();
}

void CKvShaderParameterPanel::DropTypedValues() {
    // Text typed into a control of the layer shown until now and not yet taken is that layer's. The controls are
    // built again for the next layer, its colour selectors and printer lights reused: neither a box that keeps
    // the focus and reports when it leaves, nor a report still on its way, may reach them as the next layer's.
    CKvEventQueue* queue = GetQueue();
    if (queue == nullptr) return;
    if (CKvEventTarget* focus = queue->GetFocus(); focus != nullptr && focus->IsDescendantOf(this))
        queue->ReleaseFocus(focus);
    for (const CKvWindow* selector : m_activeSelectors) queue->ForgetEventsOf(selector);
    for (const CKvWindow* lights : m_activeLights) queue->ForgetEventsOf(lights);
}

bool CKvShaderParameterPanel::ConditionsChanged() const {
    const CKvGradingLayer* layer = GetLayer();
    if (!m_reader || layer == nullptr) return false;
    // The build read the switches as the layer held them: any other state of them may show other sections.
    for (const auto& [name, held] : m_reader->GetConditions()) {
        const CKvProperty* property = layer->Find(name);
        const std::optional<bool> now =
            property != nullptr ? std::optional(std::fabs(property->GetDouble(0)) > 1e-9) : std::nullopt;
        if (now != held) return true;
    }
    return false;
}

void CKvShaderParameterPanel::Sync(bool force) {
    if (m_binding) return;
    CKvGrading* grading = m_owner.GetShownGrading();
    const std::int32_t index = m_owner.GetCurrentLayer();
    if (force) m_stamp.Forget();
    SetLayer(grading, index);
}

void CKvShaderParameterPanel::LoadTemplate(bool keepShaderId) {
    DisarmPicker();
    m_templateError = CKvString();
    if (GetLayer() == nullptr || m_templateName.IsEmpty()) {
        Build(CKvString(), false);
        if (CKvGradingLayer* layer = EditLayer()) {
            layer->SetShaderId(CKvString());
            m_owner.OnLayerChanged();
        }
        return;
    }
    CKvShaderLibrary& library = m_library != nullptr ? *m_library : CKvShaderLibrary::Instance();
    const CKvRef<CKvShaderTemplateEntry> entry = library.FindTemplate(m_templateName);
    const CKvString markup = entry ? entry->GetText() : CKvString();
    if (!entry || markup.IsEmpty()) {
        m_shaderPasses = CKvString();
        CKvString text =
            Tr("$$$/GradingPanel/Labels/TemplateNotFound=Template \"%s\" could not be loaded - file not found.");
        (void)text.Replace(CKvString("%s"), m_templateName);
        m_templateError = text;
        Build(CKvString("<fg red>") + text + "</fg><br>", false);
        return;
    }
    if (!keepShaderId) {
        if (CKvGradingLayer* layer = EditLayer()) layer->SetShaderId(entry->GetName());
    }
    m_shaderPasses = entry->GetName();
    Build(markup, true);
    CKvString passes = m_shaderPasses;
    int start = 0;
    while (start <= passes.GetLength()) {
        int end = passes.FindChar(';', start);
        if (end < 0) end = passes.GetLength();
        CKvString id = passes.Mid(start, end - start);
        id.Trim(CKvString(" \t\r\n"));
        start = end + 1;
        if (id.IsEmpty() || id.StartsWith(CKvString("Korvex."), false)) continue;
        // The built-in effects, then the program files of the shader folder.
        if (FindCpuEffect(id) != nullptr || library.FindProgram(id) || library.FindTemplate(id)) continue;
        CKvString message =
            Tr("$$$/GradingPanel/Labels/ShaderNotFound=Could not find a shader specified in this template (%s).");
        (void)message.Replace(CKvString("%s"), id);
        m_templateError = message;
        Build(CKvString("<fg red>") + Tr("$$$/GradingPanel/Labels/ErrorInTemplate=Error in template: ") + "</fg><br>" +
                  message + "<br>",
              false);
        break;
    }
    m_owner.OnLayerChanged();
}

void CKvShaderParameterPanel::Build(const CKvString& markup, bool templateLoaded) {
    m_building = true;
    m_selectorPool = std::move(m_activeSelectors);
    m_activeSelectors.clear();
    m_lightsPool = std::move(m_activeLights);
    m_activeLights.clear();
    for (CKvWindow* pooled : m_selectorPool) pooled->SetVisible(false);
    for (CKvWindow* pooled : m_lightsPool) pooled->SetVisible(false);
    Clear();
    m_controls.clear();
    m_dropDownValues.clear();
    m_reloadParameters.clear();
    m_bindingHls.clear();
    m_swallowSelectorBegins = 0;  // the selectors whose reports were awaited are gone or renamed
    // Named as a layer names its parameters, so that a declaration and the layer's value meet.
    m_defaults = std::make_unique<CKvGradingLayer>();
    delete m_pagesTabBar;
    m_pagesTabBar = nullptr;
    m_reader.reset();
    if (CKvGradingLayer* layer = templateLoaded ? EditLayer() : nullptr)
        m_reader = std::make_unique<CKvShaderTemplateReader>(*layer, *m_defaults);
    // The page wraps at the panel's width, so a template's controls flow in rows a colourist sees at once.
    (void)AppendMarkup(CKvString("<border 5 5 5 5>") + markup);
    for (CKvColourSelector* selector : m_selectorPool) delete selector;
    for (CKvPrinterLightsControl* lights : m_lightsPool) delete lights;
    m_selectorPool.clear();
    m_lightsPool.clear();
    if (m_reader) {
        m_reloadParameters = m_reader->GetReloadParameters();
        m_shaderPasses = m_reader->GetShaderPasses().IsEmpty() ? m_shaderPasses : m_reader->GetShaderPasses();
        (void)AppendMarkup(CKvString("<p></p>"));
        // Units and modes that only a refresh reads (the printer lights' log switch) apply from the start.
        for (Control& control : m_controls) RefreshControl(control);
    }
    m_building = false;
    // A page bar that came or went may move the controls into the top row or out of it.
    m_owner.PlaceParameters();
    Invalidate();
}

bool CKvShaderParameterPanel::RunScript(const CKvMarkupElement&, const CKvString&) {
    return true;  // the template's script serves the engines; the panel has nothing to run
}

bool CKvShaderParameterPanel::EvaluateCondition(const CKvMarkupElement& element) {
    return m_reader ? m_reader->EvaluateCondition(element) : false;
}

void CKvShaderParameterPanel::PaintBackground(CKvPaintScope& scope, const CKvRect& rect) {
    scope.FillRect(rect, kPanelColour, true);
}

bool CKvShaderParameterPanel::CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns,
                                            bool& stretches) {
    (void)stretches;
    if (!m_reader) return false;
    CKvTemplateControlPlan plan;
    if (!m_reader->Read(element, plan)) return false;
    if (plan.kind == EKvTemplateControl::None) return true;
    window = MakeControl(plan, owns);
    return true;
}

CKvWindow* CKvShaderParameterPanel::MakeControl(CKvTemplateControlPlan& plan, bool& owns) {
    Control control;
    control.kind = plan.kind;
    control.name = plan.name;
    control.names = plan.names;
    control.groups = plan.groupNames;
    control.invertName = plan.invertName;
    control.gang = plan.gang;
    CKvWindowContainer* parent = &GetChildren();
    const CKvRect rect{0, 0, plan.width, plan.height};
    CKvWindow* window = nullptr;
    switch (plan.kind) {
        case EKvTemplateControl::CheckBox:
        case EKvTemplateControl::GangSwitch:
            window = new CKvCheckButton(parent, rect, true, plan.label, plan.value > 0.5, 0, plan.name, this);
            break;
        case EKvTemplateControl::ReloadButton: {
            CKvButtonOptions options;
            options.text = plan.label;
            options.name = plan.name;
            options.commandTarget = this;
            window = new CKvButton(parent, rect, options);
            break;
        }
        case EKvTemplateControl::ColourPicker: {
            CKvButtonOptions options;
            options.iconName = CKvString("Eyedropper");
            options.toggle = true;
            options.name = plan.name;
            options.commandTarget = this;
            window = new CKvButton(parent, rect, options);
            break;
        }
        case EKvTemplateControl::DropDown: {
            auto* list = new CKvDropDown(parent, rect, true, false, plan.name, 1, this);
            for (std::size_t i = 0; i < plan.items.size(); ++i) {
                const double* value = nullptr;
                if (i < plan.itemValues.size() && plan.itemValues[i]) {
                    m_dropDownValues.push_back(std::move(plan.itemValues[i]));
                    value = m_dropDownValues.back().get();
                }
                control.itemValues.push_back(value);
                (void)list->AddItem(plan.items[i], reinterpret_cast<std::uintptr_t>(value));
            }
            list->SetCurrentIndex(plan.selected, false);
            window = list;
            break;
        }
        case EKvTemplateControl::ColourSelector: {
            CKvColourSelector* selector = nullptr;
            if (!m_selectorPool.empty()) {
                selector = m_selectorPool.back();
                m_selectorPool.pop_back();
                selector->SetName(plan.name);
                selector->SetDefaults(plan.defaultColour[0], plan.defaultColour[1], plan.defaultColour[2]);
                selector->SetToolTip(plan.tooltip);  // none of the element it served before
                selector->SetVisible(true);
            } else {
                selector = new CKvColourSelector(parent, {0, 0}, true, plan.colour.data(), plan.defaultColour.data(),
                                                 plan.name, this);
            }
            selector->SetForceRange(plan.forceMax);
            m_activeSelectors.push_back(selector);
            selector->SetRange(plan.colourMin.data(), plan.colourMax.data());
            selector->SetValues(plan.colour[0], plan.colour[1], plan.colour[2], false);
            selector->SetNegative(plan.negative);
            selector->SetEyedropperEnabled(plan.picker);
            selector->SetLabel(plan.label);
            selector->SetFineSliderDrag(true);
            owns = false;
            window = selector;
            break;
        }
        case EKvTemplateControl::EditBox: {
            CKvEditBoxOptions options;
            options.text = plan.text;
            options.name = plan.name;
            options.listener = this;
            // A commit reports its begin too, so that each typed value is an undo step of its own.
            options.notifyMode = 2;
            options.type = plan.editType.EqualsNoCase("int")    ? EEditValueType::Integer
                           : plan.editType.EqualsNoCase("uint") ? EEditValueType::Unsigned
                                                                : EEditValueType::Float;
            auto* box = new CKvEditBox(parent, rect, options);
            box->SetMinimum(plan.editMin);
            box->SetMaximum(plan.editMax);
            box->SetGang(plan.gang);
            control.editLimits = !plan.editMin.IsEmpty();
            window = box;
            break;
        }
        case EKvTemplateControl::PrinterLights: {
            CKvPrinterLightsControl* lights = nullptr;
            if (!m_lightsPool.empty()) {
                lights = m_lightsPool.back();
                m_lightsPool.pop_back();
                lights->SetName(plan.name);
                lights->SetToolTip(plan.tooltip);
                lights->SetVisible(true);
            } else {
                lights = new CKvPrinterLightsControl(parent, {0, 0}, plan.name, plan.text, this);
            }
            control.logName = lights->GetLogParameterName();
            lights->SetValues(plan.colour[0], plan.colour[1], plan.colour[2], 0);
            lights->SetSelectorMode(plan.showSelector);
            lights->SetLabel(plan.label);
            m_activeLights.push_back(lights);
            owns = false;
            window = lights;
            break;
        }
        case EKvTemplateControl::TabBar: {
            auto* pages = new CKvPageList(parent, rect, true, plan.name, this);
            const std::vector<CKvString>& variables = m_reader->GetTabVariables();
            const std::size_t first = variables.size() - plan.items.size();
            for (std::size_t i = 0; i < plan.items.size(); ++i) {
                (void)pages->AddPage(plan.items[i], nullptr, CKvPageList::kAppend);
                control.pageVariables.push_back(variables[first + i]);
            }
            if (plan.selected >= 0) pages->SetCurrentPage(static_cast<std::uint32_t>(plan.selected), false);
            window = pages;
            if (plan.name.EqualsNoCase("pages")) {
                // The page switch of the whole template sits above the panel and takes no place in the page.
                delete m_pagesTabBar;
                pages->SetParent(GetParent());
                m_pagesTabBar = pages;
                if (!plan.tooltip.IsEmpty()) pages->SetToolTip(plan.tooltip);
                control.window = pages;
                m_controls.push_back(std::move(control));
                return nullptr;
            }
            break;
        }
        case EKvTemplateControl::Slider: {
            CKvSliderOptions options;
            options.vertical = plan.vertical;
            options.value = plan.value;
            options.defaultValue = plan.defaultValue;
            options.rangeStart = plan.min;
            options.rangeEnd = plan.max;
            options.keyStep = plan.step;
            options.name = plan.name;
            options.resetButton = plan.resetButton;
            options.visible = plan.visible;
            options.commandTarget = this;
            auto* slider = new CKvSlider(parent, rect, options);
            slider->SetEditLimits(plan.forceMin, plan.forceMax);
            if (!plan.label.IsEmpty()) slider->SetLabel(plan.label, true);
            slider->SetGang(plan.gang);
            slider->SetIntegerMode(plan.integer);
            if (plan.minColour || plan.maxColour) {
                std::uint32_t start = 0, end = 0;
                slider->GetColours(start, end);
                slider->SetColours(plan.minColour.value_or(start), plan.maxColour.value_or(end));
            }
            control.forceMax = plan.forceMax;
            window = slider;
            break;
        }
        case EKvTemplateControl::LutSelector: {
            auto* lut = new CKvLutSelector(parent, rect, Tr("$$$/LUTSelector/NoLUT=No LUT"), plan.name, this);
            lut->SelectLut(plan.text, false);
            window = lut;
            break;
        }
        case EKvTemplateControl::RangeWheel: {
            auto* wheel =
                new CKvRangeWheel(parent, rect, true, plan.groupNames[1][0].Left(plan.name.GetLength()),
                                  plan.groupNames[2][0].Left(plan.groupNames[2][0].GetLength() - 2),
                                  plan.groupNames[3][0].Left(plan.groupNames[3][0].GetLength() - 2), &m_owner, this);
            wheel->SetCentre(plan.groups[1][0], plan.groups[1][1], plan.groups[1][2], false);
            wheel->SetRange(plan.groups[2][0], plan.groups[2][1], plan.groups[2][2], false);
            wheel->SetTolerance(plan.groups[3][0], plan.groups[3][1], plan.groups[3][2], false);
            wheel->GetSampler().SetLayerSource([this] { return GetLayer(); });  // the key reads the layer's input
            window = wheel;
            break;
        }
        case EKvTemplateControl::HlsRange: {
            const auto base = [](const CKvString& component) { return component.Left(component.GetLength() - 2); };
            auto* range =
                new CKvHlsRangeControl(parent, {0, 0}, true, base(plan.groupNames[0][0]), plan.name,
                                       base(plan.groupNames[2][0]), base(plan.groupNames[3][0]), plan.invertName, this);
            range->SetEnables(plan.groups[0][0], plan.groups[0][1], plan.groups[0][2], false);
            range->SetCentres(plan.groups[1][0], plan.groups[1][1], plan.groups[1][2], false);
            range->SetRanges(plan.groups[2][0], plan.groups[2][1], plan.groups[2][2], false);
            range->SetTolerances(plan.groups[3][0], plan.groups[3][1], plan.groups[3][2], false);
            range->SetInvert(plan.invert, false);
            range->UpdateHasRange();
            range->GetSampler().SetLayerSource([this] { return GetLayer(); });  // the key reads the layer's input
            window = range;
            break;
        }
        case EKvTemplateControl::None:
            return nullptr;
    }
    if (window != nullptr && !plan.tooltip.IsEmpty()) window->SetToolTip(plan.tooltip);
    control.window = window;
    m_controls.push_back(std::move(control));
    return window;
}

void CKvShaderParameterPanel::ResetLayer() {
    CKvGradingLayer* layer = EditLayer();
    if (layer == nullptr) return;
    Record("$$$/GradingPanel/UndoEntries/ResetLayer=Reset look layer to defaults");
    layer = EditLayer();
    const CKvString shader = layer->GetShaderId();
    (void)layer->SetSharedData(layer->CreateData());
    layer->MakeUnique();
    layer->SetShaderId(shader);
    for (std::uint32_t i = 0; i < m_defaults->GetCount(); ++i) {
        const CKvProperty* declared = m_defaults->GetAt(i);
        (void)layer->SetText(declared->GetName(), declared->GetString(), declared->GetDefaultString());
    }
    Refresh(nullptr);
    ApplyGrayOut();
    Touched();
}

void CKvShaderParameterPanel::SetGradingEnabled(bool enabled) {
    if (enabled == m_gradingEnabled) return;
    m_gradingEnabled = enabled;
    // The look panel decides the layers' display flags: the bypassed layer is left out of the picture only.
    m_owner.UpdateControls();
    Changed();
}

CKvProperty* CKvShaderParameterPanel::FindParameter(const CKvString& name) {
    const CKvGradingLayer* layer = GetLayer();
    if (layer == nullptr) return nullptr;
    if (layer->Find(name) == nullptr) {
        // The layer takes the declaration as the controls showed it, value and default.
        const CKvProperty* declared = m_defaults->Find(name);
        if (declared == nullptr) return nullptr;
        double number = 0;
        if (declared->GetString().ToDouble(number))
            (void)EditLayer()->SetNumber(name, number, declared->GetDefaultString());
        else
            (void)EditLayer()->SetText(name, declared->GetString(), declared->GetDefaultString());
    }
    return EditLayer()->FindOrAdd(name, nullptr);
}

double CKvShaderParameterPanel::ReadNumber(const CKvString& name, double fallback) const {
    const CKvProperty* property = ShownParameter(name);
    return property != nullptr ? property->GetDouble(fallback) : fallback;
}

void CKvShaderParameterPanel::WriteNumber(const CKvString& name, double value) {
    if (CKvProperty* property = FindParameter(name)) property->SetDouble(value);
}

void CKvShaderParameterPanel::WriteText(const CKvString& name, const CKvString& text) {
    if (CKvProperty* property = FindParameter(name)) property->SetString(text);
}

CKvWindow* CKvShaderParameterPanel::GetControl(const CKvString& name) const {
    for (const Control& control : m_controls)
        if (control.name.EqualsNoCase(name.GetText())) return control.window;
    return nullptr;
}

CKvString CKvShaderParameterPanel::GetPrimaryRange() const {
    if (m_pagesTabBar == nullptr || m_pagesTabBar->GetPageCount() == 0) return {};
    return m_pagesTabBar->GetPageTitle(m_pagesTabBar->GetCurrentPage());
}

void CKvShaderParameterPanel::SelectPrimaryRange(std::uint32_t index) {
    if (m_pagesTabBar != nullptr && index < m_pagesTabBar->GetPageCount()) m_pagesTabBar->SetCurrentPage(index, true);
}

void CKvShaderParameterPanel::OnSizeChanged(std::int32_t newHeight) {
    CKvMarkupView::OnSizeChanged(newHeight);
    PlacePagesTabBar();
}

std::int32_t CKvShaderParameterPanel::GetPagesTabBarWidth() const {
    if (m_pagesTabBar == nullptr) return 0;
    return std::max(96 * static_cast<std::int32_t>(m_pagesTabBar->GetPageCount()), m_pagesTabBar->Width());
}

void CKvShaderParameterPanel::PlacePagesTabBar() {
    if (m_pagesTabBar == nullptr) return;
    const CKvRect& own = GetRect();
    const std::int32_t width = GetPagesTabBarWidth();
    const std::int32_t centre = (own.left + own.right) / 2;
    // In the look panel's top row, even while a short room lifts the controls towards it.
    const std::int32_t bottom = std::max(own.top, CKvLookPanel::kParameterTop) - 9;
    m_pagesTabBar->SetGeometry({centre - width / 2, bottom - 21, centre - width / 2 + width, bottom}, true);
    m_pagesTabBar->SetVisible(IsVisible());
}

// Gray-out.

bool CKvShaderParameterPanel::Declares(const CKvString& name) const {
    const CKvGradingLayer* layer = GetLayer();
    return layer != nullptr && (layer->Find(name) != nullptr || m_defaults->Find(name) != nullptr);
}

const CKvProperty* CKvShaderParameterPanel::ShownParameter(const CKvString& name) const {
    const CKvGradingLayer* layer = GetLayer();
    const CKvProperty* property = layer != nullptr ? layer->Find(name) : nullptr;
    return property != nullptr || layer == nullptr ? property : m_defaults->Find(name);
}

void CKvShaderParameterPanel::SetGrayOutMode(std::int32_t mode) {
    if (!Declares(CKvString("GrayOut"))) return;
    Record("$$$/GradingPanel/UndoEntries/GrayOutMode=Set gray-out mode");
    m_grayOutMode = mode;
    ApplyGrayOut();
}

void CKvShaderParameterPanel::SetGrayOutBrightness(std::int32_t percent) {
    if (!Declares(CKvString("GrayOut"))) return;
    Record("$$$/GradingPanel/GrayOutBrightness=Set gray-out brightness");
    m_grayOutBrightness = percent;
    ApplyGrayOut();
}

void CKvShaderParameterPanel::ApplyGrayOut() {
    // Gray-out is a way of looking at the layer, never a grade: a layer left at gray-out's defaults stays as it is.
    const CKvProperty* mode = ShownParameter(CKvString("GrayOut"));
    if (mode == nullptr) return;
    const CKvProperty* brightness = ShownParameter(CKvString("NeutralGray"));
    const auto shownMode = static_cast<std::int32_t>(mode->GetUInt(0));
    const auto shownBrightness = static_cast<std::int32_t>(brightness ? brightness->GetUInt(30) : 30);
    if (shownMode == m_grayOutMode && (brightness == nullptr || shownBrightness == m_grayOutBrightness)) return;
    FindParameter(CKvString("GrayOut"))->SetUInt(static_cast<std::uint32_t>(m_grayOutMode));
    if (brightness != nullptr)
        FindParameter(CKvString("NeutralGray"))->SetUInt(static_cast<std::uint32_t>(m_grayOutBrightness));
    Changed();
    m_owner.OnLayerChanged();
}

void CKvShaderParameterPanel::ClearGrayOut() {
    const CKvGradingLayer* layer = GetLayer();
    const CKvProperty* mode = layer != nullptr ? layer->Find(CKvString("GrayOut")) : nullptr;
    if (mode == nullptr || mode->GetDouble(0) <= 1e-9) return;
    EditLayer()->ApplyGrayOut();
    Changed();
}
