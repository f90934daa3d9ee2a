#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/ParameterSet.h"
#include "core/String.h"
#include "core/undo/GestureStep.h"
#include "grading/Grading.h"
#include "panels/grading/PictureSampler.h"
#include "panels/grading/ShaderTemplateReader.h"
#include "ui/markup/MarkupView.h"

class CKvButton;
class CKvColourSelector;
class CKvGradingLayer;
class CKvLookPanel;
class CKvPageList;
class CKvPrinterLightsControl;
class CKvShaderLibrary;

/// The parameters of one look layer as controls built from the layer's shader template: the template's markup is
/// laid out by the markup view, and each control element becomes a slider, an edit box, a colour selector and the
/// like, bound to the layer's parameters. Every gesture on a control is one undo step on the grading that holds the
/// layer, recorded before the first change (for the Primary that the look panel offers on a look without layers, a
/// step on that look, which takes the layer with it); the picture follows each change. The panel never keeps the
/// layer itself: it finds it through the grading and the layer's index on every use, so an undo that puts back
/// another layer list leaves nothing dangling. Its own edits note the grading's stamp, so only an outside change
/// (undo, another editor, a control surface) rebinds. Main thread only.
class CKvShaderParameterPanel final : public CKvMarkupView {
public:
    /// How a control surface's colour movement is applied.
    enum class EChange { Absolute, Relative, Toggle };

    CKvShaderParameterPanel(CKvWindowContainer* parent, const CKvRect& rect, CKvLookPanel& owner);
    ~CKvShaderParameterPanel() override;
    CKvShaderParameterPanel(const CKvShaderParameterPanel&) = delete;
    CKvShaderParameterPanel& operator=(const CKvShaderParameterPanel&) = delete;

    /// Null: the process-wide library.
    void SetShaderLibrary(CKvShaderLibrary* library) { m_library = library; }

    /// Binds the layer at `index` of `grading` (null: none). `templateName` empty shows the layer's own template.
    /// The same layer of an unchanged grading is not bound again.
    void SetLayer(CKvGrading* grading, std::int32_t index, const CKvString& templateName = {});
    /// Binds again when the grading was changed from outside since the panel last looked (or with `force`).
    void Sync(bool force);
    /// The bound layer now sits at the same index of `grading` (the look took the Primary the look panel offered):
    /// the controls stay as they are and write there from now on.
    void MoveToGrading(CKvGrading& grading);
    /// Loads the template for the bound layer and rebuilds; unless `keepShaderId` the layer takes its name.
    void LoadTemplate(bool keepShaderId);
    /// Rebuilds the controls from a markup text.
    void Build(const CKvString& markup, bool templateLoaded);
    /// Applies the gang of a changed control (may be null) and sets every other control from the layer.
    void Refresh(CKvWindow* changed);
    /// The layer takes the template's defaults: one undo step.
    void ResetLayer();
    /// Off shows the picture without the bound layer while the model keeps every value: the bypass is display
    /// state only, so a save, an autosave or an undo taken meanwhile sees the real grade.
    void SetGradingEnabled(bool enabled);
    [[nodiscard]] bool IsGradingEnabled() const { return m_gradingEnabled; }

    /// The layer's parameter for changing; a declared one the layer lacks is added first. Null when neither has it.
    CKvProperty* FindParameter(const CKvString& name);
    /// The bound layer holds the parameter or its template declares it.
    [[nodiscard]] bool Declares(const CKvString& name) const;
    /// The parameter as the controls show it: the layer's, else the template's default (the layer lacks it
    /// until its first change). Null when neither has it.
    [[nodiscard]] const CKvProperty* ShownParameter(const CKvString& name) const;
    [[nodiscard]] const CKvParameterSet& GetTemplateDefaults() const { return *m_defaults; }
    [[nodiscard]] const CKvString& GetTemplateName() const { return m_templateName; }
    [[nodiscard]] const CKvString& GetShaderPasses() const { return m_shaderPasses; }
    /// Why the template shown could not be built (not found, or naming a shader nobody knows); empty when it was.
    [[nodiscard]] const CKvString& GetTemplateError() const { return m_templateError; }
    /// The controls of the current build, the page switch above the panel included.
    [[nodiscard]] std::size_t GetControlCount() const { return m_controls.size(); }
    /// The bound layer for reading; null without one.
    [[nodiscard]] const CKvGradingLayer* GetLayer() const;
    [[nodiscard]] CKvGrading* GetGrading() const { return m_grading.Get(); }
    /// The title of the page of the "pages" tab bar; empty without one.
    [[nodiscard]] CKvString GetPrimaryRange() const;
    void SelectPrimaryRange(std::uint32_t index);
    [[nodiscard]] CKvPageList* GetPagesTabBar() const { return m_pagesTabBar; }
    /// The first control built for the parameter (or group) of that name; null without one.
    [[nodiscard]] CKvWindow* GetControl(const CKvString& name) const;

