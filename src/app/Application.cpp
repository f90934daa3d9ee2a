#include "app/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/DefaultHotkeys.h"
#include "app/framing/FramingPanel.h"
#include "app/toolbar/MainToolbar.h"
#include "compositing/CompositingEngine.h"
#include "composition/Composition.h"
#include "composition/ScreenLayout.h"
#include "core/CommandLine.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "core/undo/UndoManager.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/MediaPathInfo.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "playback/SoundOutput.h"
#include "playback/display/ColourReadout.h"
#include "playback/display/Hud.h"
#include "playback/display/LtcStatusOverlay.h"
#include "playback/display/OpenGLBlitter.h"
#include "sound/SoundFiles.h"
#include "timeline/Timeline.h"
#include "ui/core/Event.h"
#include "ui/markup/ErrorDialog.h"
#include "ui/markup/TextWindow.h"
#include "ui/widgets/CaptionWindow.h"
#include "ui/widgets/DebugOutputWindow.h"

namespace {

/// The log category of the application object: its start, the sessions it opens and what reaches it from outside.
constexpr const char* kApplicationLog = "ZEZadedi";

bool ReadFile(const CKvString& path, CKvString& text) {
    std::string bytes;
    if (!platform::ReadWholeFile(path.Str(), bytes)) return false;
    text = CKvString(bytes.c_str(), int(bytes.size()));
    return true;
}

}  // namespace

CKvApplication::CKvApplication()
    : m_usageReporter(m_usageProgram, GetLog()),
      m_settingsController(CKvEnvironment::Instance().GetUserSettings()),
      m_sessionFiles(CKvEnvironment::Instance().GetSettingsFolder()),
      m_commandLineHandler(GetSettings()) {
    GetLog().Log(kApplicationLog, "Initializing ZE Zadedi Application Object...");
    GetLog().Log(kApplicationLog, "%s", CKvEnvironment::Instance().GetProductName().GetText());
    m_settingsController.SetHost(&m_settingsHost);
    m_settingsController.SetOptInDialog([this] { (void)m_usageProgram.DisplayOptInOutDialog(nullptr); });
}

CKvApplication::~CKvApplication() {
    m_settingsController.SetPlaybackEngine(nullptr);
    m_settingsController.SetDisplayOutput(nullptr);
}

SKvCommandLineBuild CKvApplication::BuildCommandLineComposition() {
    SKvCommandLineBuild build;
    std::unique_ptr<CKvError> error;
    const bool stereo = GetSettings().GetBool("Timeline.DefaultStereo", false);
    build.described = m_commandLineHandler.BuildCompositionFromArguments(build.text, error, stereo);
    if (error) build.error = error->GetMessage();
    build.name = CommandLineArguments().JoinArguments();
    build.rateGiven = build.described && m_commandLineHandler.IsFrameRateFixed();
    build.rate = m_commandLineHandler.GetFrameRate();
    build.inPoint = m_commandLineHandler.GetInPoint();
    build.outPoint = m_commandLineHandler.GetOutPoint();
    build.autoPlay = m_commandLineHandler.GetAutoPlay();
    if (build.described) build.framing = m_commandLineHandler.DetachFraming();
    return build;
}

void CKvApplication::RunStartupWork() {
    m_startupBuild = BuildCommandLineComposition();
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
    m_toolbar = new CKvMainToolbar(&GetRootContainer(), *m_toolbarPlayer, GetDisplayOutput(), {}, m_status.get());
    m_toolbar->SetDockSide(EDockSide::Bottom);
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->SetPictureArea(m_toolbar);
    CreateFramingPanel();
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
        m_hud = new CKvHud(&GetRootContainer(), *GetDisplayOutput());
        m_hud->SetVisible(GetSettings().GetUInt("HUD.Display.Mode", 0) == 2);
        m_settingsController.SetHud(m_hud);
        m_ltcStatus = new CKvLtcStatusOverlay(&GetRootContainer(), {0, 0, 400, 300}, *GetDisplayOutput(),
                                              [this] { return m_engine->GetLtcStatus(); });
        m_ltcStatus->SetVisible(false);
        m_actionSet.GetContext().toggleLtcStatus = [this] { m_ltcStatus->SetVisible(!m_ltcStatus->IsVisible()); };
    }
    m_actionSet.GetContext().outputWindow = m_outputWindow;
    m_actionSet.GetContext().settings = &GetSettings();
    m_actionSet.GetContext().display = GetDisplayOutput();
    m_actionSet.GetContext().pictureBounds = [this] { return m_viewFitting.GetPictureBounds(); };
    m_actionSet.AttachPlayer(
        m_engine.get(), [this](std::unique_ptr<CKvCommandMessage> message) { PostCommand(std::move(message), 0.0); });
    m_autosave = std::make_unique<CKvAutosaveThread>(m_document, GetSettings(), m_sessionFiles, GetLog(), [] {
        if (!CKvEnvironment::Instance().SaveUserSettings())
            CKvEnvironment::Instance().GetLogger().Log("AutoSave", "The user settings could not be saved");
    });
    if (StartRemoteServerFromSettings(GetRemoteServer(), GetSettings(), &GetLog())) {
        GetLog().Log("KvOS", "Remote server on port %d", GetSettings().GetInt("RemotingInterface.Port", 0));
    }
}

