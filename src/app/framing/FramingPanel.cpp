#include "app/framing/FramingPanel.h"

#include <cmath>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/settings/SettingsInterface.h"
#include "grading/BurnIn.h"
#include "grading/Framing.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"

namespace {

const CKvString kBlanks("\n\t \r");

/// One line of a preset list: the name before the first tab, the value after it; a line without a value is
/// its own value.
struct SPresetLine {
    CKvString name;
    CKvString value;
};

/// The lines of a preset list file; nothing when the file cannot be read.
bool ReadPresetLines(const CKvString& path, std::vector<SPresetLine>& lines) {
    CKvString text;
    if (path.IsEmpty() || !LoadFromFile(text, path, false)) return false;
    CKvString line;
    while (text.NextToken(CKvString("\n\r"), line)) {
        int start = 0;
        while (start < line.GetLength() && line.GetText()[start] == '\t') ++start;
        const CKvString rest = line.Mid(start);
        const int tab = rest.Find("\t");
        SPresetLine entry{tab < 0 ? rest : rest.Left(tab), tab < 0 ? CKvString() : rest.Mid(tab + 1)};
        entry.value.Trim(kBlanks);
        if (entry.value.IsEmpty()) {
            entry.value = entry.name;
            entry.value.Trim(kBlanks);
        }
        if (entry.value.IsEmpty()) continue;
        lines.push_back(std::move(entry));
    }
    return true;
}

/// The display's channel views in the order the list shows them.
struct SViewMode {
    const char* literal;
    std::int32_t value;
};
constexpr SViewMode kViewModes[] = {
    {"$$$/StatusBar/Dropdowns/ViewMode/Normal=Normal View", 0},
    {"$$$/StatusBar/Dropdowns/ViewMode/Red=Red Channel", 1},
    {"$$$/StatusBar/Dropdowns/ViewMode/Green=Green Channel", 2},
    {"$$$/StatusBar/Dropdowns/ViewMode/Blue=Blue Channel", 3},
    {"$$$/StatusBar/Dropdowns/ViewMode/Alpha=Alpha Channel", 10},
    {"$$$/StatusBar/Dropdowns/ViewMode/QuickAlpha=Quick Alpha", 11},
    {"$$$/StatusBar/Dropdowns/ViewMode/QuickAlphaInverted=Quick Alpha (inverted)", 12},
    {"$$$/StatusBar/Dropdowns/ViewMode/RedOnly=Red Channel Only", 4},
    {"$$$/StatusBar/Dropdowns/ViewMode/GreenOnly=Green Channel Only", 5},
    {"$$$/StatusBar/Dropdowns/ViewMode/BlueOnly=Blue Channel Only", 6},
    {"$$$/StatusBar/Dropdowns/ViewMode/HideRed=Hide Red Channel", 7},
    {"$$$/StatusBar/Dropdowns/ViewMode/HideGreen=Hide Green Channel", 8},
    {"$$$/StatusBar/Dropdowns/ViewMode/HideBlue=Hide Blue Channel", 9},
    {"$$$/StatusBar/Dropdowns/ViewMode/HSVComposite=HSV (composite)", 33},
    {"$$$/StatusBar/Dropdowns/ViewMode/HSVChannelH=HSV H Channel", 13},
    {"$$$/StatusBar/Dropdowns/ViewMode/HSVChannelS=HSV S Channel", 14},
    {"$$$/StatusBar/Dropdowns/ViewMode/HSVChannelV=HSV V Channel", 15},
    {"$$$/StatusBar/Dropdowns/ViewMode/HLSComposite=HLS (composite)", 34},
    {"$$$/StatusBar/Dropdowns/ViewMode/HLSChannelH=HLS H Channel", 16},
    {"$$$/StatusBar/Dropdowns/ViewMode/HLSChannelL=HLS L Channel", 17},
    {"$$$/StatusBar/Dropdowns/ViewMode/HLSChannelS=HLS S Channel", 18},
    {"$$$/StatusBar/Dropdowns/ViewMode/XYZComposite=XYZ (composite)", 35},
    {"$$$/StatusBar/Dropdowns/ViewMode/XYZChannelX=XYZ X Channel", 19},
    {"$$$/StatusBar/Dropdowns/ViewMode/XYZChannelY=XYZ Y Channel", 20},
    {"$$$/StatusBar/Dropdowns/ViewMode/XYZChannelZ=XYZ Z Channel", 21},
    {"$$$/StatusBar/Dropdowns/ViewMode/LABComposite=LAB (composite)", 36},
    {"$$$/StatusBar/Dropdowns/ViewMode/LABChannelL=LAB L Channel", 22},
    {"$$$/StatusBar/Dropdowns/ViewMode/LABChannelA=LAB A Channel", 23},
    {"$$$/StatusBar/Dropdowns/ViewMode/LABChannelB=LAB B Channel", 24},
    {"$$$/StatusBar/Dropdowns/ViewMode/YUVComposite=YUV (composite)", 37},
    {"$$$/StatusBar/Dropdowns/ViewMode/YUVChannelY=YUV Y Channel", 25},
    {"$$$/StatusBar/Dropdowns/ViewMode/YUVChannelU=YUV U Channel", 26},
    {"$$$/StatusBar/Dropdowns/ViewMode/YUVChannelV=YUV V Channel", 27},
    {"$$$/StatusBar/Dropdowns/ViewMode/YIQComposite=YIQ (composite)", 38},
    {"$$$/StatusBar/Dropdowns/ViewMode/YIQChannelY=YIQ Y Channel", 29},
    {"$$$/StatusBar/Dropdowns/ViewMode/YIQChannelI=YIQ I Channel", 30},
    {"$$$/StatusBar/Dropdowns/ViewMode/YIQChannelQ=YIQ Q Channel", 31},
    {"$$$/StatusBar/Dropdowns/ViewMode/YUVInvalidColors=YUV (invalid colors)", 28},
    {"$$$/StatusBar/Dropdowns/ViewMode/YIQInvalidColors=YIQ (invalid colors)", 32},
};

struct SToggleSpec {
    const char* icon;
    const char* toolTip;
    const char* onKey;      // whether the toggle is on
    const char* choiceKey;  // the chosen preset's index
};
constexpr SToggleSpec kToggles[CKvFramingPanel::kToggleCount] = {
    {"Crop", "$$$/TimelineProperties/Buttons/Tooltips/Crop=Toggle Crop", "Framing.CropOn", "Framing.Crop"},
    {"AspectRatio", "$$$/TimelineProperties/Buttons/Tooltips/AspectRatio=Toggle Aspect Ratio", "Framing.AspectRatioOn",
     "Framing.AspectRatio"},
    {"Overlay", "$$$/TimelineProperties/Buttons/Tooltips/Overlat=Toggle Overlay", "Framing.OverlayOn",
     "Application.OverlayPreset"},
    {"BurnIn", "$$$/TimelineProperties/Buttons/Tooltips/BurnIn=Toggle Burn In", "Framing.BurnInOn",
     "Application.BurnInPreset"},
};

/// The saved index clamped to the last entry; an empty list keeps it.
std::int32_t ClampedChoice(std::uint32_t saved, std::size_t count) {
    const auto last = static_cast<std::uint32_t>(count - 1);
    return static_cast<std::int32_t>(saved > last ? last : saved);
}

}  // namespace

