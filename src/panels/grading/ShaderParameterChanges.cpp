// How values move between the parameter panel's controls and the bound layer: the controls' reports, the undo
// steps, the gangs, the refresh of every control from the layer, and the eyedropper.

#include <algorithm>
#include <cmath>

#include "compositing/CompositingEngine.h"
#include "grading/GradingLayer.h"
#include "grading/ModelListeners.h"
#include "grading/ShaderLibrary.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/HlsRangeControl.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/LutSelector.h"
#include "panels/grading/PrinterLightsControl.h"
#include "panels/grading/RangeWheel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/UIHost.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabBar.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

bool IsOn(double value) {
    return std::fabs(value) > 1e-9;
}

/// The control's value as a gang sees it: a slider's value, an edit box's number.
double MemberValue(CKvWindow* window) {
    if (auto* slider = dynamic_cast<CKvSlider*>(window)) return slider->GetValue();
    if (auto* box = dynamic_cast<CKvEditBox*>(window)) return box->GetValue().GetDouble(0);
    return 0;
}

bool Contains(const std::vector<CKvString>& names, const CKvString& name) {
    return std::any_of(names.begin(), names.end(), [&](const CKvString& n) { return n.EqualsNoCase(name.GetText()); });
}

}  // namespace

CKvShaderParameterPanel::Control* CKvShaderParameterPanel::FindControl(const CKvWindow* window) {
    for (Control& control : m_controls)
        if (control.window == window) return &control;
    return nullptr;
}