    // Gray-out: the mode (0 none, 1 colour/grey, 2 colour/black, 3 white/black) and the grey level in percent,
    // written into a layer that declares "GrayOut" only while it is shown.
    void SetGrayOutMode(std::int32_t mode);
    void SetGrayOutBrightness(std::int32_t percent);
    [[nodiscard]] std::int32_t GetGrayOutMode() const { return m_grayOutMode; }
    [[nodiscard]] std::int32_t GetGrayOutBrightness() const { return m_grayOutBrightness; }
    /// Writes the mode and level into the bound layer when it declares "GrayOut" and they differ.
    void ApplyGrayOut();
    /// Clears the gray-out of the bound layer (the panel stops showing it).
    void ClearGrayOut();

    // Control surfaces: offsets are in units of each binding's range. A stream of changes with pauses below half a
    // second is one undo step.
    void OnHardwareKnob(std::uint32_t id, double offset);
    void ResetHardwareKnob(std::uint32_t id);
    void OnHardwareBall(std::uint32_t id, double dx, double dy, double dring);
    void OnHardwareRgb(std::uint32_t id, double dr, double dg, double db);
    void ResetHardwareColor(std::uint32_t id);
    void ResetHardwareRing(std::uint32_t id);
    void AdjustSecondaryHls(const char* group, char channel, double offset);
    void ToggleSecondaryHls(char channel);
    void ToggleSecondaryInvert();
    void ResetSecondaryHls();
    /// Moves a hue in degrees, lightness and saturation as a trackball does by (dx, dy) and the ring by `dring`.
    static void TrackballMove(double& hue, double& lightness, double& saturation, double dx, double dy, double dring);
    /// The control-surface clock's time in nanoseconds; tests replace it.
    void SetClock(std::int64_t (*clock)()) { m_clock = clock; }

    /// Ends an armed eyedropper without taking a colour: before anything rebuilds the panel.
    void DisarmPicker();
    [[nodiscard]] bool IsPickerArmed() const { return m_pickerButton != nullptr; }
    /// The eyedropper's sampler; tests give it a display of their own.
    [[nodiscard]] CKvPictureSampler& GetSampler() { return m_sampler; }

    // The markup view's hooks.
    bool CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) override;
    bool EvaluateCondition(const CKvMarkupElement& element) override;
    bool RunScript(const CKvMarkupElement& element, const CKvString& script) override;
    void PaintBackground(CKvPaintScope& scope, const CKvRect& rect) override;

    bool OnEvent(CKvEvent& event) override;
    /// A window turning modal takes the input: an armed eyedropper ends as its release would, keeping its samples.
    void CancelDrag() override;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// Puts the pages tab bar centred above the panel.
    void PlacePagesTabBar();
    /// The width the pages tab bar takes; 0 without one.
    [[nodiscard]] std::int32_t GetPagesTabBarWidth() const;