SKvFramingPresetFiles SKvFramingPresetFiles::FromEnvironment() {
    CKvEnvironment& environment = CKvEnvironment::Instance();
    using P = CKvEnvironment::EPreset;
    return {environment.GetPresetFile(P::Crop), environment.GetPresetFile(P::AspectRatio),
            environment.GetPresetFile(P::SafeAreas), environment.GetBurnInPresets()};
}

CKvFramingPanel::CKvFramingPanel(CKvWindowContainer* parent, CKvPlaybackEngine* engine, CKvDisplayBlitter* display,
                                 IKvSettings& settings, const SKvFramingPresetFiles& files)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = true, .noSurface = true}, CKvString()),
      m_engine(engine),
      m_display(display),
      m_settings(settings) {
    for (CKvDropDown*& list : m_lists)
        list = new CKvDropDown(&GetChildren(), {0, 0, 140, CKvDropDown::kHeight}, true, false, CKvString(), 1, this);
    m_viewModes = new CKvDropDown(&GetChildren(), {0, 0, 140, CKvDropDown::kHeight}, true, false, CKvString(), 1, this);
    for (std::size_t i = 0; i < kToggleCount; ++i) {
        m_toggles[i] = new CKvButton(&GetChildren(), {0, 0, 20, 21},
                                     {.iconName = CKvString(kToggles[i].icon),
                                      .toggle = true,
                                      .style = EButtonStyle::Normal,
                                      .commandTarget = this});
        m_toggles[i]->SetToolTip(Tr(kToggles[i].toolTip));
        m_toggles[i]->SetChecked(m_settings.GetBool(CKvString(kToggles[i].onKey), false), false);
        m_lists[i]->SetEnabled(m_toggles[i]->IsChecked());
    }
    BuildCropList(files.crop);
    BuildAspectList(files.aspectRatio);
    BuildOverlayList(files.overlays);
    BuildBurnInList(files.burnIns);
    BuildViewModeList();
    ApplyFraming();
}

