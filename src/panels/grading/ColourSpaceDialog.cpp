#include "panels/grading/ColourSpaceDialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>

#include "colour/TransferCurves.h"
#include "compositing/CompositingEngine.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "core/undo/UndoManager.h"
#include "formats/MetadataTokens.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/ModelListeners.h"
#include "media/assets/Asset.h"
#include "panels/editors/ClipEditor.h"
#include "panels/grading/ClipPropertiesPaint.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/LutSelector.h"
#include "panels/grading/MatrixEstimation.h"
#include "panels/grading/MatrixEstimationPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr const char* kMatrixNames[12] = {"matrixR.X", "matrixR.Y", "matrixR.Z", "matrixR.W", "matrixG.X", "matrixG.Y",
                                          "matrixG.Z", "matrixG.W", "matrixB.X", "matrixB.Y", "matrixB.Z", "matrixB.W"};
constexpr const char* kBlackNames[3] = {"BlackLevel.X", "BlackLevel.Y", "BlackLevel.Z"};
constexpr const char* kExposureNames[3] = {"Exposure.X", "Exposure.Y", "Exposure.Z"};
constexpr const char* kGainNames[4] = {"wb0", "wb1", "wb2", "wb3"};
// The content block spans from the input curve's left edge to the LUT selectors' right edge, or to the last column
// of the Go! button when they are hidden.
constexpr std::int32_t kContentLeft = CKvColourSpaceDialog::kBlockLeft;
constexpr std::int32_t kContentRightWithLuts = 1336;
constexpr std::int32_t kContentRight = CKvColourSpaceDialog::kBlockRight;
constexpr const char* kEstimationDone = "MatrixEstimationDone";

bool IsDiagonal(std::size_t matrixIndex) {
    return matrixIndex == 0 || matrixIndex == 5 || matrixIndex == 10;
}

/// The neutral text of a parameter the estimation writes.
const char* EstimatedDefaultText(const CKvString& name) {
    if (name.EqualsNoCase("InputCurve")) return "";
    for (std::size_t i = 0; i < 12; ++i)
        if (name.EqualsNoCase(kMatrixNames[i])) return IsDiagonal(i) ? "1" : "0";
    return name.Left(8).EqualsNoCase("Exposure") ? "1" : "0";
}

CKvString NumberText(double value) {
    return CKvString::FromDouble(value, 6, false, true);
}

}  // namespace

