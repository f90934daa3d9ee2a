#include "panels/grading/InputFormatPanel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "compositing/CompositingEngine.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/Metadata.h"
#include "core/settings/Property.h"
#include "formats/MetadataTokens.h"
#include "imaging/FrameBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "panels/editors/ClipEditor.h"
#include "panels/grading/ClipPropertiesPaint.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowTimers.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/Label.h"

namespace {

constexpr std::int32_t kInspectTimer = 1;
constexpr double kInspectInterval = 0.2;  // seconds: the frame under the playhead is looked at this often

}  // namespace

CKvInputFormatPanel::CKvInputFormatPanel(CKvWindowContainer* parent, IKvClipEditorHost& host,
                                         const CKvString& templateFolder)
    : CKvWindow(parent, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString("InputFormat")), m_host(host) {
    SetBackground(0xFF1C1C1Cu);
    CKvWindowContainer* children = &GetChildren();
    m_label = new CKvLabel(children, {16, 10}, 0, 3, true, Tr("$$$/InputFormat/Labels/Format=Format"), 10.0f);
    const std::int32_t listLeft = m_label->GetRect().right + 8;
    m_templates = new CKvDropDown(children, {listLeft, 8, listLeft + 245, 29}, true, false, CKvString("Templates"));
    const std::int32_t boxLeft = m_templates->GetRect().right + 16;
    m_override = new CKvCheckButton(children, {boxLeft, 8, boxLeft + 310, 29}, true,
                                    Tr("$$$/InputFormat/Checkboxes/Override=Override timeline defaults"), false, 0,
                                    CKvString("Override"));
    m_view = new CKvFormatOptionsView(children, {0, 33, 64, 64}, *this, templateFolder);
    for (const auto& name : ImageFormatNameTable()) {
        std::error_code error;
        const std::filesystem::path file =
            std::filesystem::path(templateFolder.GetText()) / (std::string(name->GetText()) + ".kvtp");
        if (std::filesystem::is_regular_file(file, error)) (void)m_templates->AddItem(*name);
    }
    if (m_templates->GetCount() == 0)
        (void)m_templates->AddItem(Tr("$$$/InputFormat/DropDowns/NoTemplates=(No format templates found)"));
    m_templates->SetCurrentIndex(-1, false);
    m_appliedTemplate = m_templates->GetCount();
}

CKvInputFormatPanel::~CKvInputFormatPanel() = default;

void CKvInputFormatPanel::SetClip(CKvShotClip* clip, CKvTimeline* timeline) {
    const bool defaults = UsesDefaults();
    m_clip = clip;
    m_timeline = clip != nullptr ? dynamic_cast<CKvTimeline*>(clip->GetTimeline()) : timeline;
    m_lastFrame = INT_MAX;
    if (defaults != UsesDefaults()) m_view->Reset();
    if (IsShown()) Inspect();
}

void CKvInputFormatPanel::SetTimelineDefaultsMode(bool defaults) {
    const bool before = UsesDefaults();
    m_defaultsMode = defaults;
    if (before == UsesDefaults()) return;
    m_lastFrame = INT_MAX;
    m_view->Reset();
}

CKvTimeline* CKvInputFormatPanel::Timeline() const {
    if (m_timeline != nullptr) return m_timeline;
    // A page of timeline defaults that no one hands a timeline follows the timeline editor's current one.
    const CKvTimelineEditor* editor = m_host.GetTimelineEditor();
    return editor != nullptr ? editor->GetCurrentTimeline() : nullptr;
}

CKvMetadata* CKvInputFormatPanel::Store() const {
    if (!UsesDefaults()) return &m_clip->GetMetadata();
    CKvTimeline* timeline = Timeline();
    return timeline != nullptr ? &timeline->GetProperties() : nullptr;
}

std::unique_ptr<CKvProperty> CKvInputFormatPanel::FindOption(const CKvString& name) const {
    const CKvMetadata* store = Store();
    return store != nullptr ? store->Find(name) : nullptr;
}

