#include "app/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/DefaultHotkeys.h"
#include "app/DesktopWiring.h"
#include "app/PresetBrowserWiring.h"
#include "app/SessionFileChooser.h"
#include "app/framing/FramingPanel.h"
#include "app/tangent/TangentDevices.h"
#include "app/toolbar/MainToolbar.h"
#include "compositing/CompositingEngine.h"
#include "composition/Composition.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/Logger.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsSection.h"
#include "core/undo/UndoManager.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/MediaPathInfo.h"
#include "media/reels/Reel.h"
#include "panels/browsers/aux/MemoryStatusWindow.h"
#include "panels/browsers/aux/SplitMarkerOverlay.h"
#include "panels/browsers/aux/UndoBrowser.h"
#include "panels/browsers/desktop/DesktopPage.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "panels/browsers/reels/ReelBrowser.h"
#include "panels/browsers/scenes/SceneChangeWindow.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/KeyframeButtons.h"
#include "panels/render/LookExportDialog.h"
#include "panels/render/MetadataWindow.h"
#include "panels/render/RenderDialog.h"
#include "panels/timeline/SceneCutSplitter.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "playback/PlaybackEngine.h"
#include "playback/SoundOutput.h"
#include "playback/display/ColourReadout.h"
#include "playback/display/Hud.h"
#include "playback/display/LtcStatusOverlay.h"
#include "playback/display/OpenGLBlitter.h"
#include "sound/SoundFiles.h"
#include "timeline/Timeline.h"
#include "ui/core/Event.h"
#include "ui/dialogs/FileDialogRequest.h"
#include "ui/markup/ErrorDialog.h"
#include "ui/markup/TextWindow.h"
#include "ui/widgets/CaptionWindow.h"
#include "ui/widgets/DebugOutputWindow.h"

CKvApplication::CKvApplication()
    : m_usageReporter(m_usageProgram, GetLog()),
      m_settingsController(CKvEnvironment::Instance().GetUserSettings()),
      m_sessionFiles(CKvEnvironment::Instance().GetSettingsFolder()),
      m_commandLineHandler(GetSettings()) {
    GetLog().Log(kApplicationLog, "Initializing ZE Zadedi Application Object...");
    const CKvString title = CKvEnvironment::Instance().GetProductName();
    GetLog().Log(kApplicationLog, "%s", title.GetText());
    SetApplicationName(title);
    m_settingsController.SetHost(&m_settingsHost);
    m_settingsController.SetOptInDialog([this] { (void)m_usageProgram.DisplayOptInOutDialog(nullptr); });
}

CKvApplication::~CKvApplication() {
    // The history's compositions go while the program's services still stand, not among the statics at exit.
    CKvUndoManager::Instance().Disable();
    m_settingsController.SetPlaybackEngine(nullptr);
    m_settingsController.SetDisplayOutput(nullptr);
}