CKvColourSpaceDialog::CKvColourSpaceDialog(CKvWindowContainer* parent, IKvClipEditorHost& host, CKvLookPanel* look,
                                           bool defaults)
    : CKvWindow(parent, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString("ColourSpace")),
      m_host(host),
      m_look(look),
      m_defaults(defaults),
      m_presetFolder(CKvEnvironment::Instance().GetInstallFolder() + CKvString("/settings/looks")) {
    SetBackground(0xFF1C1C1Cu);
    CKvWindowContainer* children = &GetChildren();
    const auto box = [&](const char* name, const char* text, const CKvRect& rect) {
        CKvEditBoxOptions options;
        options.type = EEditValueType::Float;
        options.text = CKvString(text);
        options.name = CKvString(name);
        auto* edit = new CKvEditBox(children, rect, options);
        m_placed.push_back({edit, rect});
        return edit;
    };
    m_override = new CKvCheckButton(
        children, {0, 16, 350, 37}, true,
        Tr("$$$/ColorSpace/CheckBoxes/OverrideColorSpace=Override input format's default color space"), false, 0,
        CKvString("Override"));
    CKvButtonOptions reset;
    reset.text = Tr("$$$/ColorSpace/Buttons/Reset=Reset");
    m_reset = new CKvButton(children, {710, 165, 810, 195}, reset);
    m_placed.push_back({m_reset, {710, 165, 810, 195}});
    m_inputCurve = new CKvDropDown(children, {16, 74, 176, 95}, true, false, CKvString("InputCurve"));
    m_placed.push_back({m_inputCurve, {16, 74, 176, 95}});
    const CKvTransferCurveRegistry& curves = GetTransferCurves();
    for (std::uint32_t i = 0; i < curves.GetCount(); ++i) (void)m_inputCurve->AddItem(curves.Get(i)->GetName(), i);
    // The gains sit right under the matrix, so that the page fits the panel at its smallest height.
    m_gains[0] = box(kGainNames[0], "1", {216, 165, 280, 186});
    m_gains[1] = box(kGainNames[1], "1", {416, 165, 480, 186});
    m_gains[2] = box(kGainNames[2], "1", {216, 194, 280, 215});
    m_gains[3] = box(kGainNames[3], "1", {416, 194, 480, 215});
    for (std::int32_t i = 0; i < 3; ++i) {
        m_blackLevels[i] = box(kBlackNames[i], "0", {216, 74 + 29 * i, 280, 95 + 29 * i});
        m_exposures[i] = box(kExposureNames[i], "1", {316, 74 + 29 * i, 380, 95 + 29 * i});
    }
    for (std::size_t i = 0; i < m_matrix.size(); ++i) {
        const auto row = std::int32_t(i / 4);
        const auto column = std::int32_t(i % 4);
        const std::int32_t left = 416 + 110 * column;
        m_matrix[i] = box(kMatrixNames[i], IsDiagonal(i) ? "1" : "0", {left, 74 + 29 * row, left + 64, 95 + 29 * row});
    }
    constexpr const char* kAutoIcons[3] = {"AutoCurve", "AutoBlack", "AutoExposure"};
    constexpr const char* kAutoTips[3] = {"$$$/ColorSpace/Buttons/AutoCurve/Tooltip=Toggle Auto Curve",
                                          "$$$/ColorSpace/Buttons/AutoBlack/Tooltip=Toggle Auto Black",
                                          "$$$/ColorSpace/Buttons/AutoExposure/Tooltip=Toggle Auto Exposure"};
    for (std::size_t i = 0; i < m_auto.size(); ++i) {
        CKvButtonOptions options;
        options.iconName = CKvString(kAutoIcons[i]);
        options.toggle = true;
        const std::int32_t left = 836 + 40 * std::int32_t(i);
        m_auto[i] = new CKvButton(children, {left, 74, left + 40, 114}, options);
        m_auto[i]->SetToolTip(Tr(kAutoTips[i]));
        m_auto[i]->SetChecked(true, false);
        m_placed.push_back({m_auto[i], {left, 74, left + 40, 114}});
    }
    CKvButtonOptions go;
    go.text = Tr("$$$/ColorSpace/Buttons/Go=Go!");
    m_go = new CKvButton(children, {976, 74, 1036, 114}, go);
    m_placed.push_back({m_go, {976, 74, 1036, 114}});
    const CKvString noLut = Tr("$$$/LUTSelector/NoLUT=No LUT");
    m_lutBefore = new CKvLutSelector(children, {1056, 74, 1336, 95}, noLut, CKvString("MatrixLUT"), this);
    m_lutAfter = new CKvLutSelector(children, {1056, 143, 1336, 164}, noLut, CKvString("BaseLUT"), this);
    m_placed.push_back({m_lutBefore, {1056, 74, 1336, 95}});
    m_placed.push_back({m_lutAfter, {1056, 143, 1336, 164}});
    m_lutBefore->SetVisible(false);
    m_lutAfter->SetVisible(false);
    if (m_defaults) {
        m_override->SetVisible(false);
        m_formats = new CKvDropDown(children, {0, 16, 140, 37}, true, false, CKvString("FileFormat"));
        for (const auto& name : ImageFormatNameTable()) (void)m_formats->AddItem(*name);
        m_formats->SetCurrentIndex(0, false);
        m_presetList = new CKvDropDown(children, {0, 16, 235, 37}, true, false, CKvString("Presets"));
        m_presetList->SetPlaceholder(Tr("$$$/ColorSpace/DropDowns/SelectPreset=(select a preset to load)"), 0);
        LoadPresets();
    }
    UpdateControls();
}

CKvTimeline* CKvColourSpaceDialog::Timeline() const {
    if (!m_defaults) return nullptr;
    const CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    return editor != nullptr ? editor->GetCurrentTimeline() : nullptr;
}

CKvString CKvColourSpaceDialog::SelectedFormat() const {
    if (m_formats == nullptr || m_formats->GetCurrentIndex() < 0) return {};
    return m_formats->GetItem(m_formats->GetCurrentIndex()).text;
}

void CKvColourSpaceDialog::SetPresetFolder(const CKvString& folder) {
    m_presetFolder = folder;
    LoadPresets();
    UpdateControls();
}