bool CKvShaderParameterPanel::OnEvent(CKvEvent& event) {
    if (m_pickerButton != nullptr && event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        const CKvPoint point{mouse.x, mouse.y};
        if (mouse.kind == EMouseKind::LeftPress && !m_sampler.IsSampling()) {
            m_sampler.Start(point);
            if (HasUIHost()) GetUIHost().RequestPictureRender();
        } else if (mouse.kind == EMouseKind::Move && (m_sampler.IsSampling() || m_pickerRelativeMouse)) {
            m_sampler.MoveTo(point);
            if (HasUIHost()) GetUIHost().RequestPictureRender();
        } else if (mouse.kind == EMouseKind::LeftRelease) {
            FinishPick();
        }
        return true;  // an armed eyedropper takes every mouse event
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event)) {
        Control* control = FindControl(check->source);
        if (control == nullptr) return true;
        if (control->kind == EKvTemplateControl::GangSwitch) {
            if (!m_reader) return true;
            CKvString key = control->name;
            key.MakeUpper();
            auto gang = m_reader->GetGangs().find(key);
            if (gang == m_reader->GetGangs().end()) return true;
            gang->second.on = check->checked;
            if (gang->second.absolute && gang->second.on) {
                for (Control& member : m_controls) {
                    if ((member.kind == EKvTemplateControl::Slider || member.kind == EKvTemplateControl::EditBox) &&
                        member.gang.EqualsNoCase(control->name.GetText())) {
                        m_gangOverride = false;
                        Record("$$$/GradingPanel/UndoEntries/CheckBoxChange=Look parameter change (check box)");
                        Refresh(member.window);
                        break;
                    }
                }
            }
            return true;
        }
        Record("$$$/GradingPanel/UndoEntries/CheckBoxChange=Look parameter change (check box)");
        WriteNumber(control->name, check->checked ? 1 : 0);
        Refresh(control->window);
        return true;
    }
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        Control* control = FindControl(value->source);
        if (control == nullptr) return true;
        if (value->kind == 0) Record("$$$/GradingPanel/UndoEntries/EditBoxChange=Look parameter change (edit box)");
        // A focus that leaves without a commit reports the value it kept: nothing changed.
        if (value->kind != 1 || !value->committed) return true;
        RecordUnlessJoined("$$$/GradingPanel/UndoEntries/EditBoxChange=Look parameter change (edit box)");
        const double number = value->value.GetDouble(0);
        if (m_reader && !control->gang.IsEmpty()) {
            CKvString key = control->gang;
            key.MakeUpper();
            auto gang = m_reader->GetGangs().find(key);
            if (gang != m_reader->GetGangs().end()) gang->second.delta = number - ReadNumber(control->name, number);
        }
        WriteNumber(control->name, number);
        Refresh(control->window);
        return true;
    }
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event)) {
        Control* control = FindControl(slider->source);
        if (control == nullptr) return true;
        if (slider->kind == ESliderEventKind::Begin)
            Record("$$$/GradingPanel/UndoEntries/SliderChange=Look parameter change (slider)");
        if (slider->kind != ESliderEventKind::Change) return true;
        RecordUnlessJoined("$$$/GradingPanel/UndoEntries/SliderChange=Look parameter change (slider)");
        if (m_reader && !control->gang.IsEmpty()) {
            CKvString key = control->gang;
            key.MakeUpper();
            auto gang = m_reader->GetGangs().find(key);
            if (gang != m_reader->GetGangs().end())
                gang->second.delta = slider->value - ReadNumber(control->name, slider->value);
        }
        m_gangOverride = slider->gang;
        WriteNumber(control->name, slider->value);
        Refresh(control->window);
        return true;
    }
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event)) {
        Control* control = FindControl(list->source);
        if (control == nullptr || list->kind != EDropDownEventKind::SelectionChanged) return true;
        Record("$$$/GradingPanel/UndoEntries/DropDownListChange=Look parameter change (drop-down list)");
        const auto index = static_cast<std::size_t>(std::max(list->index, 0));
        const double* item = index < control->itemValues.size() ? control->itemValues[index] : nullptr;
        WriteNumber(control->name, item != nullptr ? *item : static_cast<double>(index));
        Refresh(control->window);
        return true;
    }
    if (const auto* wheel = dynamic_cast<const CKvRangeWheelEvent*>(&event)) {
        Control* control = FindControl(wheel->source);
        if (control == nullptr) return true;
        if (wheel->kind == EColourEditKind::Begin)
            Record("$$$/GradingPanel/UndoEntries/RangeWheelChange=Look parameter change (range wheel)");
        // The range reaches the layer when the edit ends: the eyedropper reads the shown picture, and a
        // selection graded while it samples would feed its own result back into the range.
        if (wheel->kind != EColourEditKind::End) return true;
        RecordUnlessJoined("$$$/GradingPanel/UndoEntries/RangeWheelChange=Look parameter change (range wheel)");
        const std::array<const std::array<double, 3>*, 3> values{
            &wheel->source->GetCentre(), &wheel->source->GetRange(), &wheel->source->GetTolerance()};
        for (std::size_t g = 0; g < 3; ++g)
            for (std::size_t i = 0; i < 3; ++i) WriteNumber(control->groups[g + 1][i], (*values[g])[i]);
        Refresh(control->window);
        return true;
    }
    if (const auto* colour = dynamic_cast<const CKvColourEvent*>(&event)) {
        Control* control = FindControl(colour->source);
        if (control == nullptr || control->kind != EKvTemplateControl::ColourSelector) return true;
        if (colour->kind == EColourEditKind::Begin) {
            if (m_swallowSelectorBegins > 0)
                --m_swallowSelectorBegins;
            else
                Record("$$$/GradingPanel/UndoEntries/ColorSelectorChange=Look parameter change (color selector)");
        }
        if (colour->kind != EColourEditKind::Change) return true;
        RecordUnlessJoined("$$$/GradingPanel/UndoEntries/ColorSelectorChange=Look parameter change (color selector)");
        for (std::size_t i = 0; i < 3; ++i) WriteNumber(control->names[i], colour->values[i]);
        Refresh(control->window);
        return true;
    }
    if (const auto* lights = dynamic_cast<const CKvPrinterLightsEvent*>(&event)) {
        Control* control = FindControl(lights->source);
        if (control == nullptr) return true;
        if (lights->kind == EColourEditKind::Begin) {
            if (m_swallowSelectorBegins > 0)
                --m_swallowSelectorBegins;
            else
                Record("$$$/GradingPanel/UndoEntries/ColorSelectorChange=Look parameter change (color selector)");
        }
        if (lights->kind != EColourEditKind::Change) return true;
        RecordUnlessJoined("$$$/GradingPanel/UndoEntries/ColorSelectorChange=Look parameter change (color selector)");
        for (std::size_t i = 0; i < 3; ++i) WriteNumber(control->names[i], lights->offsets[i]);
        Refresh(control->window);
        return true;
    }
    if (const auto* range = dynamic_cast<const CKvHlsRangeEvent*>(&event)) {
        Control* control = FindControl(range->source);
        if (control == nullptr) return true;
        if (range->kind == EColourEditKind::Begin)
            Record("$$$/GradingPanel/UndoEntries/HLSRangecontrolChange=Look parameter change (HLS range control)");
        if (range->kind != EColourEditKind::Change) return true;
        RecordUnlessJoined(
            "$$$/GradingPanel/UndoEntries/HLSRangecontrolChange=Look parameter change (HLS range control)");
        std::array<std::array<double, 3>, 4> groups{};
        range->source->GetEnables(groups[0][0], groups[0][1], groups[0][2]);
        range->source->GetCentres(groups[1][0], groups[1][1], groups[1][2]);
        range->source->GetRanges(groups[2][0], groups[2][1], groups[2][2]);
        range->source->GetTolerances(groups[3][0], groups[3][1], groups[3][2]);
        // The control hands its hues over in degrees, as the layer holds them.
        for (std::size_t g = 0; g < 4; ++g)
            for (std::size_t i = 0; i < 3; ++i) WriteNumber(control->groups[g][i], groups[g][i]);
        if (!control->invertName.IsEmpty())
            WriteText(control->invertName, CKvString(range->source->GetInvert() ? "1" : "0"));
        Refresh(control->window);
        return true;
    }
    if (const auto* lut = dynamic_cast<const CKvLutChangedEvent*>(&event)) {
        Control* control = FindControl(lut->source);
        if (control == nullptr) return true;
        Record("$$$/GradingPanel/UndoEntries/DropDownListChange=Look parameter change (drop-down list)");
        const CKvString path = lut->lut != nullptr ? *lut->lut : CKvString();
        // A layer reset leaves the list's parameter undeclared: the choice brings it back.
        if (CKvProperty* property = FindParameter(control->name))
            property->SetString(path);
        else if (CKvGradingLayer* layer = EditLayer())
            (void)layer->SetText(control->name, path, CKvString());
        Refresh(control->window);
        return true;
    }
    if (const auto* tab = dynamic_cast<const CKvTabChangedEvent*>(&event); tab && tab->pageList) {
        Control* control = FindControl(tab->pageList);
        if (control != nullptr) OnPageChosen(*control, tab->pageList->GetCurrentPage());
        return true;
    }
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        Control* control = FindControl(button->source);
        if (control == nullptr) control = FindSelectorOfEyedropper(button->source);
        if (control == nullptr || button->kind != EButtonEventKind::Click) return false;
        if (control->kind == EKvTemplateControl::ReloadButton) {
            ReloadTemplate();
        } else if (control->kind == EKvTemplateControl::ColourPicker ||
                   control->kind == EKvTemplateControl::ColourSelector) {
            if (m_pickerButton == button->source)
                DisarmPicker();
            else
                ArmPicker(button->source);
        }
        return true;
    }
    return CKvMarkupView::OnEvent(event);
}