namespace {

// An option lives in the composition that the player reads: each change is an edit of it, with its undo step
// unless it joins the step of its gesture.
template <typename Change>
void EditOptions(CKvPlaybackEngine* engine, CKvMetadata* store, bool joinsLastStep, Change change) {
    if (store == nullptr) return;
    if (engine != nullptr)
        engine->BeginEdit(
            joinsLastStep ? CKvString() : Tr("$$$/InputFormat/UndoEntries/ChangeOption=Change format option"), false);
    change(*store);
    if (engine != nullptr) engine->EndEdit();
}

}  // namespace

void CKvInputFormatPanel::StoreOption(const CKvString& name, const CKvString& value, bool joinsLastStep) {
    EditOptions(m_host.GetPlaybackEngine(), Store(), joinsLastStep,
                [&](CKvMetadata& store) { store.Add(std::make_unique<CKvProperty>(name, value)); });
}

void CKvInputFormatPanel::RemoveOption(const CKvString& name) {
    EditOptions(m_host.GetPlaybackEngine(), Store(), false, [&](CKvMetadata& store) { store.Remove(name); });
}

void CKvInputFormatPanel::OnOptionChanged(bool unload) {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (unload && engine != nullptr) {
        if (UsesDefaults()) {
            engine->FlushFrames(false, CKvString());
        } else {
            // Only this shot's frames were read with its own options: both eyes of its edit.
            const CKvString uid = CKvString::FromUInt(m_clip->GetEditUid());
            engine->FlushFrames(false, uid + ":L");
            engine->FlushFrames(false, uid + ":R");
        }
    }
    if (UsesDefaults()) {
        if (CKvTimeline* timeline = Timeline()) timeline->RefreshPlayheads();
    } else {
        m_clip->NotifyTrack();
    }
    if (engine != nullptr) engine->SetDirty();
}

bool CKvInputFormatPanel::HasValidSelection() const {
    const std::int32_t index = m_templates->GetCurrentIndex();
    return index >= 0 && index < m_templates->GetCount();
}

CKvString CKvInputFormatPanel::SelectedFormat() const {
    if (HasValidSelection()) return m_templates->GetItem(m_templates->GetCurrentIndex()).text;
    return m_templates->GetPlaceholder().text;
}

CKvString CKvInputFormatPanel::OverrideName() const {
    return CKvString("Asset.") + SelectedFormat() + ".Override";
}

CKvString CKvInputFormatPanel::FrameKey(CKvPlaybackEngine& engine, std::int32_t frame) const {
    // At the playhead, the key it loaded (with the display's quality); elsewhere the shot's own.
    CKvComposition* composition = engine.GetComposition();
    CKvPlayhead* playhead = composition != nullptr ? composition->GetCurrentPlayhead() : nullptr;
    if (playhead != nullptr && frame == engine.GetPosition() && playhead->GetTimeline() == Timeline()) {
        const CKvString key = GetCompositionInputName(playhead->GetCompositionString(false, 0, true));
        if (!key.IsEmpty() && key.GetAt(0) != '*') return key;
    }
    CKvString terms;
    m_clip->BuildCompositionString(terms, frame, CKvString(), CKvShotClip::EMode::Full, false, nullptr);
    return GetCompositionInputName(terms);
}