void CKvApplication::CreateSubsystems() {
    KvSetPlayheadFactory(&m_playheadFactory);
    KvSetShotSoundOpener(&KvSoundFileOpener());
    KvSetSoundFileOpener(&KvSoundFileOpener());
    SKvPlaybackServices services;
    services.display = GetDisplayOutput();
    services.settings = &GetSettings();
    // Without a usable device the sound output says so in the log and the picture plays in silence.
    auto sound = std::make_unique<CKvSoundOutput>(GetSettings(), GetLog());
    CKvSoundOutput* output = sound.get();  // the engine owns it and outlives every generator it makes
    services.sound = std::move(sound);
    services.makeLtcOutput = [output] { return output->CreateLtcOutput(); };
    services.showReport = [this](const CKvError& report) { ReportError(report); };
    // The set-up threads hand their timelines over on the main thread.
    services.postToMainThread = [this](std::function<void()> task) { PostToMainThread(std::move(task)); };
    m_engine = std::make_unique<CKvPlaybackEngine>(std::move(services));
    m_settingsController.SetDisplayOutput(GetDisplayOutput());
    m_settingsController.SetPlaybackEngine(m_engine.get());
    m_settingsController.SetMainWindowPlacement(GetMainWindowPlacement());
    (void)m_usageReporter.Initialize();
    m_document.SetEngine(m_engine.get());
    m_toolbarPlayer = KvMakeToolbarPlayer(*m_engine);
    m_status = std::make_unique<CKvPlayerStatus>(*m_engine, GetDisplayOutput());
    m_status->SetUsageReport([this](std::uint32_t passes, std::uint64_t videoMemoryBytes) {
        if (passes != 0) m_usageReporter.ReportRenderPasses(passes);
        m_usageReporter.ReportVideoMemory(videoMemoryBytes);
    });
    m_toolbar = new CKvMainToolbar(&GetRootContainer(), *m_toolbarPlayer, GetDisplayOutput(), {}, m_status.get());
    m_toolbar->SetDockSide(EDockSide::Bottom);
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->SetPictureArea(m_toolbar);
    if (GetDisplayOutput() != nullptr) {
        m_hud = new CKvHud(&GetRootContainer(), *GetDisplayOutput());
        m_hud->SetVisible(GetSettings().GetUInt("HUD.Display.Mode", 0) == 2);
        m_settingsController.SetHud(m_hud);
    }
    CreateTimelineEditor();
    CreateFramingPanel();
    CreateSceneChangeWindow();
    m_desktop = std::make_unique<CKvDesktopWiring>(GetRootContainer(), GetSettings(), m_toolbar, &m_settingsController);
    // The sequences and movies of the desktop view shown, in the order it shows them.
    if (m_reelBrowser != nullptr) {
        m_reelBrowser->SetDesktopItems([this] {
            std::vector<CKvString> paths;
            CKvSequenceBrowser* view = m_desktop ? m_desktop->GetPage().GetShownDesktop() : nullptr;
            if (view == nullptr) return paths;
            const CKvSequenceThumbControl& list = view->GetList();
            for (std::size_t i = 0; i < list.GetDisplayedCount(); ++i) {
                const CKvSequenceThumbItem* item = list.GetDisplayedItem(i);
                CKvReel* reel = item != nullptr ? item->GetReel() : nullptr;
                if (reel == nullptr) continue;
                paths.push_back(reel->GetKind() == EMediaKind::Movie ? reel->GetFirstSequence().GetPath()
                                                                     : reel->GetPath());
            }
            return paths;
        });
    }
    KeepPictureBelowTabs();
    m_desktop->CreateScopes(GetDisplayOutput(), m_engine.get());
    m_toolbar->SetPanelShown([this](CKvMainToolbar::EButton which) {
        switch (which) {
            case CKvMainToolbar::ContextUI:
                return m_gradingPanel->IsVisible();
            case CKvMainToolbar::Vectorscope:
                return m_desktop->GetPage().IsScopeVisible(EDesktopScope::Vectorscope);
            case CKvMainToolbar::Waveform:
                return m_desktop->GetPage().IsScopeVisible(EDesktopScope::Waveform);
            case CKvMainToolbar::Histogram:
                return m_desktop->GetPage().IsScopeVisible(EDesktopScope::Histogram);
            default:
                return false;
        }
    });
    CreateSessionChooser();
    m_outputWindow = new CKvDebugOutputWindow(&GetRootContainer(), {0, 0, 450, 200});
    // 550 x 600, centred in the picture area until the user moves it.
    const CKvRect view = GetViewRect(false);
    const CKvPoint corner{std::max(0, (view.Width() - 550) / 2), std::max(0, (view.Height() - 600) / 2)};
    m_errorDialog = new CKvErrorDialog(&GetRootContainer(), {corner.x, corner.y, corner.x + 550, corner.y + 600});
    m_errorDialog->SetPositionSettingsKey("Application.WindowPositions.ErrorWindow");
    m_helpWindow = new CKvTextWindow(&GetRootContainer(), {0, 0, 400, 600});
    if (GetDisplayOutput() != nullptr)
        m_readout = new CKvColourReadout(&GetRootContainer(), {300, 10, 762, 90}, *GetDisplayOutput());
    if (GetDisplayOutput() != nullptr) {
        // Made before the panels whose sliders show on it; it lies over the windows made until here.
        m_hud->BringToFront();
        m_ltcStatus = new CKvLtcStatusOverlay(&GetRootContainer(), {0, 0, 400, 300}, *GetDisplayOutput(),
                                              [this] { return m_engine->GetLtcStatus(); });
        m_ltcStatus->SetVisible(false);
        m_actionSet.GetContext().toggleLtcStatus = [this] { m_ltcStatus->SetVisible(!m_ltcStatus->IsVisible()); };
    }
    CreateTangentDevices();
    m_undoBrowser = new CKvUndoBrowser(&GetRootContainer(), {20, 40, 320, 240});
    m_undoBrowser->SetPositionSettingsKey("Application.WindowPositions.UndoBrowser");
    // As the undo keys: the history moves only between edits, never under a drag that holds one open.
    m_undoBrowser->SetMoveGuard([this] { return m_engine == nullptr || m_engine->GetEditNesting() == 0; });
    m_actionSet.GetContext().toggleUndoHistory = [this] { m_undoBrowser->SetVisible(!m_undoBrowser->IsVisible()); };
    {
        // The desktop's Output tab: the page lays it out below its tab row, and Ctrl+R goes there and back.
        m_renderSettings = std::make_unique<CKvSettingsSection>(GetSettings(), CKvString("RenderNodeDialog"));
        CKvDesktopPage& page = m_desktop->GetPage();
        m_renderDialog = new CKvRenderDialog(
            &page.GetChildren(), {0, 0, CKvRenderDialog::kWidth, CKvRenderDialog::kHeight}, m_renderSettings.get());
        m_renderDialog->SetTimelineEngine(m_engine.get());
        page.SetOutputPage(m_renderDialog);
        m_actionSet.GetContext().toggleRenderDialog = [this] {
            m_desktop->ShowDesktopTab(!m_renderDialog->IsVisible(), 1);
        };
        m_actionSet.GetContext().isRenderDialogShown = [this] { return m_renderDialog->IsVisible(); };
    }
    if (GetDisplayOutput() != nullptr) {
        m_memoryStatus = new CKvMemoryStatusWindow(&GetRootContainer(),
                                                   {std::max(0, view.Width() - CKvMemoryStatusWindow::kWidth - 20), 40},
                                                   *GetDisplayOutput());
        m_splitMarkers = std::make_unique<CKvSplitMarkerOverlay>(*GetDisplayOutput(), GetRootContainer(),
                                                                 [this](const CKvPoint& point, bool start) {
                                                                     if (start) {
                                                                         m_splitDragOrigin = point;
                                                                         return;
                                                                     }
                                                                     DragSplit(point);
                                                                     RequestPictureRedraw();
                                                                 });
        m_actionSet.GetContext().toggleMemoryStatus = [this] {
            m_memoryStatus->SetVisible(!m_memoryStatus->IsVisible());
        };
        m_metadata = new CKvMetadataWindow(&GetRootContainer(), {0, 0, 600, 100}, m_engine.get(), *GetDisplayOutput(),
                                           GetSettings());
        m_actionSet.GetContext().toggleMetadataDisplay = [this] { m_metadata->SetVisible(!m_metadata->IsVisible()); };
    }
    m_actionSet.GetContext().outputWindow = m_outputWindow;
    m_actionSet.GetContext().settings = &GetSettings();
    m_actionSet.GetContext().display = GetDisplayOutput();
    m_actionSet.GetContext().pictureBounds = [this] { return m_viewFitting.GetPictureBounds(); };
    m_actionSet.AttachPlayer(
        m_engine.get(), [this](std::unique_ptr<CKvCommandMessage> message) { PostCommand(std::move(message), 0.0); });
    if (ClaimSessionFiles()) {
        // A run killed while it wrote a session file left its temporary; this run's saves make their own.
        m_sessionFiles.RemoveStrayTemporaries(GetLog());
        m_autosave = std::make_unique<CKvAutosaveThread>(m_document, GetSettings(), m_sessionFiles, GetLog(), [this] {
            if (!CKvEnvironment::Instance().SaveUserSettings())
                CKvEnvironment::Instance().GetLogger().Log("AutoSave", "The user settings could not be saved");
            // A browser writes its folder's order when it leaves the folder: a kill before that would lose a
            // reorder.
            if (m_presetBrowsers) m_presetBrowsers->SaveCustomOrders();
        });
    }
    if (StartRemoteServerFromSettings(GetRemoteServer(), GetSettings(), &GetLog())) {
        GetLog().Log("KvOS", "Remote server on port %d", GetSettings().GetInt("RemotingInterface.Port", 0));
    }
}