void CKvShaderParameterPanel::OnPageChosen(Control& control, std::uint32_t page) {
    Record("$$$/GradingPanel/UndoEntries/TabBarChange=Look parameter change (tab bar)");
    for (std::size_t i = 0; i < control.pageVariables.size(); ++i) {
        const CKvString& variable = control.pageVariables[i];
        if (FindParameter(variable) == nullptr) continue;
        // The page switch is the panel's state: its no-grade default keeps a layer shown on any page neutral.
        const char* value = i == page ? "1" : "0";
        (void)EditLayer()->SetNumber(variable, i == page ? 1 : 0, CKvString("N") + value);
    }
    LoadTemplate(true);
    Changed();
}

void CKvShaderParameterPanel::ReloadTemplate() {
    CKvShaderLibrary& library = m_library != nullptr ? *m_library : CKvShaderLibrary::Instance();
    library.Scan();
    // A template that is gone for now (an editor saving it, a folder being synced) is reported as not found and
    // the layer keeps its shader and values: clearing the name would strip the layer's shader with no undo step.
    if (const CKvRef<CKvShaderTemplateEntry> entry = library.FindTemplate(m_templateName)) {
        entry->ClearText();
        // The display's engine drops what it built from the template, so the picture follows the edited file.
        if (HasDisplayBlitter())
            if (IKvCompositingEngine* engine = GetDisplayBlitter().GetCompositingEngine())
                engine->InvalidateFile(m_templateName);
    }
    LoadTemplate(false);
    Changed();
}