void CKvColourSpaceDialog::LoadPresets() {
    if (m_presetList == nullptr) return;
    while (m_presetList->GetCount() > 0) m_presetList->RemoveItem(m_presetList->GetCount() - 1);
    m_presets.clear();
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(m_presetFolder.GetText()) / SelectedFormat().GetText();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        CKvString extension(entry.path().extension().string().c_str());
        if (entry.is_regular_file(error) && extension.EqualsNoCase(".look")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const CKvString name(file.stem().string().c_str());
        std::string bytes;
        const CKvRef<CKvGrading> look = MakeRef<CKvGrading>();
        const bool read = bool(platform::ReadWholeFile(file.string(), bytes)) &&
                          look->ReadLookFile(CKvString(bytes.c_str()), nullptr, nullptr, true);
        const CKvGradingLayer* first = read ? look->FindLayer(0) : nullptr;
        if (first != nullptr && !first->IsNeutral() && first->GetShaderId().EqualsNoCase("Korvex.ColorSpace")) {
            auto preset = std::make_unique<CKvGradingLayer>();
            preset->ShareData(*first);
            (void)m_presetList->AddItem(name, reinterpret_cast<std::uintptr_t>(preset.get()));
            m_presets.push_back(std::move(preset));
        } else {
            // Listed, so that the colourist sees the file is there, yet it loads nothing.
            (void)m_presetList->AddItem(Tr("$$$/ColorSpace/DropDowns/InvalidPreset=Invalid preset: ") + name, 0);
        }
    }
    m_presetList->SetCurrentIndex(-1, false);
    m_presetList->SetVisible(m_presetList->GetCount() > 0);
}

void CKvColourSpaceDialog::SyncPresetSelection() {
    if (m_presetList == nullptr || !m_presetList->IsVisible()) return;
    const CKvGradingLayer* layer = Layer();
    std::int32_t selected = -1;
    for (std::int32_t i = 0; layer != nullptr && i < m_presetList->GetCount(); ++i) {
        const auto* preset = reinterpret_cast<const CKvGradingLayer*>(m_presetList->GetItem(i).data);
        if (preset != nullptr && preset->GetData().Equals(layer->GetData())) {
            selected = i;
            break;
        }
    }
    m_presetList->SetCurrentIndex(selected, false);
}

CKvColourSpaceDialog::~CKvColourSpaceDialog() {
    // The worker reports to the progress window: it stops first.
    if (m_panel != nullptr) m_panel->Release();
    m_estimator.reset();
    m_progressWindow.reset();
}

CKvEditBox* CKvColourSpaceDialog::FindBox(const char* name) const {
    for (const SPlacedControl& placed : m_placed) {
        auto* box = dynamic_cast<CKvEditBox*>(placed.window);
        if (box != nullptr && box->GetName().EqualsNoCase(name)) return box;
    }
    return nullptr;
}

CKvGrading* CKvColourSpaceDialog::Grading() const {
    if (m_defaults) {
        CKvTimeline* timeline = Timeline();
        return timeline != nullptr && !SelectedFormat().IsEmpty() ? timeline->GetColorSpaceGrading(SelectedFormat())
                                                                  : nullptr;
    }
    return m_clip != nullptr ? &m_clip->GetColorSpaceGrading() : nullptr;
}

const CKvGradingLayer* CKvColourSpaceDialog::Layer() const {
    const CKvGrading* grading = Grading();
    return grading != nullptr ? grading->FindLayer(0) : nullptr;
}

bool CKvColourSpaceDialog::IsEditable() const {
    if (m_defaults) return Timeline() != nullptr;
    return m_clip != nullptr && m_clip->GetColorOverride();
}

void CKvColourSpaceDialog::SetClip(CKvShotClip* clip) {
    m_clip = clip;
    UpdateControls();
}

void CKvColourSpaceDialog::OnStateRestored(IKvSharedDataHolder* object) {
    if (object == nullptr || object != static_cast<const IKvSharedDataHolder*>(m_shownGrading)) return;
    PropagateChange();
    UpdateControls();
}