void CKvApplication::CreateFramingPanel() {
    // On the View page of the timeline properties (the grading panel's Timeline tab); the toolbar's framing and
    // channel buttons drive it, and its Screen Layout button shows that page.
    CKvTimelinePropertiesPanel& properties = m_gradingPanel->GetTimelineProperties();
    CKvTimelineSetupPage& page = properties.GetSetupPage();
    auto* panel = new CKvFramingPanel(&page.GetChildren(), m_engine.get(), GetDisplayOutput(), GetSettings(),
                                      SKvFramingPresetFiles::FromEnvironment());
    page.SetFramingPanel(panel);
    // The toolbar's stereo views show while the current timeline is stereo.
    page.SetStereoHandler([toolbar = m_toolbar](bool stereo) { toolbar->SetStereoShown(stereo); });
    m_toolbar->SetFramingPanel(panel);
    // The Setup page's loop buttons follow the toolbar's.
    m_toolbar->SetLoopModeListener([&page] { page.UpdatePlaybackState(); });
    m_framingPanel = panel;
    m_actionSet.GetContext().framing = panel;
    // The View page of the Timeline tab, on the panel shown as P shows it (which the settings then remember).
    m_toolbar->SetScreenLayoutHandler([this] {
        if (!m_gradingPanel->IsVisible())
            m_actionSet.GetContext().execute("User_Interface.ShowPanels",
                                             CKvCommandMessage(CKvString("User_Interface.ShowPanels")));
        m_gradingPanel->ShowEditorAt(0);
        m_gradingPanel->GetTimelineProperties().ShowViewPage();
    });
}