void CKvShaderParameterPanel::ApplyGang(Control& changed, std::vector<CKvString>& done) {
    if (!m_reader || changed.gang.IsEmpty()) return;
    if (changed.kind != EKvTemplateControl::Slider && changed.kind != EKvTemplateControl::EditBox) return;
    CKvString key = changed.gang;
    key.MakeUpper();
    const auto found = m_reader->GetGangs().find(key);
    if (found == m_reader->GetGangs().end() || found->second.on == m_gangOverride) return;
    const CKvGang& gang = found->second;
    const double value = MemberValue(changed.window);
    for (Control& member : m_controls) {
        if (&member == &changed || !member.gang.EqualsNoCase(changed.gang.GetText())) continue;
        if (member.kind != EKvTemplateControl::Slider && member.kind != EKvTemplateControl::EditBox) continue;
        if (Contains(done, member.name) || FindParameter(member.name) == nullptr) continue;
        double next = gang.absolute ? value : ReadNumber(member.name, MemberValue(member.window)) + gang.delta;
        if (auto* slider = dynamic_cast<CKvSlider*>(member.window); slider && member.forceMax) {
            double low = 0, high = 0;
            slider->GetRange(low, high);
            next = std::clamp(next, std::min(low, high), std::max(low, high));
        } else if (auto* box = dynamic_cast<CKvEditBox*>(member.window); box && member.editLimits) {
            const double low = box->GetMinimum().GetDouble(next);
            const double high = box->GetMaximum().GetDouble(next);
            next = std::clamp(next, std::min(low, high), std::max(low, high));
        }
        WriteNumber(member.name, next);
        done.push_back(member.name);
    }
}

void CKvShaderParameterPanel::Refresh(CKvWindow* changed) {
    if (GetLayer() == nullptr) return;
    Control* source = changed != nullptr ? FindControl(changed) : nullptr;
    if (source != nullptr && Contains(m_reloadParameters, source->name)) {
        LoadTemplate(false);
        Changed();
        return;
    }
    std::vector<CKvString> done;
    if (source != nullptr) {
        done.push_back(source->name);
        ApplyGang(*source, done);
    }
    for (Control& control : m_controls)
        if (control.window != changed) RefreshControl(control);
    Changed();
    m_owner.OnLayerChanged();
}