void CKvInputFormatPanel::Inspect() {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (!IsShown() || engine == nullptr) {
        m_appliedTemplate = m_templates->GetCount();
        m_lastFrame = INT_MAX;
        return;
    }
    const std::int32_t current = engine->GetPosition();
    if (current == m_lastFrame) return;
    if (UsesDefaults()) {
        m_override->SetVisible(false);
        if (m_templates->GetCurrentIndex() < 0) {
            m_appliedTemplate = 0;
            m_templates->SetCurrentIndex(0, false);
        }
        m_view->ShowTemplate(SelectedFormat(), true);
        return;
    }
    // The clip's frame nearest the playhead.
    const std::int32_t start = m_clip->GetPosition();
    const std::int32_t frame = std::clamp(current, start, start + std::max(m_clip->GetDuration(), std::int32_t{1}) - 1);
    const CKvString key = FrameKey(*engine, frame);
    IKvFrameCache& cache = engine->GetFrameCache();
    CKvFrameCacheEntry* entry = key.IsEmpty() ? nullptr : cache.LockIfReady(key);
    const CKvFrameBuffer* picture = entry != nullptr ? entry->GetFrame() : nullptr;
    CKvString templateName("Other");
    std::int32_t chosen = -1;
    if (picture == nullptr || !entry->GetError().IsEmpty()) {
        m_templates->SetPlaceholder(Tr("$$$/InputFormat/DropDowns/NotLoaded=(please wait for frame to load)"), 0);
        templateName = CKvString("NotLoaded");
        if (entry != nullptr) (void)cache.Unlock(key);
        if (m_templates->GetCurrentIndex() >= 0) return;
    } else {
        m_lastFrame = current;
        const CKvString format = picture->GetMetadata().GetString("Src.FileFormat");
        if (!format.IsEmpty()) {
            for (std::int32_t i = 0; i < m_templates->GetCount(); ++i) {
                if (m_templates->GetItem(i).text.EqualsNoCase(format.GetText())) {
                    chosen = i;
                    templateName = m_templates->GetItem(i).text;
                    break;
                }
            }
            if (chosen < 0) m_templates->SetPlaceholder(format, 0);
        }
        (void)cache.Unlock(key);
    }
    if (chosen == m_appliedTemplate && !m_view->GetTemplateName().IsEmpty()) {
        // The colourist's own choice in the list stays while the frames keep their format.
        templateName = m_view->GetTemplateName();
    } else {
        m_appliedTemplate = chosen;
        m_templates->SetCurrentIndex(chosen, false);
    }
    m_override->SetVisible(true);
    m_override->SetEnabled(HasValidSelection());
    m_override->SetChecked(FormatOptions::GetBool(*this, OverrideName(), false), false);
    m_view->ShowTemplate(templateName, m_override->IsEnabled() && m_override->IsChecked());
}

void CKvInputFormatPanel::ShowSelected() {
    m_override->SetEnabled(HasValidSelection());
    m_override->SetChecked(FormatOptions::GetBool(*this, OverrideName(), false), false);
    const bool editable = !m_override->IsVisible() || (m_override->IsEnabled() && m_override->IsChecked());
    m_view->ShowTemplate(SelectedFormat(), editable);
}

bool CKvInputFormatPanel::OnEvent(CKvEvent& event) {
    if (const auto* list = dynamic_cast<const CKvDropDownEvent*>(&event); list && list->source == m_templates) {
        ShowSelected();
        return true;
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event); check && check->source == m_override) {
        m_view->ApplyOption(OverrideName(), CKvString(check->checked ? "1" : "0"));
        ShowSelected();
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvInputFormatPanel::OnTimer(std::int32_t id) {
    if (id == kInspectTimer) {
        Inspect();
        return;
    }
    CKvWindow::OnTimer(id);
}

void CKvInputFormatPanel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) {
        m_lastFrame = INT_MAX;
        Inspect();
        GetWindowTimers().SetTimer(this, kInspectTimer, kInspectInterval);
    } else {
        if (HasUIHost()) GetWindowTimers().KillTimer(this, kInspectTimer);
        m_appliedTemplate = m_templates->GetCount();
        m_lastFrame = INT_MAX;
    }
}

void CKvInputFormatPanel::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    m_view->SetGeometry({0, 33, std::max(newRect.Width(), 64), std::max(newRect.Height(), 64)}, true);
}

void CKvInputFormatPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    ClipPageDrawing::PaintBackground(scope, Width(), Height(), GetBackground());
}