void CKvApplication::CreateSceneChangeWindow() {
    // Opened by Scene Change Detect on the Timeline tab's Setup page for the selected clip's reel.
    m_sceneCuts = std::make_unique<CKvSceneCutSplitter>(*m_timelineEditor);
    m_sceneChanges = new CKvSceneChangeWindow(&GetRootContainer(), {0, 0, 1000, 315}, m_engine->GetFrameCache(),
                                              m_sceneCuts.get(), nullptr);
    m_gradingPanel->GetTimelineProperties().GetSetupPage().SetSceneChangeWindow(m_sceneChanges);
    // And by the reel browser's button for the reel of the column under the pointer.
    if (m_reelBrowser != nullptr) m_reelBrowser->SetSceneChangeWindow(m_sceneChanges);
}

/// The room of the picture: above the windows docked along the bottom, the toolbar, the timeline window and the
/// grading panel.
class CKvApplication::CPictureArea final : public IKvPictureArea {
public:
    CPictureArea(const CKvWindow& toolbar, const CKvWindow& timeline, const CKvWindow& grading)
        : m_toolbar(toolbar), m_timeline(timeline), m_grading(grading) {}
    /// The desktop's tab row along the top, which the picture stays below; null: the picture starts at the top.
    void SetTabRow(const CKvWindow* tabs) { m_tabs = tabs; }
    /// The desktop page, whose docked scopes the picture stays between; null: the picture spans the window.
    void SetScopes(const IKvViewerAreaProvider* page) { m_scopes = page; }
    [[nodiscard]] bool IsPictureAreaVisible() const override { return true; }
    [[nodiscard]] CKvRect GetPictureAreaRect() const override {
        std::int32_t bottom = m_toolbar.IsVisible() ? m_toolbar.GetRect().top : m_toolbar.GetRect().bottom;
        if (m_timeline.IsVisible()) bottom = std::min(bottom, m_timeline.GetRect().top);
        if (m_grading.IsVisible()) bottom = std::min(bottom, m_grading.GetRect().top);
        std::int32_t top = 0;
        if (m_tabs != nullptr && m_tabs->IsVisible())
            top = std::min(bottom, m_tabs->GetAbsolutePosition().y + m_tabs->GetRect().Height());
        std::int32_t left = 0, right = m_toolbar.GetRect().right;
        if (m_scopes != nullptr && m_scopes->IsMonitorShown()) {
            const CKvRect between = m_scopes->GetViewerArea();
            left = std::max(left, between.left);
            right = std::max(left, std::min(right, between.right));
        }
        return {left, top, right, bottom};
    }

private:
    const CKvWindow& m_toolbar;
    const CKvWindow& m_timeline;
    const CKvWindow& m_grading;
    const CKvWindow* m_tabs = nullptr;
    const IKvViewerAreaProvider* m_scopes = nullptr;
};

void CKvApplication::KeepPictureBelowTabs() {
    if (!m_pictureArea || !m_desktop) return;
    m_pictureArea->SetTabRow(&m_desktop->GetPage().GetLeftTabs());
    m_pictureArea->SetScopes(&m_desktop->GetPage());
    m_desktop->GetPage().SetContextPanels(m_gradingPanel);
}

static_assert(static_cast<std::int32_t>(EKvClipEdit::Added) == CKvUsageReporter::Addition &&
              static_cast<std::int32_t>(EKvClipEdit::Moved) == CKvUsageReporter::Reorder &&
              static_cast<std::int32_t>(EKvClipEdit::Removed) == CKvUsageReporter::Removal);