void CKvColourSpaceDialog::UpdateControls() {
    m_shownGrading = Grading();
    const bool editable = IsEditable();
    m_override->SetChecked(editable, false);
    m_override->SetEnabled(m_clip != nullptr);
    const CKvGradingLayer* layer = Layer();
    const auto number = [&](const char* name, double fallback) {
        const CKvProperty* property = layer != nullptr ? layer->Find(CKvString(name)) : nullptr;
        return property != nullptr ? property->GetDouble(fallback) : fallback;
    };
    for (std::size_t i = 0; i < m_matrix.size(); ++i) {
        m_matrix[i]->SetText(NumberText(number(kMatrixNames[i], IsDiagonal(i) ? 1.0 : 0.0)), false);
        m_matrix[i]->SetEnabled(editable);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const double black = -number(kBlackNames[i], 0.0);
        m_blackLevels[i]->SetText(NumberText(std::abs(black) <= 1e-9 ? 0.0 : black), false);
        m_blackLevels[i]->SetEnabled(editable);
        m_exposures[i]->SetText(NumberText(number(kExposureNames[i], 1.0)), false);
        m_exposures[i]->SetEnabled(editable);
    }
    const CKvProperty* curve = layer != nullptr ? layer->Find(CKvString("InputCurve")) : nullptr;
    m_inputCurve->SetCurrentIndex(curve != nullptr ? std::int32_t(curve->GetUInt(0)) : 0, false);
    m_inputCurve->SetEnabled(editable);
    const auto lut = [&](const char* name) {
        const CKvProperty* property = layer != nullptr ? layer->Find(CKvString(name)) : nullptr;
        const CKvString path = property != nullptr ? property->GetString() : CKvString();
        return path == CKvString("*") ? CKvString() : path;
    };
    m_lutBefore->SelectLut(lut("MatrixLUT"), false);
    m_lutAfter->SelectLut(lut("BaseLUT"), false);
    const bool lutsShown = !lut("MatrixLUT").IsEmpty() || !lut("BaseLUT").IsEmpty();
    m_lutBefore->SetEnabled(editable);
    m_lutAfter->SetEnabled(editable);
    for (std::uint32_t i = 0; i < m_gains.size(); ++i) {
        double gain = m_clip != nullptr ? m_clip->GetBayerWhiteBalance(i) : 1.0;
        if (CKvTimeline* timeline = Timeline(); timeline != nullptr && !SelectedFormat().IsEmpty())
            gain = (*timeline->GetBayerWhiteBalance(SelectedFormat()))[i];
        m_gains[i]->SetText(NumberText(gain), false);
        m_gains[i]->SetEnabled(editable);
    }
    m_reset->SetEnabled(editable);
    for (CKvButton* button : m_auto) button->SetEnabled(editable);
    m_go->SetEnabled(editable && m_estimator == nullptr);
    if (lutsShown != m_lutsShown) {
        m_lutsShown = lutsShown;
        Layout();
    }
    Invalidate();
}

CKvGradingLayer* CKvColourSpaceDialog::WritableLayer() {
    CKvGrading* grading = Grading();
    if (grading == nullptr) return nullptr;
    // The undo history keeps the layers it recorded: change private copies only.
    (void)grading->MakeLayersUnique();
    if (grading->GetLayerCount() == 0) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("Korvex.ColorSpace"));
        (void)grading->AddLayer(std::move(layer));
    }
    return grading->GetLayer(0);
}

void CKvColourSpaceDialog::SetParameter(const CKvString& name, double value, const char* defaultText,
                                        const char* undoLiteral) {
    CKvGrading* grading = Grading();
    if (grading == nullptr || !IsEditable()) return;
    RecordClipEditorStep(*grading, undoLiteral);
    if (CKvGradingLayer* layer = WritableLayer()) (void)layer->SetNumber(name, value, CKvString(defaultText));
    PropagateChange();
}

void CKvColourSpaceDialog::SetParameterText(const CKvString& name, const CKvString& value, const char* undoLiteral) {
    CKvGrading* grading = Grading();
    if (grading == nullptr || !IsEditable()) return;
    RecordClipEditorStep(*grading, undoLiteral);
    if (CKvGradingLayer* layer = WritableLayer()) (void)layer->SetText(name, value, CKvString());
    PropagateChange();
}

void CKvColourSpaceDialog::PropagateChange() {
    NotifyGradingListeners(Grading());
    if (m_look != nullptr) m_look->Refresh(true);
    FinishClipEditorEdit(m_clip, m_host.GetTimelineEditor());
    if (m_clip != nullptr) m_clip->NotifyTrack();
    if (CKvTimeline* timeline = Timeline()) timeline->RefreshPlayheads();
    SyncPresetSelection();
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->SetDirty();
    m_host.UpdateEditorTabs();
}