void CKvApplication::CreateFramingPanel() {
    // Held in a small floating window of its own until the timeline properties give it a page; the toolbar's
    // framing and channel buttons drive it, and its Screen Layout button shows it.
    constexpr CKvRect kPlace{20, 20, 20 + CKvFramingPanel::kWidth, 20 + CKvFramingPanel::kHeight};
    m_framingHolder = new CKvWindow(&GetRootContainer(), kPlace, {.visible = false}, CKvString("Framing"));
    m_framingHolder->SetMovable(true);
    auto* panel = new CKvFramingPanel(&m_framingHolder->GetChildren(), m_engine.get(), GetDisplayOutput(),
                                      GetSettings(), SKvFramingPresetFiles::FromEnvironment());
    panel->SetGeometry({0, 0, kPlace.Width(), kPlace.Height()}, true);
    m_toolbar->SetFramingPanel(panel);
    m_framingPanel = panel;
    m_toolbar->SetScreenLayoutHandler([holder = m_framingHolder] { holder->SetVisible(!holder->IsVisible()); });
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
    m_actionSet.RegisterWith(GetRegistry());
    BindDefaultHotkeys(GetHotkeyMap());
    if (m_helpWindow != nullptr) m_helpWindow->SetText(GetRegistry().HelpPageBody(GetHotkeyMap()));
}

bool CKvApplication::HandleKey(const CKvKeyEvent& event) {
    const EKvShuttleKeyResult shuttle = m_shuttleKeys.Handle(m_actionSet.GetContext(), event.keyCode, event.pressed,
                                                             event.shift, event.control, event.alt);
    if (shuttle == EKvShuttleKeyResult::Handled) return true;
    return KvosApp::HandleKey(event);
}

bool CKvApplication::OnCommand(const CKvCommandMessage& message) {
    m_actionSet.BeforeExecute(message);
    return false;  // the registry runs the action itself
}

void CKvApplication::OnStartupWorkDone() {
    StartSession();
}

void CKvApplication::StartSession() {
    const char* description = "Program started";
    if (m_startupBuild.described) {
        // An autosave of a run that crashed is not what this start opens; keep it from being overwritten.
        if (m_sessionFiles.HasAutosave()) m_sessionFiles.MoveAsideAutosaves(GetLog());
        description = "Command-line startup";
        ApplyCommandLineBuild(m_startupBuild);
    } else {
        if (!m_startupBuild.error.IsEmpty()) ReportError(m_startupBuild.error);
        if (RestoreAutosave()) {
            description = "Autosave loaded";
        } else if (GetSettings().GetOrInitBool("DI.SaveSessionOnExit", true)) {
            description = "Previous session loaded";
            (void)OpenLastSession();
        }
    }
    m_startupBuild = SKvCommandLineBuild();
    GetLog().Log(kApplicationLog, "Session: %s", description);
    // The history starts with how the session began, so its first row says what undoing everything returns to.
    if (GetSettings().GetOrInitBool("Timeline.EnableUndo", true))
        CKvUndoManager::Instance().Enable(CKvString(description));
}