void CKvApplication::CreateTimelineEditor() {
    SKvTimelineEditorServices services;
    services.settings = &GetSettings();
    services.display = GetDisplayOutput();
    services.report = [this](const CKvString& message) { ReportError(message); };
    services.post = [this](const CKvString& name) { PostCommand(std::make_unique<CKvCommandMessage>(name), 0.0); };
    services.saveTimeline = [this](std::int32_t index) { SaveTimelineAs(index); };
    services.reportClipEdit = [this](const CKvClip& clip, const CKvTrack& track, const CKvTimeline& timeline,
                                     EKvClipEdit edit) {
        m_usageReporter.ReportTimelineEdit(&clip, track, timeline, static_cast<std::int32_t>(edit));
    };
    // The grading panel answers the timeline editor's selection, so it exists first.
    m_gradingPanel =
        new CKvGradingPanelFrame(&GetRootContainer(), {0, 0, 1, CKvGradingPanelFrame::kMinimumHeight}, m_hud);
    services.host = m_gradingPanel;
    m_timelineEditor = new CKvTimelineEditor(&GetRootContainer(), services);
    // Under the picture, above the transport toolbar that keeps the bottom edge: the timeline window, then the
    // grading panel; the picture has the area above them.
    m_gradingPanel->SetDockSide(EDockSide::Bottom);
    m_timelineEditor->SetDockSide(EDockSide::Bottom);
    m_gradingPanel->SetTimelineEditor(m_timelineEditor);
    // The keyframe buttons of the shown editor sit in the timeline window's toolbar, right of its zoom buttons.
    auto* keyframes = new CKvKeyframeButtons(&m_timelineEditor->GetChildren(), *m_gradingPanel);
    keyframes->SetGeometry({300, 5, 618, 26}, true);
    m_gradingPanel->SetKeyframeButtons(keyframes);
    // It gives the picture its room until the colourist asks for it (P, or adding a layer).
    m_gradingPanel->SetVisible(false);
    m_pictureArea = std::make_unique<CPictureArea>(*m_toolbar, *m_timelineEditor, *m_gradingPanel);
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->SetPictureArea(m_pictureArea.get());
    m_timelineEditor->SetPlaybackEngine(m_engine.get());
    m_gradingPanel->SetPlaybackEngine(m_engine.get());
    m_actionSet.GetContext().timelineEditor = m_timelineEditor;
    m_settingsController.SetTimelineEditor(m_timelineEditor);
    m_actionSet.GetContext().gradingPanel = m_gradingPanel;
    // "Timeline.ShowContextUI" shows or hides the panel wherever it is set, as the panel actions do.
    m_settingsController.SetPanelsHandler([this](bool shown) {
        const char* name = shown ? "User_Interface.ShowPanels" : "User_Interface.HidePanels";
        m_actionSet.GetContext().execute(name, CKvCommandMessage(CKvString(name)));
    });
    m_presetBrowsers = std::make_unique<CKvPresetBrowserWiring>(m_engine.get(), m_timelineEditor, *m_gradingPanel);
    m_presetBrowsers->SetRedraw([this] { RequestPictureRender(); });
    m_presetBrowsers->SetLookExporter([this](CKvGrading& grading, const CKvString& path,
                                             std::unique_ptr<CKvImageBuffer> picture) {
        const CKvRect view = GetViewRect(false);
        const CKvPoint centre =
            GetSettings().GetPoint(CKvString("Application.ModalDialogPosition"), {view.Width() / 2, view.Height() / 2});
        (void)new CKvLookExportDialog(&GetRootContainer(), centre, grading, path, std::move(picture),
                                      CKvEnvironment::Instance().GetUserSettings());
    });
    m_actionSet.GetContext().presetBrowserAction = [this](const CKvString& name) {
        return m_presetBrowsers->RunAction(name);
    };
    m_actionSet.GetContext().savePreset = [this] { m_presetBrowsers->SaveSelectedGrading(); };
    // The Timeline tab's Reels page: Ctrl+Alt+R brings it up with the panel, or takes the panel away while it shows.
    m_reelBrowser = m_gradingPanel->GetReelBrowser();
    m_actionSet.GetContext().toggleReelBrowser = [this] {
        if (!m_gradingPanel->IsVisible() || (m_reelBrowser != nullptr && m_reelBrowser->IsShown()))
            m_gradingPanel->SetVisible(!m_gradingPanel->IsVisible());
        m_gradingPanel->ShowTimelineProperties(m_gradingPanel->IsVisible());
    };
}