void CKvColourSpaceDialog::ApplyGain(std::uint32_t index, double gain) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (CKvTimeline* timeline = Timeline(); timeline != nullptr && engine != nullptr && !SelectedFormat().IsEmpty()) {
        engine->BeginEdit(Tr("$$$/ColorSpace/UndoEntries/ChangeWhiteBalance=RAW white balance change"), true);
        (*timeline->GetBayerWhiteBalance(SelectedFormat()))[index & 3] = gain;
        // Every raw frame of the format was developed with the old gains.
        engine->FlushFrames(false, CKvString());
        timeline->RefreshPlayheads();
        engine->SetDirty();
        engine->EndEdit();
        return;
    }
    if (m_clip == nullptr || engine == nullptr || !IsEditable()) return;
    engine->BeginEdit(Tr("$$$/ColorSpace/UndoEntries/ChangeWhiteBalance=RAW white balance change"), true);
    m_clip->SetBayerWhiteBalance(index, gain);
    m_clip->NotifyTrack();
    // The raw frames of this shot were developed with the old gains.
    const CKvString uid = CKvString::FromUInt(m_clip->GetEditUid());
    engine->FlushFrames(false, uid + ":L");
    engine->FlushFrames(false, uid + ":R");
    engine->SetDirty();
    engine->EndEdit();
}

void CKvColourSpaceDialog::ApplyOverride(bool on) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_clip == nullptr || engine == nullptr) return;
    engine->BeginEdit(Tr("$$$/ColorSpace/UndoEntries/ChangeColorSpaceOverride=Color space override change"), true);
    m_clip->SetColorOverride(on);
    m_clip->NotifyTrack();
    const CKvString uid = CKvString::FromUInt(m_clip->GetEditUid());
    engine->FlushFrames(false, uid + ":L");
    engine->FlushFrames(false, uid + ":R");
    engine->SetDirty();
    engine->EndEdit();
    UpdateControls();
    m_host.UpdateEditorTabs();
}

void CKvColourSpaceDialog::Reset() {
    CKvGrading* grading = Grading();
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (grading == nullptr || engine == nullptr) return;
    // One step puts back the gains (the player's composition) and the layer, which the composition's copies share
    // rather than copy. It is recorded before the edit opens: undoing takes the history's lock before the player's.
    const std::array<IKvSharedDataHolder*, 2> objects{engine, grading};
    CKvUndoManager::Instance().RecordStep(objects, Tr("$$$/ColorSpace/UndoEntries/ResetColorSpace=Reset color space"));
    engine->BeginEdit(CKvString(), true);
    if (CKvTimeline* timeline = Timeline()) {
        timeline->GetBayerWhiteBalance(SelectedFormat())->fill(1.0);
        engine->FlushFrames(false, CKvString());
    } else {
        const CKvAsset* asset = m_clip->GetReelAsset(false);
        for (std::uint32_t i = 0; i < 4; ++i)
            m_clip->SetBayerWhiteBalance(i, asset != nullptr ? asset->GetWhiteBalance()[i] : 1.0);
        const CKvString uid = CKvString::FromUInt(m_clip->GetEditUid());
        engine->FlushFrames(false, uid + ":L");
        engine->FlushFrames(false, uid + ":R");
    }
    if (grading->GetLayerCount() > 0) {
        (void)grading->MakeLayersUnique();
        CKvGradingLayer* layer = grading->GetLayer(0);
        const auto reset = [&](const char* name, double value, const char* text) {
            if (layer->Find(CKvString(name)) != nullptr)
                (void)layer->SetNumber(CKvString(name), value, CKvString(text));
        };
        for (std::size_t i = 0; i < m_matrix.size(); ++i)
            reset(kMatrixNames[i], IsDiagonal(i) ? 1.0 : 0.0, IsDiagonal(i) ? "1" : "0");
        for (std::size_t i = 0; i < 3; ++i) {
            reset(kBlackNames[i], 0.0, "0");
            reset(kExposureNames[i], 1.0, "1");
        }
        reset("InputCurve", 0.0, "0");
        for (const char* name : {"BaseLUT", "MatrixLUT"})
            if (layer->Find(CKvString(name)) != nullptr) (void)layer->SetText(CKvString(name), CKvString(), {});
    }
    if (m_clip != nullptr) m_clip->NotifyTrack();
    engine->EndEdit();
    PropagateChange();
    UpdateControls();
}