void CKvShaderParameterPanel::RefreshControl(Control& control) {
    const auto has = [&](const CKvString& name) { return Declares(name); };
    switch (control.kind) {
        case EKvTemplateControl::Slider: {
            auto* slider = static_cast<CKvSlider*>(control.window);
            if (has(control.name)) {
                const double value = ReadNumber(control.name, slider->GetValue());
                if (value != slider->GetValue()) slider->SetValue(value, false, false);
            }
            break;
        }
        case EKvTemplateControl::EditBox: {
            auto* box = static_cast<CKvEditBox*>(control.window);
            if (has(control.name)) {
                const double value = ReadNumber(control.name, box->GetValue().GetDouble(0));
                if (value != box->GetValue().GetDouble(0)) box->SetDouble(value, false);
            }
            break;
        }
        case EKvTemplateControl::CheckBox: {
            auto* box = static_cast<CKvCheckButton*>(control.window);
            const bool on = IsOn(ReadNumber(control.name, box->IsChecked() ? 1 : 0));
            if (on != box->IsChecked()) box->SetChecked(on, false);
            break;
        }
        case EKvTemplateControl::ColourSelector: {
            auto* selector = static_cast<CKvColourSelector*>(control.window);
            std::array<double, 3> own{};
            selector->GetValues(own[0], own[1], own[2]);
            selector->SetValues(ReadNumber(control.names[0], own[0]), ReadNumber(control.names[1], own[1]),
                                ReadNumber(control.names[2], own[2]), false);
            break;
        }
        case EKvTemplateControl::PrinterLights: {
            auto* lights = static_cast<CKvPrinterLightsControl*>(control.window);
            std::array<double, 3> own{};
            lights->GetValues(own[0], own[1], own[2]);
            // The stored values are already in the unit the layer names: showing them converts nothing.
            if (!control.logName.IsEmpty()) lights->AdoptLogMode(IsOn(ReadNumber(control.logName, 1)));
            lights->SetValues(ReadNumber(control.names[0], own[0]), ReadNumber(control.names[1], own[1]),
                              ReadNumber(control.names[2], own[2]), 0);
            break;
        }
        case EKvTemplateControl::RangeWheel: {
            auto* wheel = static_cast<CKvRangeWheel*>(control.window);
            const auto group = [&](std::size_t g, const std::array<double, 3>& own) {
                return std::array<double, 3>{ReadNumber(control.groups[g][0], own[0]),
                                             ReadNumber(control.groups[g][1], own[1]),
                                             ReadNumber(control.groups[g][2], own[2])};
            };
            const auto centre = group(1, wheel->GetCentre());
            const auto range = group(2, wheel->GetRange());
            const auto tolerance = group(3, wheel->GetTolerance());
            if (centre == wheel->GetCentre() && range == wheel->GetRange() && tolerance == wheel->GetTolerance()) break;
            // Shown afresh, as when the wheel is built for the layer: an empty range (after an undo, say) leaves
            // it uninitialised, so that the next sample starts a range about itself instead of stretching one
            // from the zero centre to it.
            wheel->Reset();
            wheel->SetCentre(centre[0], centre[1], centre[2], false);
            wheel->SetRange(range[0], range[1], range[2], false);
            wheel->SetTolerance(tolerance[0], tolerance[1], tolerance[2], false);
            break;
        }
        case EKvTemplateControl::HlsRange: {
            auto* range = static_cast<CKvHlsRangeControl*>(control.window);
            std::array<std::array<double, 3>, 4> own{};
            range->GetEnables(own[0][0], own[0][1], own[0][2]);
            range->GetCentres(own[1][0], own[1][1], own[1][2]);
            range->GetRanges(own[2][0], own[2][1], own[2][2]);
            range->GetTolerances(own[3][0], own[3][1], own[3][2]);
            std::array<std::array<double, 3>, 4> values{};
            for (std::size_t g = 0; g < 4; ++g)
                for (std::size_t i = 0; i < 3; ++i) values[g][i] = ReadNumber(control.groups[g][i], own[g][i]);
            range->SetEnables(values[0][0], values[0][1], values[0][2], false);
            range->SetCentres(values[1][0], values[1][1], values[1][2], false);
            range->SetRanges(values[2][0], values[2][1], values[2][2], false);
            range->SetTolerances(values[3][0], values[3][1], values[3][2], false);
            if (!control.invertName.IsEmpty())
                range->SetInvert(IsOn(ReadNumber(control.invertName, range->GetInvert() ? 1 : 0)), false);
            range->UpdateHasRange();
            break;
        }
        case EKvTemplateControl::DropDown: {
            auto* list = static_cast<CKvDropDown*>(control.window);
            const CKvProperty* property = ShownParameter(control.name);
            if (property == nullptr) break;
            const double value = property->GetDouble(0);
            std::int32_t best = -1;
            double nearest = 0;
            for (std::int32_t i = 0; i < list->GetCount(); ++i) {
                const double* item = control.itemValues[static_cast<std::size_t>(i)];
                if (item == nullptr) {
                    if (list->GetItem(i).text.EqualsNoCase(property->GetString().GetText())) {
                        best = i;
                        break;
                    }
                    continue;
                }
                if (best < 0 || std::fabs(*item - value) < nearest) {
                    best = i;
                    nearest = std::fabs(*item - value);
                }
            }
            if (best >= 0 && best != list->GetCurrentIndex()) list->SetCurrentIndex(best, false);
            break;
        }
        case EKvTemplateControl::LutSelector: {
            const CKvProperty* property = ShownParameter(control.name);
            static_cast<CKvLutSelector*>(control.window)
                ->SelectLut(property ? property->GetString() : CKvString(), false);
            break;
        }
        case EKvTemplateControl::TabBar: {
            auto* pages = static_cast<CKvPageList*>(control.window);
            for (std::size_t i = 0; i < control.pageVariables.size(); ++i) {
                if (IsOn(ReadNumber(control.pageVariables[i], 0))) {
                    if (pages->GetCurrentPage() != i) pages->SetCurrentPage(static_cast<std::uint32_t>(i), false);
                    break;
                }
            }
            break;
        }
        case EKvTemplateControl::GangSwitch:
        case EKvTemplateControl::ReloadButton:
        case EKvTemplateControl::ColourPicker:
        case EKvTemplateControl::None:
            break;
    }
}