CKvFramingPanel::~CKvFramingPanel() {
    const auto store = [this](EToggle which, bool storeChoice) {
        if (storeChoice)
            m_settings.Set(CKvString(kToggles[which].choiceKey),
                           static_cast<std::uint32_t>(m_lists[which]->GetCurrentIndex()));
        m_settings.Set(CKvString(kToggles[which].onKey), m_toggles[which]->IsChecked());
    };
    store(Crop, true);
    store(AspectRatio, true);
    // The overlay and burn-in choices were stored as they were made; the display lets go of them here.
    if (m_display) {
        m_display->SetSafeAreaGuides({});
        m_display->SetBurnIn(nullptr);
    }
    store(Overlay, false);
    store(BurnIn, false);
}

void CKvFramingPanel::BuildCropList(const CKvString& path) {
    std::vector<SPresetLine> lines;
    if (!ReadPresetLines(path, lines)) {
        m_crops.push_back({Tr("$$$/StatusBar/Dropdowns/Crop/NoPreset=(No presets found)"), CKvCropSpec()});
    }
    for (const SPresetLine& line : lines) {
        CropPreset preset{line.name, CKvCropSpec()};
        // A value that does not read keeps what the parser read before the error.
        if (!preset.crop.Parse(line.value))
            preset.name = Tr("$$$/StatusBar/Dropdowns/Crop/InvalidPreset=(Invalid preset)");
        m_crops.push_back(std::move(preset));
    }
    for (const CropPreset& preset : m_crops) m_lists[Crop]->AddItem(preset.name, 0);
    m_lists[Crop]->SetCurrentIndex(ClampedChoice(m_settings.GetUInt(CKvString("Framing.Crop"), 0), m_crops.size()),
                                   false);
}

void CKvFramingPanel::BuildAspectList(const CKvString& path) {
    std::vector<SPresetLine> lines;
    if (!ReadPresetLines(path, lines))
        m_aspects.push_back({Tr("$$$/StatusBar/Dropdowns/AspectRatio/NoPreset=(No presets found)"), 1.0, 1.0});
    for (const SPresetLine& line : lines) {
        AspectPreset preset{line.name, 1.0, 1.0};
        CKvString value = line.value;
        (void)value.ReplaceChar(':', ',');
        if (!value.ToDouble2(preset.x, preset.y)) {
            preset = {Tr("$$$/StatusBar/Dropdowns/AspectRatio/InvalidPreset=(Invalid preset)"), 1.0, 1.0};
        }
        m_aspects.push_back(std::move(preset));
    }
    for (const AspectPreset& preset : m_aspects) m_lists[AspectRatio]->AddItem(preset.name, 0);
    m_lists[AspectRatio]->SetCurrentIndex(
        ClampedChoice(m_settings.GetUInt(CKvString("Framing.AspectRatio"), 0), m_aspects.size()), false);
}

void CKvFramingPanel::SetCommandLineFraming(const CKvFraming& framing) {
    if (m_commandLineCrop) {
        m_crops.pop_back();
        m_lists[Crop]->RemoveItem(std::int32_t(m_crops.size()));
        m_commandLineCrop = false;
    }
    if (m_commandLineAspect) {
        m_aspects.pop_back();
        m_lists[AspectRatio]->RemoveItem(std::int32_t(m_aspects.size()));
        m_commandLineAspect = false;
    }
    std::size_t crop = 0;
    if (framing.crop.IsActive()) {
        m_crops.push_back({CKvString("-c ") + framing.crop.ToText(), framing.crop});
        m_lists[Crop]->AddItem(m_crops.back().name, 0);
        m_commandLineCrop = true;
        crop = m_crops.size() - 1;
    }
    std::size_t aspect = 0;
    constexpr double kTolerance = 1e-9;
    if (std::fabs(framing.pixelAspectX - 1.0) > kTolerance || std::fabs(framing.pixelAspectY - 1.0) > kTolerance) {
        CKvString name;
        name.Format("-aspect %.3f:%.3f", framing.pixelAspectX, framing.pixelAspectY);
        m_aspects.push_back({name, framing.pixelAspectX, framing.pixelAspectY});
        m_lists[AspectRatio]->AddItem(name, 0);
        m_commandLineAspect = true;
        aspect = m_aspects.size() - 1;
    }
    m_lists[Crop]->SetCurrentIndex(std::int32_t(crop), false);
    m_lists[AspectRatio]->SetCurrentIndex(std::int32_t(aspect), false);
    ApplyFraming();
}