bool CKvColourSpaceDialog::OnEvent(CKvEvent& event) {
    if (const auto* change = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (!change->committed || change->source == nullptr) return true;
        const CKvString name = change->source->GetName();
        double value = 0.0;
        if (!change->value.GetString().ToDouble(value)) value = 0.0;
        if (name.Left(6) == CKvString("matrix")) {
            std::size_t index = 0;
            while (index < m_matrix.size() && m_matrix[index] != change->source) ++index;
            SetParameter(name, value, index < m_matrix.size() && IsDiagonal(index) ? "1" : "0",
                         "$$$/ColorSpace/UndoEntries/SetMatrixCoefficient=Set color space matrix coefficient");
        } else if (name.Left(10) == CKvString("BlackLevel")) {
            SetParameter(name, -value, "0", "$$$/ColorSpace/UndoEntries/SetBlackLevel=Set color space black level");
        } else if (name.Left(8) == CKvString("Exposure")) {
            SetParameter(name, value, "1",
                         "$$$/ColorSpace/UndoEntries/SetExposureCompensation=Set color space exposure compensation");
        } else if (name.Left(2) == CKvString("wb") && name.GetLength() == 3) {
            const char digit = name.GetText()[2];
            if (digit >= '0' && digit <= '3') ApplyGain(std::uint32_t(digit - '0'), value);
        }
        UpdateControls();
        return true;
    }
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event);
        list && m_formats && list->source == m_formats) {
        LoadPresets();
        Layout();
        UpdateControls();
        return true;
    }
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event);
        list && m_presetList && list->source == m_presetList) {
        const std::int32_t index = m_presetList->GetCurrentIndex();
        const auto* preset =
            index >= 0 ? reinterpret_cast<const CKvGradingLayer*>(m_presetList->GetItem(index).data) : nullptr;
        CKvGrading* grading = Grading();
        if (preset != nullptr && grading != nullptr) {
            RecordClipEditorStep(*grading, "$$$/ColorSpace/UndoEntries/LoadPreset=Load color space preset");
            if (CKvGradingLayer* layer = WritableLayer()) layer->ShareData(*preset);
            PropagateChange();
            UpdateControls();
        }
        return true;
    }
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event); list && list->source == m_inputCurve) {
        if (m_inputCurve->GetCurrentIndex() >= 0)
            SetParameter(CKvString("InputCurve"), double(m_inputCurve->GetCurrentIndex()), "0",
                         "$$$/ColorSpace/UndoEntries/SetInputCurve=Set color space input curve");
        return true;
    }
    if (const auto* lut = dynamic_cast<const CKvLutChangedEvent*>(&event)) {
        const CKvString path = lut->lut != nullptr ? *lut->lut : CKvString();
        SetParameterText(CKvString(lut->source == m_lutBefore ? "MatrixLUT" : "BaseLUT"), path,
                         "$$$/ColorSpace/UndoEntries/SetColorSpaceLUT=Set color space LUT");
        return true;
    }
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind == EButtonEventKind::Click && button->source == m_reset) Reset();
        if (button->kind == EButtonEventKind::Click && button->source == m_go) StartEstimation();
        return true;
    }
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event);
        message && message->IsNamed(kEstimationDone)) {
        FinishEstimation();
        return true;
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event); check && check->source == m_override) {
        ApplyOverride(check->checked);
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvColourSpaceDialog::StartEstimation() {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const CKvGradingLayer* layer = Layer();
    if (engine == nullptr || layer == nullptr || !IsEditable() || m_estimator != nullptr || GetQueue() == nullptr)
        return;
    // The frame the playhead shows, by the key it was loaded with; else this shot's frame nearest the playhead.
    CKvComposition* composition = engine->GetComposition();
    CKvPlayhead* playhead = composition != nullptr ? composition->GetCurrentPlayhead() : nullptr;
    CKvString input =
        playhead != nullptr ? GetCompositionInputName(playhead->GetCompositionString(false, 0, true)) : CKvString();
    if ((input.IsEmpty() || input.GetAt(0) == '*') && m_clip != nullptr) {
        const std::int32_t start = m_clip->GetPosition();
        const std::int32_t frame =
            std::clamp(engine->GetPosition(), start, start + std::max(m_clip->GetDuration(), std::int32_t{1}) - 1);
        CKvString terms;
        m_clip->BuildCompositionString(terms, frame, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
        input = GetCompositionInputName(terms);
    }
    if (input.IsEmpty() || input.GetAt(0) == '*') return;
    std::int32_t mode = 0;
    if (m_auto[0]->IsChecked()) mode |= EKvMatrixEstimationMode::AutoCurve;
    if (m_auto[1]->IsChecked()) mode |= EKvMatrixEstimationMode::AutoBlack;
    if (m_auto[2]->IsChecked()) mode |= EKvMatrixEstimationMode::AutoExposure;
    CKvWindowContainer& root = GetUIHost().GetRootContainer();
    IKvProgress* progress = nullptr;
    if (CKvEnvironment::Instance().GetUserSettings().GetOrInitBool(
            CKvString("Application.MatrixEstimation.ShowExtendedInfo"), false)) {
        auto panel = std::make_unique<CKvMatrixEstimationPanel>(&root);
        m_panel = panel.get();
        progress = m_panel;
        m_progressWindow = std::move(panel);
    } else {
        auto box = std::make_unique<CKvProgressDialog>(
            &root, Tr("$$$/ColorSpace/ProgressWindow/Title/MatrixEstimator=Matrix Estimator"),
            Tr("$$$/ColorSpace/ProgressWindow/Text/Analyzing=Analyzing image"),
            Tr("$$$/ColorSpace/ProgressWindow/Buttons/Abort=Abort"));
        box->SetVisible(true);
        root.SetActiveChild(box.get());
        progress = box.get();
        m_progressWindow = std::move(box);
    }
    m_estimationMessage = CKvString();
    m_estimated = Grading();
    CKvEventQueue* queue = GetQueue();
    m_estimator = std::make_unique<CKvMatrixEstimator>(
        engine->GetFrameCache(), input, CKvRect{}, progress, mode, *layer,
        [this, queue] {
            queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kEstimationDone)));
        },
        m_panel);
    UpdateControls();
}

