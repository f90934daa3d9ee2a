#include "app/DesktopWiring.h"

#include <string_view>

#include "app/options/OptionsDialog.h"
#include "core/Environment.h"
#include "core/Logger.h"

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/ParameterSet.h"
#include "core/settings/Property.h"
#include "core/settings/SettingsInterface.h"
#include "media/cache/FrameCache.h"
#include "media/reels/MediaPathInfo.h"
#include "panels/browsers/desktop/DesktopPage.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "panels/browsers/desktop/ThumbnailCache.h"
#include "panels/grading/HistogramWindow.h"
#include "panels/grading/VectorscopeWindow.h"
#include "panels/grading/WaveformWindow.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/ImageAnalysis.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"

namespace {

/// The options pages in the order of the dialog's list, each a template of the resource folder.
struct SOptionsPage {
    const char* title;
    const char* file;
};
constexpr SOptionsPage kOptionsPages[] = {
    {"$$$/Settings/Titles/About=About", "About.kvtp"},
    {"$$$/Settings/Titles/Playback=Playback", "Playback.kvtp"},
    {"$$$/Settings/Titles/Cache=Cache", "Cache.kvtp"},
    {"$$$/Settings/Titles/Display=Display", "Blitter.kvtp"},
    {"$$$/Settings/Titles/Shaders=Shaders", "Shaders.kvtp"},
    {"$$$/Settings/Titles/Editing=Editing", "Editing.kvtp"},
    {"$$$/Settings/Titles/Desktop=Desktop", "Desktop.kvtp"},
    {"$$$/Settings/Titles/HUD=HUD", "HUD.kvtp"},
    {"$$$/Settings/Titles/FileFormats=File Formats", "FileFormats.kvtp"},
    {"$$$/Settings/Titles/DynamicQuality=Dynamic Quality", "DynamicQuality.kvtp"},
    {"$$$/Settings/Titles/Sound=Sound", "Sound.kvtp"},
    {"$$$/Settings/Titles/Tools=Tools", "Tools.kvtp"},
    {"$$$/Settings/Titles/LUTs=LUTs", "LUTs.kvtp"},
    {"$$$/Settings/Titles/Environment=Environment", "Environment.kvtp"},
    {"$$$/Settings/Titles/Timecode=Timecode", "TimeCode.kvtp"},
    {"$$$/Settings/Titles/Look=.Look", "Look.kvtp"},
    {"$$$/Settings/Titles/Fullscreen=Fullscreen", "Fullscreen.kvtp"},
    {"$$$/Settings/Titles/Tangent=Tangent", "Tangent.kvtp"},
    {"$$$/Settings/Titles/AutoSave=AutoSave", "AutoSave.kvtp"},
    {"$$$/Settings/Titles/CommandLine=Command Line", "CommandLine.kvtp"},
};

/// A command's path: its "Path" parameter, else its plain text.
[[nodiscard]] CKvString PathParameter(const CKvCommandMessage& message) {
    if (const CKvParameterSet* parameters = message.GetParameterSet())
        if (const CKvProperty* named = parameters->Find(CKvString("Path"))) return named->GetString();
    return message.GetParameter();
}

}  // namespace

CKvDesktopWiring::CKvDesktopWiring(CKvWindowContainer& root, IKvSettings& settings, CKvWindow* toolbar,
                                   IKvPlaceholderExpander* expander)
    : m_root(root), m_toolbar(toolbar), m_thumbnailCache(MakeThumbnailCache()), m_settings(settings) {
    const CKvRect view = GetUIHost().GetViewRect(false);
    m_page = new CKvDesktopPage(&m_root, {0, 0, view.Width(), CKvDesktopPage::kTabBarHeight}, settings,
                                m_thumbnailCache.get(), nullptr, nullptr, nullptr, toolbar);
    m_page->SetShownListener([this](bool monitorShown) { OnShown(monitorShown); });
    CreateOptionsDialog(settings, expander);
    OnShown(true);
}

void CKvDesktopWiring::CreateOptionsDialog(IKvSettings& settings, IKvPlaceholderExpander* expander) {
    m_options = new CKvOptionsDialog(&m_page->GetChildren(), {20, 20, 700, 550}, settings, expander);
    m_options->SetVisible(false);
    m_options->SetPositionSettingsKey(CKvString("Application.WindowPositions.OptionsDialog"));
    const CKvString folder = CKvEnvironment::Instance().GetResourcePath();
    const bool shaders = HasDisplayBlitter() && GetDisplayBlitter().SupportsGpuCompositing();
    for (const SOptionsPage& page : kOptionsPages) {
        const CKvString file(std::string_view(page.file) == "Shaders.kvtp" && !shaders ? "NoShaders.kvtp" : page.file);
        if (!m_options->AddPage(folder + file, CKvString(page.title)))
            CKvEnvironment::Instance().GetLogger().Log("Options", "The page %s could not be read", file.GetText());
    }
    m_options->SelectPage(settings.GetUInt(CKvString("Application.SelectedOptionsPage"), 0));
    m_page->SetSettingsPage(m_options);
}