// The eyedropper: armed by its button, it takes every mouse event; a drag samples the picture under the pointer
// once per drawn frame in which the pointer moved, and the layer's colour is the running mean of the samples.

CKvShaderParameterPanel::Control* CKvShaderParameterPanel::FindSelectorOfEyedropper(const CKvWindow* button) {
    for (Control& control : m_controls)
        if (control.kind == EKvTemplateControl::ColourSelector &&
            static_cast<const CKvColourSelector*>(control.window)->GetEyedropper() == button)
            return &control;
    return nullptr;
}

void CKvShaderParameterPanel::ArmPicker(CKvButton* button) {
    DisarmPicker();
    // The picker's own button, or the eyedropper of a colour selector that offers one: both name the colour.
    const Control* control = FindControl(button);
    if (control == nullptr) control = FindSelectorOfEyedropper(button);
    if (control == nullptr) return;
    m_pickerButton = button;
    m_pickerName = control->name;
    m_sampleCount = 0;
    m_sampleSum = {0, 0, 0};
    SetCapture(true);
    if (HasUIHost() && GetUIHost().CanUseRelativePointer() && GetUIHost().SetRelativePointerMode(true))
        m_pickerRelativeMouse = true;
    else
        SetCursorShape(ECursorShape::Cross);
}

void CKvShaderParameterPanel::OnPickerSample(const std::array<float, 4>& rgba) {
    if (m_pickerButton == nullptr) return;
    if (m_sampleCount == 0)
        Record("$$$/GradingPanel/UndoEntries/ColorPickerChange=Look parameter change (color picker)");
    ++m_sampleCount;
    const std::array<const char*, 3> suffixes{".r", ".g", ".b"};
    for (std::size_t i = 0; i < 3; ++i) {
        m_sampleSum[i] += rgba[i];
        WriteNumber(m_pickerName + suffixes[i], m_sampleSum[i] / m_sampleCount);
    }
    Refresh(nullptr);
    Render(true);
}

void CKvShaderParameterPanel::EndPicker() {
    CKvWindow::ReleaseCapture();
    m_sampler.Stop();
    if (m_pickerRelativeMouse) {
        if (HasUIHost()) (void)GetUIHost().SetRelativePointerMode(false);
        m_pickerRelativeMouse = false;
    } else {
        SetCursorShape(ECursorShape::Inherit);
    }
    if (m_pickerButton != nullptr) m_pickerButton->SetChecked(false, false);
    m_pickerButton = nullptr;
}

void CKvShaderParameterPanel::CancelDrag() {
    if (m_pickerButton != nullptr) FinishPick();
}

void CKvShaderParameterPanel::FinishPick() {
    const bool sampled = m_sampleCount > 0;
    EndPicker();
    if (sampled) Refresh(nullptr);
}

void CKvShaderParameterPanel::DisarmPicker() {
    if (m_pickerButton != nullptr) EndPicker();
}