void CKvColourSpaceDialog::FinishEstimation() {
    if (m_estimator == nullptr || !m_estimator->IsFinished()) return;
    CKvMatrixEstimator::SResult result = m_estimator->TakeResult();
    m_estimator.reset();
    m_progressWindow.reset();
    m_panel = nullptr;
    CKvGrading* grading = Grading();
    const bool moved = grading != m_estimated;
    m_estimated = nullptr;
    if (result.done && moved) {
        // The page shows another shot or format now: the estimate is not written into its colour space.
        m_estimationMessage = Tr("$$$/ColorSpace/Messages/SourceChanged=Not applied: the source changed");
    } else if (result.done && result.parameters != nullptr && grading != nullptr) {
        // The whole estimate is one step: one undo puts back the parameters from before.
        RecordClipEditorStep(*grading, "$$$/ColorSpace/UndoEntries/AutoMatrix=Automatic color matrix estimation");
        if (CKvGradingLayer* layer = WritableLayer()) {
            for (std::uint32_t i = 0; i < result.parameters->GetCount(); ++i) {
                const CKvProperty* property = result.parameters->GetAt(i);
                if (property != nullptr)
                    (void)layer->SetNumber(property->GetName(), property->GetDouble(0.0),
                                           CKvString(EstimatedDefaultText(property->GetName())));
            }
        }
        PropagateChange();
    } else {
        m_estimationMessage =
            result.error.IsEmpty()
                ? Tr("$$$/ColorSpace/Messages/NoChart=No colour chart of 6 x 4 patches was found in the frame")
                : result.error;
    }
    UpdateControls();
}

void CKvColourSpaceDialog::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible && m_defaults) UpdateControls();
}

void CKvColourSpaceDialog::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    Layout();
}

void CKvColourSpaceDialog::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    Layout();
}

void CKvColourSpaceDialog::Layout() {
    const bool compact = Width() < kNarrowestWidth;
    m_compact = compact;
    const std::int32_t right = m_lutsShown ? kContentRightWithLuts : compact ? kCompactRight : kContentRight;
    // A block wider than the page keeps its left edge: what is cut is the right end, never the input curve.
    const std::int32_t dx = std::max(0, (Width() - right - kContentLeft) / 2);
    for (const SPlacedControl& placed : m_placed) {
        CKvRect rect = placed.rect;
        const bool toggleOrGo =
            placed.window == m_go || std::find(m_auto.begin(), m_auto.end(), placed.window) != m_auto.end();
        // Toggles and Go! in their order in the gap between the gains and Reset, as high as Reset, so that a
        // message under them and Reset still fits the panel at its least height.
        if (compact && toggleOrGo) rect = {rect.left - 336, 165, rect.right - 336, 195};
        placed.window->SetGeometry({rect.left + dx, rect.top, rect.right + dx, rect.bottom}, true);
    }
    m_lutBefore->SetVisible(m_lutsShown);
    m_lutAfter->SetVisible(m_lutsShown);
    m_override->SetGeometry({Width() / 2 - 175, 16, Width() / 2 + 175, 37}, true);
    if (m_formats != nullptr) {
        m_formats->SetGeometry({Width() / 2 - 140, 16, Width() / 2, 37}, true);
        m_presetList->SetGeometry({Width() / 2 + 140, 16, Width() / 2 + 375, 37}, true);
    }
    Invalidate();
}