void CKvDesktopWiring::ToggleSettings() {
    ShowDesktopTab(!m_page->IsSettingsPageShown(), 2);
}

void CKvDesktopWiring::ShowDesktopTab(bool show, std::int32_t tab) {
    if (show) {
        m_tabFromDesktop = !m_page->IsMonitorShown();
        m_page->SelectTab(tab);
    } else if (m_tabFromDesktop) {
        m_page->ShowDesktop(m_page->GetLastDesktop());
    } else {
        m_page->ShowTimelineView();
    }
}

void CKvDesktopWiring::ShowDesktopAtStart(bool show) {
    if (!show) {
        m_page->ShowTimelineView();
        return;
    }
    if (m_context != nullptr && m_context->engine != nullptr) m_context->engine->Stop();
    m_page->ShowDesktop(-1);
}

CKvDesktopWiring::~CKvDesktopWiring() {
    if (m_context != nullptr) m_context->showTimelineView = nullptr;
    DestroyScopes();
    m_page->SetShownListener(nullptr);
    delete m_page;
}

void CKvDesktopWiring::CreateScopes(CKvDisplayBlitter* display, CKvPlaybackEngine* engine) {
    if (!display || m_histogram) return;
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->AttachEngine(engine, display);
    // The scopes run from below the tab row down to the toolbar.
    m_page->SetScopeBottom([this] {
        const std::int32_t view = GetUIHost().GetViewRect(false).Height();
        if (!m_toolbar || !m_toolbar->IsVisible()) return view;
        // Before the toolbar has its place, its height from the bottom.
        const std::int32_t top = m_toolbar->GetRect().top;
        return top > CKvDesktopPage::kTabBarHeight ? top : view - m_toolbar->Height();
    });
    m_histogram = new CKvHistogramWindow(&m_root, *m_page, *display, engine, m_settings);
    m_vectorscope = new CKvVectorscopeWindow(&m_root, *m_page, *display, engine, m_settings);
    m_waveform = new CKvWaveformWindow(&m_root, *m_page, *display, engine, m_settings);
    m_page->SetScope(EDesktopScope::Histogram, m_histogram);
    m_page->SetScope(EDesktopScope::Vectorscope, m_vectorscope);
    m_page->SetScope(EDesktopScope::Waveform, m_waveform);
}

void CKvDesktopWiring::DestroyScopes() {
    if (!m_histogram) return;
    for (const EDesktopScope scope : {EDesktopScope::Histogram, EDesktopScope::Vectorscope, EDesktopScope::Waveform})
        m_page->SetScope(scope, nullptr);
    m_page->SetScopeBottom(nullptr);
    // The analyses' threads may be inside a scope's callback: let each one go before any part of it is destroyed.
    m_histogram->StopListening();
    m_vectorscope->StopListening();
    m_waveform->StopListening();
    delete m_histogram;
    delete m_vectorscope;
    delete m_waveform;
    m_histogram = nullptr;
    m_vectorscope = nullptr;
    m_waveform = nullptr;
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->AttachEngine(nullptr, nullptr);
}

void CKvDesktopWiring::OnShown(bool monitorShown) {
    // On the Monitor only the tab row lies over the picture; a desktop takes the window.
    if (monitorShown) {
        m_page->SetDockSide(EDockSide::Top);
        m_page->SetGeometry({0, 0, GetUIHost().GetViewRect(false).Width(), CKvDesktopPage::kTabBarHeight}, false);
    } else {
        m_page->SetDockSide(EDockSide::Fill);
    }
    m_page->BringToFront();
    // Back on the Monitor after the desktop handed sequences over: the timeline window follows the playhead.
    if (monitorShown && m_addedToTimeline) {
        m_addedToTimeline = false;
        if (m_context != nullptr && m_context->timelineEditor != nullptr)
            m_context->timelineEditor->SyncToPlayhead(true);
    }
    GetUIHost().RequestRedraw();
}