void CKvFramingPanel::BuildOverlayList(const CKvString& path) {
    CKvDropDown& list = *m_lists[Overlay];
    std::vector<SPresetLine> lines;
    (void)ReadPresetLines(path, lines);  // an unreadable file adds nothing
    for (const SPresetLine& line : lines) {
        std::vector<CKvCropSpec> guides = CKvDisplayBlitter::ParseSafeAreaGuides(line.value);
        if (guides.empty()) {
            list.AddItem(Tr("$$$/StatusBar/Dropdowns/SafeArea/InvalidPreset=(Invalid Preset)"), 0);
            continue;
        }
        m_overlays.push_back(std::move(guides));
        list.AddItem(line.name, m_overlays.size());
    }
    if (list.GetCount() == 0) list.AddItem(Tr("$$$/StatusBar/Dropdowns/SafeArea/NoPreset=(No Presets Found)"), 0);
    const std::uint32_t saved = m_settings.GetUInt(CKvString("Application.OverlayPreset"), 0);
    list.SetCurrentIndex(saved < std::uint32_t(list.GetCount()) ? std::int32_t(saved) : 0, false);
    if (saved < std::uint32_t(list.GetCount()) && m_toggles[Overlay]->IsChecked()) ApplyOverlay();
}

void CKvFramingPanel::BuildBurnInList(const std::vector<CKvString>& paths) {
    CKvDropDown& list = *m_lists[BurnIn];
    for (const CKvString& path : paths) {
        CKvString name;
        SplitPath(path, nullptr, nullptr, &name, nullptr);
        std::unique_ptr<CKvBurnInTemplate> burnIn = ReadBurnInTemplate(path);
        if (!burnIn) {
            list.AddItem(Tr("$$$/StatusBar/Dropdowns/BurnIn/Invalid=Invalid: ") + name, 0);
            continue;
        }
        if (m_engine) burnIn->SetFrameRate(m_engine->GetBaseFrameRate());
        m_burnIns.push_back(std::move(burnIn));
        list.AddItem(name, m_burnIns.size());
    }
    if (list.GetCount() == 0) list.AddItem(Tr("$$$/StatusBar/Dropdowns/BurnIn/NoPreset=(No Presets Found)"), 0);
    const std::uint32_t saved = m_settings.GetUInt(CKvString("Application.BurnInPreset"), 0);
    list.SetCurrentIndex(saved < std::uint32_t(list.GetCount()) ? std::int32_t(saved) : 0, false);
    if (saved < std::uint32_t(list.GetCount()) && m_toggles[BurnIn]->IsChecked()) ApplyBurnIn();
}

void CKvFramingPanel::BuildViewModeList() {
    for (const SViewMode& mode : kViewModes) m_viewModes->AddItem(Tr(mode.literal), std::uintptr_t(mode.value));
    m_viewModes->SetCurrentIndex(0, false);
}

void CKvFramingPanel::ApplyFraming() {
    if (!m_engine) return;
    m_engine->GetFraming().enabled = true;
    if (m_toggles[Crop]->IsChecked()) ApplyCrop();
    if (m_toggles[AspectRatio]->IsChecked()) ApplyAspect();
    m_engine->SetDirty();
}

void CKvFramingPanel::ApplyCrop() {
    if (!m_engine) return;
    CKvFraming& framing = m_engine->GetFraming();
    const auto index = static_cast<std::size_t>(m_lists[Crop]->GetCurrentIndex());
    if (!m_toggles[Crop]->IsChecked()) {
        framing.crop.Clear();
    } else if (index < m_crops.size()) {
        framing.crop = m_crops[index].crop;
    }
    framing.enabled = true;
    m_engine->SetDirty();
}

