#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ColourControlsHost.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/ShaderLibrary.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "ui/widgets/Slider.h"

/// A grading clip shown in the grading panel, its templates read from a folder of the test's own.
class ParameterPanels : public ::testing::Test {
protected:
    ParameterPanels() {
        CKvUndoManager::Instance().Enable(CKvString("start"));
        frame->SetGeometry({0, 0, 1400, 360}, true);
    }
    ~ParameterPanels() override { CKvUndoManager::Instance().Disable(); }

    void Template(const std::string& name, const std::string& markup) {
        host.folder.WriteFile("shaders/Test/" + name + ".kvtp", markup);
        library.Scan();
    }
    /// Layers of the given shaders (bottom first), the last one current.
    void Show(const std::vector<const char*>& shaders) {
        for (const char* shader : shaders) {
            auto layer = std::make_unique<CKvGradingLayer>();
            layer->SetShaderId(CKvString(shader));
            Grading().SetSelectedLayer(Grading().AddLayer(std::move(layer)));
        }
        Panel().SetShaderLibrary(&library);
        frame->SetClip(timeline, clip);
        frame->ShowEditor(EKvGradingTab::Look);
    }

    CKvLookPanel& Look() { return frame->GetLookPanel(); }
    CKvShaderParameterPanel& Panel() { return Look().GetParameterPanel(); }
    CKvGrading& Grading() { return *clip.GetKeyframedGrading().GetCurrentGrading(); }
    const CKvGradingLayer& Layer(std::uint32_t index) { return *Grading().FindLayer(index); }
    /// The layer's own value; -999 while the layer lacks the parameter.
    double Value(const char* name, std::uint32_t layer = 0) {
        const CKvProperty* property = Layer(layer).Find(CKvString(name));
        return property ? property->GetDouble(-999) : -999;
    }
    /// The value as the controls take it: the layer's own, else (never written) the shown template's default.
    double Shown(const char* name, std::uint32_t layer = 0) {
        const CKvProperty* property = Layer(layer).Find(CKvString(name));
        if (property == nullptr) property = Panel().GetTemplateDefaults().Find(CKvString(name));
        return property ? property->GetDouble(-999) : -999;
    }
    template <class T>
    T& Control(const char* name) {
        auto* control = dynamic_cast<T*>(Panel().GetControl(CKvString(name)));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    std::int32_t Steps() { return CKvUndoManager::Instance().GetEntryCount(); }
    void DragSlider(const char* name, const std::vector<double>& values, bool control = false) {
        auto& slider = Control<CKvSlider>(name);
        host.Deliver(std::make_unique<CKvSliderEvent>(&Panel(), &slider, ESliderEventKind::Begin, control, 0));
        for (double value : values)
            host.Deliver(std::make_unique<CKvSliderEvent>(&Panel(), &slider, ESliderEventKind::Change, control, value));
        host.Deliver(std::make_unique<CKvSliderEvent>(&Panel(), &slider, ESliderEventKind::End, control, 0));
    }

    PixelHost host;
    CKvShaderLibrary library{CKvString(host.folder.File("shaders").c_str())};
    CKvGradingPanelFrame* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 1400, 360});
    CKvTimeline timeline{24.0};
    CKvGradingClip clip{0, 100, nullptr, nullptr};
};