void CKvDesktopWiring::AddToTimeline(CKvActionSet& actions, const std::vector<CKvString>& paths) {
    SKvActionContext& context = actions.GetContext();
    if (paths.empty()) return;
    if (CKvTimelineEditor* editor = context.timelineEditor) {
        // Pictures go in after the selected clip, as one undo step; a composition or an edit list opens as the
        // timeline window opens a file dropped on it, below its strip of toolbar and ruler.
        std::vector<CKvString> sequences;
        for (const CKvString& path : paths) {
            const EMediaKind kind = CKvMediaPathInfo(path).GetKind();
            if (IsVideoMediaKind(kind)) {
                sequences.push_back(path);
            } else if (kind == EMediaKind::IflList || kind == EMediaKind::Composition || kind == EMediaKind::Edl) {
                CKvMediaDragPayload payload(path);
                CKvPoint at = editor->GetAbsolutePosition();
                at.y += CKvTimelineEditor::kFixedLayoutSize;
                (void)editor->Drop(&payload, at, CKvPoint{}, 0);
            }
        }
        if (!sequences.empty()) (void)editor->InsertSequencesAfterSelected(sequences);
        m_addedToTimeline = true;
        return;
    }
    if (!context.execute) return;
    // Without the timeline window the set-up builds each reel in the background and hands a timeline of one shot
    // to the composition; the first timeline is laid out for itself and shows its first frame.
    for (const CKvString& path : paths)
        context.execute("Timeline.AddToSetup", CKvCommandMessage(CKvString("Timeline.AddToSetup"), path));
}

void CKvDesktopWiring::RegisterActions(CKvActionSet& actions) {
    m_context = &actions.GetContext();
    const struct {
        const char* action;
        EDesktopScope scope;
    } scopes[] = {{"Tools.HistogramToggleVisible", EDesktopScope::Histogram},
                  {"Tools.VectorscopeToggleVisible", EDesktopScope::Vectorscope},
                  {"Tools.WaveformToggleVisible", EDesktopScope::Waveform}};
    for (const auto& entry : scopes) {
        (void)actions.SetBody(CKvString(entry.action), [this, scope = entry.scope](const CKvCommandMessage&) {
            m_page->ToggleScope(scope);
            GetUIHost().RequestRedraw();
        });
    }
    // Image-only mode keeps the picture alone: the desktop's pages wait until it ends.
    (void)actions.SetBody(CKvString("User_Interface.DesktopToggleVisible"), [this](const CKvCommandMessage&) {
        if (!m_context->imageOnly) m_page->ToggleDesktop();
    });
    // From the Monitor to the desktop, stopping playback; from anywhere else back to the Monitor.
    (void)actions.SetBody(CKvString("User_Interface.SequenceBrowserToggleVisible"), [this](const CKvCommandMessage&) {
        if (!m_context->imageOnly) ShowDesktopAtStart(m_page->IsMonitorShown());
    });
    (void)actions.SetBody(CKvString("User_Interface.SettingsToggleVisible"), [this](const CKvCommandMessage&) {
        if (!m_context->imageOnly) ToggleSettings();
    });
    m_context->showTimelineView = [this] { m_page->ShowTimelineView(); };
    (void)actions.SetBody(CKvString("Desktop.SelectedFile"), [this, &actions](const CKvCommandMessage& message) {
        const CKvString path = PathParameter(message);
        if (!path.IsEmpty()) AddToTimeline(actions, {path});
    });
    // The render dialog names the folder of each render it starts; the Render Result tab shows it.
    (void)actions.SetBody(CKvString("User_Interface.SetRenderResult"), [this](const CKvCommandMessage& message) {
        const CKvString path = PathParameter(message);
        if (!path.IsEmpty()) (void)m_page->GetRenderResultView().ShowFolder(path);
    });
    (void)actions.SetBody(CKvString("Desktop.AddAllToTimeline"), [this, &actions](const CKvCommandMessage& message) {
        const bool renderResult = message.GetParameter().EqualsNoCase("true");
        CKvSequenceBrowser* view = renderResult ? &m_page->GetRenderResultView() : m_page->GetShownDesktop();
        if (!view) return;
        // Every sequence shown, once, in the list's order; only pictures go on a timeline.
        CKvSequenceThumbControl& list = view->GetList();
        std::vector<CKvString> paths;
        for (std::size_t i = 0; i < list.GetDisplayedCount(); ++i) {
            const CKvSequenceThumbItem* item = list.GetDisplayedItem(i);
            if (item == nullptr) continue;
            const CKvString path = item->GetCurrentFrameFilePath();
            if (IsVideoMediaKind(CKvMediaPathInfo(path).GetKind())) paths.push_back(path);
        }
        AddToTimeline(actions, paths);
    });
}