void CKvFramingPanel::ApplyAspect() {
    if (!m_engine) return;
    CKvFraming& framing = m_engine->GetFraming();
    const auto index = static_cast<std::size_t>(m_lists[AspectRatio]->GetCurrentIndex());
    if (!m_toggles[AspectRatio]->IsChecked()) {
        framing.pixelAspectX = framing.pixelAspectY = 1.0;
    } else if (index < m_aspects.size()) {
        framing.pixelAspectX = m_aspects[index].x;
        framing.pixelAspectY = m_aspects[index].y;
    }
    framing.enabled = true;
    m_engine->SetDirty();
}

void CKvFramingPanel::ApplyOverlay() {
    if (!m_display) return;
    const CKvDropDown& list = *m_lists[Overlay];
    const std::uintptr_t item = list.GetItem(list.GetCurrentIndex()).data;
    if (!m_toggles[Overlay]->IsChecked() || item == 0) {
        m_display->SetSafeAreaGuides({});
        return;
    }
    m_display->SetSafeAreaGuides(m_overlays[item - 1]);
}

void CKvFramingPanel::ApplyBurnIn() {
    if (!m_display) return;
    const CKvDropDown& list = *m_lists[BurnIn];
    const std::uintptr_t item = list.GetItem(list.GetCurrentIndex()).data;
    if (!m_toggles[BurnIn]->IsChecked() || item == 0) {
        m_display->SetBurnIn(nullptr);
        return;
    }
    m_display->SetBurnIn(std::make_unique<CKvBurnInTemplate>(*m_burnIns[item - 1]));
}

void CKvFramingPanel::OnToggled(EToggle which) {
    m_lists[which]->SetEnabled(m_toggles[which]->IsChecked());
    switch (which) {
        case Crop:
            ApplyCrop();
            break;
        case AspectRatio:
            ApplyAspect();
            break;
        case Overlay:
            ApplyOverlay();
            break;
        case BurnIn:
            ApplyBurnIn();
            break;
        case kToggleCount:
            break;
    }
}

void CKvFramingPanel::OnChosen(EToggle which) {
    CKvDropDown& list = *m_lists[which];
    m_settings.Set(CKvString(kToggles[which].choiceKey), static_cast<std::uint32_t>(list.GetCurrentIndex()));
    OnToggled(which);
    if (which != Overlay || !m_display) return;
    // Equal overlays show as the first of them.
    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
        const std::uintptr_t item = list.GetItem(i).data;
        if (item != 0 && CKvDisplayBlitter::SafeAreaGuidesEqual(m_overlays[item - 1], m_display->GetSafeAreaGuides())) {
            if (i != list.GetCurrentIndex()) list.SetCurrentIndex(i, false);
            break;
        }
    }
}

bool CKvFramingPanel::OnEvent(CKvEvent& event) {
    if (event.IsKindOf<CKvButtonEvent>()) {
        const auto& click = static_cast<const CKvButtonEvent&>(event);
        if (click.kind != EButtonEventKind::Click) return false;
        for (std::size_t i = 0; i < kToggleCount; ++i) {
            if (click.source != m_toggles[i]) continue;
            OnToggled(static_cast<EToggle>(i));
            return true;
        }
        return false;
    }
    if (!event.IsKindOf<CKvDropDownEvent>()) return false;
    const auto& drop = static_cast<const CKvDropDownEvent&>(event);
    if (drop.kind != EDropDownEventKind::SelectionChanged) return drop.source == m_viewModes;
    if (drop.source == m_viewModes) {
        if (m_display)
            m_display->SetChannelView(
                static_cast<std::int32_t>(m_viewModes->GetItem(m_viewModes->GetCurrentIndex()).data));
        if (m_engine) m_engine->SetDirty();
        return true;
    }
    for (std::size_t i = 0; i < kToggleCount; ++i) {
        if (drop.source != m_lists[i]) continue;
        OnChosen(static_cast<EToggle>(i));
        return true;
    }
    return false;
}

void CKvFramingPanel::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    constexpr std::int32_t kRow = 29, kMargin = 4;
    for (std::size_t i = 0; i < kToggleCount; ++i) {
        const std::int32_t top = kMargin + kRow * std::int32_t(i);
        m_toggles[i]->SetGeometry({kMargin, top, kMargin + 20, top + 21}, true);
        m_lists[i]->SetGeometry({kMargin + 24, top, kMargin + 24 + 140, top + CKvDropDown::kHeight}, true);
    }
    const std::int32_t top = kMargin + kRow * std::int32_t(kToggleCount);
    m_viewModes->SetGeometry({kMargin + 24, top, kMargin + 24 + 140, top + CKvDropDown::kHeight}, true);
}