private:
    /// A generated control and what binds it.
    struct Control {
        EKvTemplateControl kind = EKvTemplateControl::None;
        CKvWindow* window = nullptr;  // a child of the view; the view or the pools own it
        CKvString name;
        std::array<CKvString, 3> names;                  // colour controls
        std::array<std::array<CKvString, 3>, 4> groups;  // range controls
        CKvString invertName;
        CKvString gang;
        CKvString logName;  // printer lights
        std::vector<CKvString> pageVariables;
        std::vector<const double*> itemValues;  // drop-down: each item's value or null
        bool forceMax = false;
        bool editLimits = false;
    };

    [[nodiscard]] CKvGradingLayer* EditLayer();
    /// An IF of the build would now decide otherwise: the layer changed outside the panel.
    [[nodiscard]] bool ConditionsChanged() const;
    /// Before another layer is bound: what was typed for the bound one and not yet taken goes.
    void DropTypedValues();
    void Record(const char* literal);
    /// Before a later change of a drag whose first event recorded its step: records it anew when the history
    /// moved meanwhile (an undo took the step back, an opened file started the history afresh).
    void RecordUnlessJoined(const char* literal);
    void Touched();
    /// After a change of the layer: the stamp is noted, the listeners and the display hear of it.
    void Changed();
    void WriteNumber(const CKvString& name, double value);
    void WriteText(const CKvString& name, const CKvString& text);
    [[nodiscard]] double ReadNumber(const CKvString& name, double fallback) const;
    [[nodiscard]] Control* FindControl(const CKvWindow* window);
    /// The colour selector whose eyedropper `button` is; null for any other window.
    [[nodiscard]] Control* FindSelectorOfEyedropper(const CKvWindow* button);
    CKvWindow* MakeControl(CKvTemplateControlPlan& plan, bool& owns);
    void ApplyGang(Control& changed, std::vector<CKvString>& done);
    void RefreshControl(Control& control);
    void OnPageChosen(Control& control, std::uint32_t page);
    void ReloadTemplate();
    // The eyedropper.
    void ArmPicker(CKvButton* button);
    void OnPickerSample(const std::array<float, 4>& rgba);
    void EndPicker();
    /// The pick's release: it lets go, and the controls show what its samples wrote.
    void FinishPick();
    // Control surfaces.
    [[nodiscard]] bool HardwareUndoDue();
    void HardwareStep(const char* literal);
    /// The colour bindings of `id` take the colour that `reset` makes of their hue, lightness and saturation.
    void ResetHardwareColourPart(std::uint32_t id, const char* literal,
                                 const std::function<std::array<double, 3>(double, double, double)>& reset);
    void ChangeParameter(const CKvString& name, EChange mode, double x, bool limited, double low, double high);
    void WriteBindingColour(const CKvHardwareBinding& binding, const std::array<double, 3>& normalised);
    [[nodiscard]] std::array<double, 3> BindingColour(const CKvHardwareBinding& binding) const;
    [[nodiscard]] bool IsSecondary() const;

    CKvLookPanel& m_owner;
    CKvShaderLibrary* m_library = nullptr;  // not owned; null: the process-wide one
    CKvString m_templateName;
    CKvString m_shaderPasses;
    CKvString m_templateError;
    CKvRef<CKvGrading> m_grading;
    std::int32_t m_layerIndex = -1;
    CKvStampWatch m_stamp;  // the grading's stamp after the panel's own last change or binding
    CKvGestureStep m_step;  // the step that `Record` made last
    std::unique_ptr<CKvParameterSet> m_defaults;
    std::unique_ptr<CKvShaderTemplateReader> m_reader;  // during and after a build: bindings, gangs, tabs
    std::vector<Control> m_controls;                    // in creation order
    std::vector<std::unique_ptr<double>> m_dropDownValues;
    std::vector<CKvString> m_reloadParameters;
    CKvPageList* m_pagesTabBar = nullptr;  // owned; a child of the look panel, above this one
    std::vector<CKvColourSelector*> m_activeSelectors;
    std::vector<CKvColourSelector*> m_selectorPool;
    std::vector<CKvPrinterLightsControl*> m_activeLights;
    std::vector<CKvPrinterLightsControl*> m_lightsPool;
    bool m_gangOverride = false;
    bool m_building = false;
    bool m_binding = false;  // inside SetLayer: the grading's listeners calling back must not bind again
    bool m_gradingEnabled = true;
    std::int32_t m_grayOutMode = 0;
    std::int32_t m_grayOutBrightness = 30;
    // The eyedropper.
    CKvButton* m_pickerButton = nullptr;  // the armed one; a child of the view
    CKvString m_pickerName;
    bool m_pickerRelativeMouse = false;
    std::uint32_t m_sampleCount = 0;
    std::array<double, 3> m_sampleSum{0, 0, 0};
    CKvPictureSampler m_sampler;
    std::unique_ptr<CKvSamplerDisplayHook> m_displayHook;
    // Control surfaces.
    std::int64_t m_hardwareUndoTime = 0;
    std::uint32_t m_swallowSelectorBegins = 0;
    std::map<std::uint32_t, std::array<double, 3>> m_bindingHls;  // binding index: hue, lightness, saturation
    std::int64_t (*m_clock)() = nullptr;
};