void CKvApplication::ApplyCommandLineBuild(const SKvCommandLineBuild& build) {
    if (!build.error.IsEmpty()) ReportError(build.error);
    if (!build.described) return;
    if (!LoadDocument(build.text, build.name)) return;
    GetLog().Log(kApplicationLog, "Opened %s from the command line", build.name.GetText());
    // The frame rate reaches the player through its setting here, on the main thread.
    if (build.rateGiven) GetSettings().Set(CKvString("Playback.BaseFps"), build.rate);
    // The command line's range, then its playback option.
    CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
    if (composition != nullptr) {
        constexpr std::int32_t unset = CKvCommandLineComposition::kUnset;
        if (build.inPoint != unset && build.outPoint != unset) {
            composition->SetInOutPoints(build.inPoint, build.outPoint);
        } else if (build.inPoint != unset) {
            composition->SetInPoint(build.inPoint);
        } else if (build.outPoint != unset) {
            composition->SetOutPoint(build.outPoint);
        }
    }
    // The framing panel lists the command line's crop and pixel aspect beside its presets, and chooses them.
    if (build.framing && m_framingPanel != nullptr) m_framingPanel->SetCommandLineFraming(*build.framing);
    if (build.autoPlay) PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Playback.Forward")), 0.0);
}

bool CKvApplication::RestoreAutosave() {
    CKvString text;
    CKvString path;
    if (!m_sessionFiles.ReadRestorableAutosave(text, path)) return false;
    // A file that does not read is reported and still counts as restored: the last session is older work.
    if (LoadDocument(text, path)) GetLog().Log("AutoSave", "Restored the autosave %s", path.GetText());
    return true;
}

bool CKvApplication::OpenLastSession() {
    const CKvString path = m_sessionFiles.LastSession();
    CKvString text;
    if (!ReadFile(path, text)) return false;  // a first run has none
    if (!LoadDocument(text, path)) return false;
    GetLog().Log(kApplicationLog, "Opened the last session %s", path.GetText());
    return true;
}

bool CKvApplication::LoadDocument(const CKvString& text, const CKvString& name) {
    std::unique_ptr<CKvError> report;
    const bool loaded = m_document.Load(text, name, report);
    if (report) ReportError(*report);
    if (!loaded && !report) ReportError("Nothing could be read from " + name);
    return loaded;
}

void CKvApplication::OnIdleTimer() {
    if (m_autosave) m_autosave->Check(true);
}