CKvString CKvColourSpaceDialog::WrapEstimationMessage(const CKvString& message) const {
    const std::int32_t width = MessageRight() - m_auto[0]->GetRect().left;
    CKvFont& font = WidgetText::Font();
    std::string wrapped, line;
    std::istringstream words(message.GetText());
    for (std::string word; words >> word;) {
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (line.empty() || font.MeasureText(longer.c_str(), WidgetText::kSize).width <= width) {
            line = longer;
            continue;
        }
        wrapped += line + '\n';
        line = word;
    }
    return CKvString((wrapped + line).c_str());
}

std::int32_t CKvColourSpaceDialog::MessageRight() const {
    return m_compact ? m_reset->GetRect().right : m_go->GetRect().right;
}

CKvRect CKvColourSpaceDialog::GetEstimationMessageRect(const CKvString& message) const {
    const CKvTextSize size =
        WidgetText::Font().MeasureText(WrapEstimationMessage(message).GetText(), WidgetText::kSize);
    const CKvPoint corner{m_auto[0]->GetRect().left, m_go->GetRect().bottom + 8};
    return {corner.x, corner.y, corner.x + size.width, corner.y + size.height};
}

void CKvColourSpaceDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    using namespace ClipPageDrawing;
    PaintBackground(scope, Width(), Height(), GetBackground());
    const auto above = [&](const CKvWindow& control, const char* literal) {
        const CKvRect& r = control.GetRect();
        PaintLabel(scope, literal, {r.left, (r.top + r.bottom) / 2 - 29}, EAnchor::TopLeft);
    };
    const auto before = [&](const CKvWindow& control, const char* literal) {
        const CKvRect& r = control.GetRect();
        PaintLabel(scope, literal, {r.left - 8, (r.top + r.bottom) / 2}, EAnchor::MiddleRight);
    };
    if (m_formats != nullptr) {
        before(*m_formats, "$$$/ColorSpace/Labels/DefaultForFileFormat=Default color space for file format:");
        if (m_presetList->IsVisible()) before(*m_presetList, "$$$/ColorSpace/Labels/Presets=Presets:");
    }
    above(*m_inputCurve, "$$$/ColorSpace/Labels/InputCurve=Input Curve");
    above(*m_blackLevels[0], "$$$/ColorSpace/Labels/BlackLevel=Black Level");
    above(*m_exposures[0], "$$$/ColorSpace/Labels/Exposure=Exposure");
    above(*m_matrix[0], "$$$/ColorSpace/Labels/Matrix=Matrix");
    if (m_lutsShown) {
        above(*m_lutBefore, "$$$/ColorSpace/Labels/LUTBefore=LUT applied before color transformation (legacy)");
        above(*m_lutAfter, "$$$/ColorSpace/Labels/LUTAfter=LUT applied after color transformation (legacy)");
    }
    before(*m_gains[0], "$$$/ColorSpace/Labels/Red=Red");
    before(*m_gains[1], "$$$/ColorSpace/Labels/Green1=Green1");
    before(*m_gains[2], "$$$/ColorSpace/Labels/Green2=Green2");
    before(*m_gains[3], "$$$/ColorSpace/Labels/Blue=Blue");
    const CKvRect& red = m_gains[0]->GetRect();
    PaintLabel(scope, "$$$/ColorSpace/Labels/WhiteBalance=RAW white balance",
               {red.left - 105, (red.top + red.bottom) / 2}, EAnchor::MiddleRight);
    if (!m_estimationMessage.IsEmpty()) {
        const CKvRect where = GetEstimationMessageRect(m_estimationMessage);
        PaintLabel(scope, WrapEstimationMessage(m_estimationMessage).GetText(), {where.left, where.top},
                   EAnchor::TopLeft);
    }
    constexpr const char* kPlus[3] = {"$$$/ColorSpace/Labels/RPlus=R   +", "$$$/ColorSpace/Labels/GPlus=G   +",
                                      "$$$/ColorSpace/Labels/BPlus=B   +"};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            const CKvRect& r = m_matrix[row * 4 + column]->GetRect();
            PaintLabel(scope, kPlus[column], {r.right + 8, (r.top + r.bottom) / 2 - 7}, EAnchor::TopLeft);
        }
    }
}