void CKvApplication::CreateTangentDevices() {
    SKvTangentOptions options;
    options.settings = &GetSettings();
    options.post = [this](std::unique_ptr<CKvCommandMessage> message) { PostCommand(std::move(message), 0.0); };
    options.stateViewParent = &GetRootContainer();
    m_tangent = std::make_unique<CKvTangentDevices>(std::move(options));
    m_settingsController.SetTangentDevices(m_tangent.get());
    m_tangent->Start(m_gradingPanel);
}

void CKvApplication::RegisterActions() {
    SKvActionContext& context = m_actionSet.GetContext();
    context.settings = &GetSettings();
    context.undo = &CKvUndoManager::Instance();
    context.report = [this](const CKvString& message) { ReportError(message); };
    context.toggleFullScreen = [this] { ToggleFullScreen(); };
    context.isFullScreen = [this] { return IsFullScreen(); };
    context.acceptInput = [this](bool accept) {
        SetInputEnabled(accept);
        RequestRedraw();
    };
    context.post = [this](const CKvString& name) { PostCommand(std::make_unique<CKvCommandMessage>(name), 0.0); };
    context.showHelp = [this] { ShowHelpPage(); };
    context.toggleSdiMouse = [this] { ToggleSdiMouse(); };
    context.focusNext = [this] {
        CKvEventTarget* focus = GetFocus();
        if (focus == nullptr) return false;
        (void)focus->FocusNext(false);
        return true;
    };
    (void)m_actionSet.SetBody(CKvString("Remote.CommandLine"),
                              [this](const CKvCommandMessage& message) { ExecuteRemoteCommandLine(message); });
    if (m_desktop) m_desktop->RegisterActions(m_actionSet);
    (void)m_actionSet.SetBody(CKvString("TangentDevices.ReconnectPanels"), [this](const CKvCommandMessage&) {
        if (m_tangent) m_tangent->Restart();
    });
    (void)m_actionSet.SetBody(CKvString("TangentDevices.ResetStates"), [this](const CKvCommandMessage&) {
        if (m_tangent) m_tangent->ResetStates();
    });
    m_actionSet.RegisterWith(GetRegistry());
    BindDefaultHotkeys(GetHotkeyMap());
    // The help page is written when it is shown (ShowHelpPage), from the hotkeys as they are then: writing it
    // here would only hold up the session's first frame.
}

bool CKvApplication::HandleKey(const CKvKeyEvent& event) {
    // Escape drops what the pointer carries: the release that follows lands nothing.
    if (event.keyCode == EKeyCode::Escape && GetDragPayload() != nullptr) {
        if (event.pressed) CancelDrag();
        return true;
    }
    const EKvShuttleKeyResult shuttle = m_shuttleKeys.Handle(m_actionSet.GetContext(), event.keyCode, event.pressed,
                                                             event.shift, event.control, event.alt);
    if (shuttle == EKvShuttleKeyResult::Handled) return true;
    return KvosApp::HandleKey(event);
}

bool CKvApplication::OnCommand(const CKvCommandMessage& message) {
    m_actionSet.BeforeExecute(message);
    return false;  // the registry runs the action itself
}

bool CKvApplication::SettingsHost::AreToolTipsEnabled() const {
    const CKvCaptionWindow* caption = m_app.GetCaptionWindow();
    return caption != nullptr && caption->IsEnabled();
}

void CKvApplication::SettingsHost::EnableToolTips(bool on) {
    if (CKvCaptionWindow* caption = m_app.GetCaptionWindow()) caption->SetEnabled(on);
}

void CKvApplication::OnPlacementClosing() {
    m_settingsController.SetMainWindowPlacement(nullptr);
}