void CKvApplication::SaveLastSession() {
    if (!GetSettings().GetOrInitBool("DI.SaveSessionOnExit", true)) return;
    const CKvString text = m_document.CopyText();
    if (text.IsEmpty()) return;
    CKvString error;
    if (m_sessionFiles.SaveLastSession(text, error)) return;
    ReportError("The last session could not be saved, the autosave keeps the work: " + error);
    if (m_autosave) m_autosave->KeepAutosavesAtExit();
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
    m_toolbar->SetFramingPanel(nullptr);
    m_framingPanel = nullptr;
    delete m_framingHolder;  // and the panel in it, which takes its overlay and burn-in off the display
    m_framingHolder = nullptr;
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
    m_toolbarPlayer.reset();
    m_status.reset();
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
    if (display != nullptr) display->SetViewSources(sources);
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

void CKvApplication::ExecuteRemoteCommandLine(const CKvCommandMessage& message) {
    const CKvString line = message.GetParameter();
    if (line.IsEmpty()) return;
    GetLog().Log(kApplicationLog, "Command line received: %s", line.GetText());
    CommandLineArguments().SplitCommandLine(line);
    const SKvCommandLineBuild build = BuildCommandLineComposition();
    if (!build.described) {
        ApplyCommandLineBuild(build);
        return;
    }
    // The steps of the replaced composition would put it back over the new one: the history starts afresh, and
    // only when it was on, so that a remote program does not switch on what the user switched off.
    CKvUndoManager& undo = CKvUndoManager::Instance();
    const bool recording = undo.IsEnabled();
    undo.Disable();
    ApplyCommandLineBuild(build);
    if (recording) undo.Enable(CKvString("Remote command line"));
}

bool CKvApplication::Tick() {
    const bool busy = KvosApp::Tick();
    if (!m_engine) return busy;
    const CKvPoint pointer = GetPointer();
    if (m_viewDrag) {
        // Picture y grows upwards.
        std::int32_t panX = 0, panY = 0;
        UnpackViewPan(m_engine->GetViewPan(), panX, panY);
        panX += pointer.x - m_viewDragOrigin.x;
        panY += m_viewDragOrigin.y - pointer.y;
        m_engine->SetViewZoom(m_engine->GetViewZoom(), PackViewPan(panX, panY));
        m_viewDragOrigin = pointer;
        RequestPictureRedraw();
    }
    if (CKvScrubJogController* scrub = m_actionSet.GetScrubJogController()) scrub->Advance(pointer);
    return busy;
}

void CKvApplication::BeforeDrawComposition() {
    // The readout reads the pixels under the pointer in this pass and renders itself after it.
    if (m_readout != nullptr && m_readout->IsVisible()) {
        m_readout->SetValues(GetPointerPosition());
        if (CKvOpenGLBlitter* display = GetDisplayOutput()) display->MarkPictureDirty();
    }
    // The status bar reads the player at every pass; its lamps fade from one pass to the next.
    if (m_toolbar != nullptr && m_toolbar->GetStatusBar() != nullptr) m_toolbar->GetStatusBar()->Invalidate();
}

void CKvApplication::AfterDrawComposition() {
    CKvOpenGLBlitter* display = GetDisplayOutput();
    if (display == nullptr || !m_engine) return;
    // The player follows a zoom that the display settled on by itself.
    const double zoom = m_engine->GetViewZoom();
    if (zoom > 0 && display->GetZoomX() > 0 && std::abs(display->GetZoomX() / zoom - 1.0) > 1e-9)
        m_engine->SetViewZoom(display->GetZoomX(), m_engine->GetViewPan());
    IKvCompositingEngine* compositing = display->GetCompositingEngine();
    if (compositing != nullptr && compositing->IsErrorReportEnabled() && compositing->HasErrorReport())
        ShowCompositingReport(compositing->TakeErrorReport());
}

void CKvApplication::ZoomIn(bool) {
    m_actionSet.GetContext().execute("Zoom_and_Pan.ZoomPlus", CKvCommandMessage(CKvString("Zoom_and_Pan.ZoomPlus")));
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->ResetZoom();
    RequestPictureRedraw();
}

void CKvApplication::ZoomOut(bool) {
    m_actionSet.GetContext().execute("Zoom_and_Pan.ZoomMinus", CKvCommandMessage(CKvString("Zoom_and_Pan.ZoomMinus")));
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->ResetZoom();
    RequestPictureRedraw();
}

void CKvApplication::DragSplit(const CKvPoint& point) {
    const CKvOpenGLBlitter* display = GetDisplayOutput();
    if (display == nullptr) return;
    const CKvRect area = display->GetPictureRect();
    const CKvScreenLayout* layout = display->GetScreenLayout();
    const bool alongHeight = layout != nullptr && layout->IsVertical();
    if (alongHeight && area.Height() > 0) {
        m_splitY = std::clamp(m_splitY + double(m_splitDragOrigin.y - point.y) / area.Height(), 0.0, 1.0);
    } else if (!alongHeight && area.Width() > 0) {
        m_splitX = std::clamp(m_splitX + double(m_splitDragOrigin.x - point.x) / area.Width(), 0.0, 1.0);
    }
    m_splitDragOrigin = point;
}

bool CKvApplication::HandleMouse(const CKvMouseEvent& event) {
    if (!IsGuiOn() || !m_engine || (event.target != nullptr && event.target != GetOwnTarget())) return false;
    const CKvOpenGLBlitter* display = GetDisplayOutput();
    const CKvPoint point{event.x, event.y};
    const CKvRect picture = display != nullptr ? display->GetPictureRect() : CKvRect{};
    const bool onPicture = (GetSecondaryWidget() == nullptr || event.onSecondaryDisplay) && point.x >= picture.left &&
                           point.x < picture.right && point.y >= picture.top && point.y < picture.bottom;
    CKvScrubJogController* scrub = m_actionSet.GetScrubJogController();
    // Off the picture only the wheel, the right button and the moves of a scrub are the viewer's.
    if (!onPicture && !event.Is(EMouseKind::Wheel) && !event.Is(EMouseKind::RightPress) &&
        !event.Is(EMouseKind::RightRelease) && !(event.Is(EMouseKind::Move) && scrub && scrub->IsActive()))
        return false;
    const auto post = [this](const char* name) {
        PostCommand(std::make_unique<CKvCommandMessage>(CKvString(name)), 0.0);
    };
    // With the picture on an SDI monitor the pointer is over none of it, unless relative mouse mode draws it there.
    const bool relative = IsRelativeMouseMode();
    const bool viewer = relative || display == nullptr || !display->IsSdiRunning();
    switch (event.kind) {
        case EMouseKind::Move:
            if (viewer && m_readout != nullptr && m_readout->IsVisible()) RequestRedraw();
            // The drawn pointer follows into the picture, which does not change by itself while stopped.
            if (viewer && relative && m_engine->GetState() == EPlaybackState::Stopped) RequestPictureRedraw();
            if (!event.control) {
                m_splitDrag = false;
            } else if (m_splitDrag) {
                DragSplit(point);
                RequestPictureRedraw();
            } else {
                m_splitDrag = true;
                m_splitDragOrigin = point;
            }
            return true;
        case EMouseKind::LeftPress:
        case EMouseKind::RightPress:
            if (event.Is(EMouseKind::LeftPress) && !viewer) return true;
            if (event.Is(EMouseKind::LeftPress)) {
                if (m_readout != nullptr) m_readout->SetVisible(true);
                SetFocus(nullptr);  // a click on the picture takes the keys from an edit box
            }
            // Relative mouse mode holds the capture already: a press only locks it.
            SetCapture(GetOwnTarget(), relative && event.Is(EMouseKind::LeftPress));
            return true;
        case EMouseKind::MiddlePress:
            if (viewer) {
                m_viewDrag = true;
                m_viewDragOrigin = point;
            }
            SetCapture(GetOwnTarget(), false);
            return true;
        case EMouseKind::LeftRelease:
        case EMouseKind::MiddleRelease:
        case EMouseKind::RightRelease:
            if (event.Is(EMouseKind::MiddleRelease)) m_viewDrag = false;
            if (event.Is(EMouseKind::LeftRelease) && viewer && m_readout != nullptr) m_readout->SetVisible(false);
            if (event.Is(EMouseKind::RightRelease) && scrub != nullptr) scrub->End();
            if (relative) {
                SetCapture(GetOwnTarget(), false);  // the mode keeps the capture, unlocked
            } else {
                ReleaseCapture(GetOwnTarget());
            }
            return true;
        case EMouseKind::Wheel: {
            if (event.control) {
                if (!viewer) return true;
                if (event.wheelDelta > 0)
                    ZoomIn(event.shift);
                else
                    ZoomOut(event.shift);
                return true;
            }
            if (!event.shift) {
                post(event.wheelDelta > 0 ? "Playback.SingleForward" : "Playback.SingleBack");
                return true;
            }
            // Shift: a shuttle in tenths of the base rate.
            const double base = m_engine->GetBaseFrameRate();
            const EPlaybackState state = m_engine->GetState();
            double speed = state == EPlaybackState::Stopped ? 0.0 : m_engine->GetPlaybackRate() / base;
            if (state == EPlaybackState::PlayingBackward) speed = -speed;
            speed += event.wheelDelta > 0 ? 0.1 : -0.1;
            const bool pause = std::abs(speed) < 0.1;
            post(pause ? "Playback.Pause" : speed < 0 ? "Playback.Backward" : "Playback.Forward");
            const double rate = pause ? base : base * std::abs(speed);
            PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Playback.SetFps"), rate), 0.0);
            return false;
        }
        default:
            return false;
    }
}

void CKvApplication::OpenDroppedFiles(const std::vector<CKvString>& paths) {
    // Without the timeline window every dropped sequence, movie or composition becomes a timeline of its own,
    // built in the background as Timeline.AddToSetup builds it.
    std::vector<CKvString> folders, files;
    for (const CKvString& path : paths) {
        if (FolderExists(path)) {
            folders.push_back(path);
        } else if (FileExists(path, true)) {
            files.push_back(path);
        } else {
            return;  // a path that names nothing: the drop does nothing
        }
    }
    if (folders.size() > 1 || (!folders.empty() && !files.empty())) return;
    if (folders.size() == 1) {
        CKvFileFinder finder(folders[0] + "/*", false);
        while (finder.Next())
            if (!finder.IsDotEntry() && !finder.IsFolder()) files.push_back(finder.GetPath());
    }
    std::vector<CKvString> sequences;  // one file of each, so that a sequence is built once
    for (const CKvString& file : files) {
        const CKvMediaPathInfo info(file);
        const bool pictures = IsVideoMediaKind(info.GetKind());
        const bool composition = info.GetKind() == EMediaKind::Composition || info.GetKind() == EMediaKind::Edl;
        if (!pictures && !composition) continue;
        const bool known = std::any_of(sequences.begin(), sequences.end(), [&](const CKvString& other) {
            return info.HasFrameNumber() &&
                   IsSameFilePath(CKvMediaPathInfo(other).GetSequencePath(), info.GetSequencePath());
        });
        if (!known) sequences.push_back(file);
    }
    for (const CKvString& file : sequences) {
        GetLog().Log(kApplicationLog, "Dropped: %s", file.GetText());
        m_actionSet.GetContext().execute("Timeline.AddToSetup",
                                         CKvCommandMessage(CKvString("Timeline.AddToSetup"), file));
    }
}