void CKvApplication::OnQuit() {
    SaveLastSession();
    m_autosave.reset();  // waits for a running save; removes the autosaves unless they hold the only copy
    m_document.SetEngine(nullptr);
    m_actionSet.AttachPlayer(nullptr, {});
    // The toolbar reads the player on every display pass; it goes first.
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->SetPictureArea(nullptr);
    // The control panels' thread stops before the grading panel it follows goes.
    if (m_tangent) {
        m_settingsController.SetTangentDevices(nullptr);
        if (m_gradingPanel != nullptr) m_gradingPanel->RemoveChangeListener(m_tangent.get());
        m_tangent.reset();
    }
    m_settingsController.SetPanelsHandler(nullptr);
    m_actionSet.GetContext().timelineEditor = nullptr;
    m_settingsController.SetTimelineEditor(nullptr);
    m_actionSet.GetContext().gradingPanel = nullptr;
    m_actionSet.GetContext().presetBrowserAction = nullptr;
    m_actionSet.GetContext().savePreset = nullptr;
    m_actionSet.GetContext().toggleReelBrowser = nullptr;
    m_gradingPanel->DeleteReelsPage();  // the reel browser stops its thumbnail worker before the player goes
    m_reelBrowser = nullptr;
    m_presetBrowsers.reset();  // applies looks to the grading panel's clip: goes before it
    m_pictureArea.reset();
    if (m_timelineEditor != nullptr) m_timelineEditor->SetPlaybackEngine(nullptr);
    // The timeline properties let go of the editor before it goes, and the toolbar of the framing panel on them.
    m_gradingPanel->SetTimelineEditor(nullptr);
    m_gradingPanel->GetTimelineProperties().GetSetupPage().SetStereoHandler(nullptr);
    m_toolbar->SetFramingPanel(nullptr);
    m_toolbar->SetPanelShown(nullptr);
    m_toolbar->SetLoopModeListener(nullptr);
    m_framingPanel = nullptr;
    m_actionSet.GetContext().framing = nullptr;
    m_gradingPanel->GetTimelineProperties().GetSetupPage().SetSceneChangeWindow(nullptr);
    delete m_sceneChanges;  // stops a running scan, before the frame cache and the editor it splits go
    m_sceneChanges = nullptr;
    m_sceneCuts.reset();
    delete m_timelineEditor;
    m_timelineEditor = nullptr;
    if (m_desktop) m_desktop->GetPage().SetContextPanels(nullptr);
    // The panel has the height the colourist left it at only once the session started: before that it stands at
    // its least height, which would replace the one kept.
    if (m_sessionStarted) GetSettings().Set(CKvString(kGradingPanelHeightKey), m_gradingPanel->Height());
    delete m_gradingPanel;  // after the timeline editor, which tells it of the selection to the end
    m_gradingPanel = nullptr;
    m_actionSet.GetContext().toggleRenderDialog = nullptr;
    m_actionSet.GetContext().isRenderDialogShown = nullptr;
    if (m_desktop) m_desktop->GetPage().SetOutputPage(nullptr);
    delete m_renderDialog;  // stops its job, before the player it renders from and the page it lies on
    m_renderDialog = nullptr;
    m_renderSettings.reset();
    m_desktop.reset();  // its views stop their scans and thumbnail threads before the cache goes
    delete m_toolbar;
    m_toolbar = nullptr;
    m_actionSet.GetContext().outputWindow = nullptr;
    delete m_outputWindow;
    m_outputWindow = nullptr;
    delete m_errorDialog;
    m_errorDialog = nullptr;
    delete m_helpWindow;
    m_helpWindow = nullptr;
    m_settingsController.SetHud(nullptr);
    delete m_hud;
    m_hud = nullptr;
    m_actionSet.GetContext().toggleLtcStatus = nullptr;
    delete m_ltcStatus;
    m_ltcStatus = nullptr;
    delete m_readout;
    m_readout = nullptr;
    m_actionSet.GetContext().toggleUndoHistory = nullptr;
    m_actionSet.GetContext().toggleMemoryStatus = nullptr;
    delete m_undoBrowser;
    m_undoBrowser = nullptr;
    delete m_memoryStatus;  // before the display it listens to
    m_memoryStatus = nullptr;
    m_actionSet.GetContext().toggleMetadataDisplay = nullptr;
    delete m_metadata;  // before the display it listens to
    m_metadata = nullptr;
    m_splitMarkers.reset();
    m_toolbarPlayer.reset();
    m_status.reset();
    m_actionSet.GetContext().saveSessionAs = nullptr;
    m_actionSet.GetContext().openSession = nullptr;
    m_sessionChooser.reset();
    SetFileDialogFactory(nullptr);
    m_settingsController.SetPlaybackEngine(nullptr);
    m_settingsController.SetDisplayOutput(nullptr);
    m_engine.reset();
    KvSetPlayheadFactory(nullptr);
    KvSetShotSoundOpener(nullptr);
    KvSetSoundFileOpener(nullptr);
}

bool CKvApplication::ShowsComposition() {
    if (!m_engine) return false;
    if (!GetSettings().GetBool("Application.ShowLogoWhenEmpty", true)) return true;
    const CKvComposition* composition = m_engine->GetComposition();
    if (composition == nullptr || composition->GetTimelineCount() == 0) return false;
    if (composition->GetTimelineCount() > 1) return true;
    const CKvTimeline* timeline = composition->GetTimeline(0);
    return timeline != nullptr && timeline->GetTrackCount() > 0;
}

std::uint64_t CKvApplication::TimeToNextFrame() {
    return m_engine ? m_engine->GetTimeToNextFrame() : 0;
}

bool CKvApplication::PlaybackStep(bool& pictureNew, bool& uiAllowed) {
    const bool playing = m_engine->IsPlaying();
    uiAllowed = !playing || m_engine->GetPlaybackRate() < 12.0;
    if (m_autosave) m_autosave->Check(false);
    CKvOpenGLBlitter* display = GetDisplayOutput();
    if (display != nullptr) {
        display->SetWipePosition(m_splitX, m_splitY);
        if (m_viewFitting.Apply(*m_engine, *display)) pictureNew = true;
    }
    // The engine moves on only once the frame it advanced to has been drawn: a frame still loading is asked for
    // again rather than passed over, so that late playback slows down instead of showing nothing.
    std::vector<IKvCompositionSource*> sources;
    bool late = false;
    const bool drawn = m_engine->PlaybackStep(sources, &late);
    if (late) m_status->SetFramesReady(false);  // the status bar's disk lamp lights up and fades by itself
    if (!drawn) return playing;
    m_status->SetFramesReady(true);
    if (display != nullptr) {
        display->SetViewSources(sources);
        // A composition's first picture is fitted before it is drawn, rather than drawn at full size first and
        // fitted on the next tick.
        if (!m_viewFitting.HasFitted(m_engine->GetComposition())) {
            display->UpdateLayout();
            (void)m_viewFitting.Apply(*m_engine, *display);
        }
    }
    pictureNew = true;
    return playing;
}

void CKvApplication::ReportError(const CKvError& report) {
    LogReport(report.ToText());
    if (m_errorDialog != nullptr) m_errorDialog->ShowError(report);
}

void CKvApplication::ReportError(const CKvString& message) {
    LogReport(message);
    if (m_errorDialog != nullptr) m_errorDialog->ShowError(CKvError(message));
}

void CKvApplication::ShowHelpPage() {
    if (m_helpWindow == nullptr) return;
    m_helpWindow->SetText(GetRegistry().HelpPageBody(GetHotkeyMap()));  // a report may have taken the window
    m_helpWindow->SetVisible(true);
    m_helpWindow->BringToFront();
}

void CKvApplication::ShowCompositingReport(const CKvString& markup) {
    LogReport(markup);
    if (m_helpWindow == nullptr) return;
    m_helpWindow->SetText(markup);
    m_helpWindow->SetVisible(true);
    m_helpWindow->BringToFront();
}

void CKvApplication::LogReport(const CKvString& text) {
    GetLog().Log(kApplicationLog, "%s", text.GetText());
    std::fprintf(stderr, "Tintara: %s\n", text.GetText());
}

void CKvApplication::BeforeDrawComposition() {
    // The readout reads the pixels under the pointer in this pass and renders itself after it.
    if (m_readout != nullptr && m_readout->IsVisible()) {
        m_readout->SetValues(GetPointerPosition());
        if (CKvOpenGLBlitter* display = GetDisplayOutput()) display->MarkPictureDirty();
    }
    // The status bar reads the player at every pass; its lamps fade from one pass to the next.
    if (m_toolbar != nullptr && m_toolbar->GetStatusBar() != nullptr) m_toolbar->GetStatusBar()->Refresh();
}

void CKvApplication::AfterDrawComposition() {
    CKvOpenGLBlitter* display = GetDisplayOutput();
    if (display == nullptr || !m_engine) return;
    // The player follows a zoom that the display settled on by itself.
    const double zoom = m_engine->GetViewZoom();
    if (zoom > 0 && display->GetZoomX() > 0 && std::abs(display->GetZoomX() / zoom - 1.0) > 1e-9)
        m_engine->SetViewZoom(display->GetZoomX(), m_engine->GetViewPan());
    IKvCompositingEngine* compositing = display->GetCompositingEngine();
    if (compositing != nullptr && compositing->IsErrorReportEnabled() && compositing->HasErrorReport()) {
        // A new engine, or one that read its files again, has a report waiting that is empty.
        const CKvString report = compositing->TakeErrorReport();
        if (!report.IsEmpty()) ShowCompositingReport(report);
    }
}

void CKvApplication::RequestPictureRender() {
    if (m_engine) m_engine->RefreshPicture();
    KvosApp::RequestPictureRender();
}
