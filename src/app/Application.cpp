#include "app/Application.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "app/DefaultHotkeys.h"
#include "app/toolbar/MainToolbar.h"
#include "composition/Composition.h"
#include "core/CommandLine.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "core/undo/UndoManager.h"
#include "media/cache/IFrameCache.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "playback/SoundOutput.h"
#include "playback/display/OpenGLBlitter.h"
#include "sound/SoundFiles.h"
#include "timeline/Timeline.h"
#include "ui/core/Event.h"
#include "ui/widgets/DebugOutputWindow.h"

namespace {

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
    GetLog().Log("ZEZadedi", "Initializing ZE Zadedi Application Object...");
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
    return build;
}

void CKvApplication::RunStartupWork() {
    m_startupBuild = BuildCommandLineComposition();
}

void CKvApplication::CreateSubsystems() {
    KvSetPlayheadFactory(&m_playheadFactory);
    KvSetShotSoundOpener(&KvSoundFileOpener());
    SKvPlaybackServices services;
    services.display = GetDisplayOutput();
    services.settings = &GetSettings();
    // Without a usable device the sound output says so in the log and the picture plays in silence.
    auto sound = std::make_unique<CKvSoundOutput>(GetSettings(), GetLog());
    CKvSoundOutput* output = sound.get();  // the engine owns it and outlives every generator it makes
    services.sound = std::move(sound);
    services.makeLtcOutput = [output] { return output->CreateLtcOutput(); };
    services.showReport = [this](const CKvError& report) { ReportError(report.ToText()); };
    m_engine = std::make_unique<CKvPlaybackEngine>(std::move(services));
    m_settingsController.SetDisplayOutput(GetDisplayOutput());
    m_settingsController.SetPlaybackEngine(m_engine.get());
    (void)m_usageReporter.Initialize();
    m_document.SetEngine(m_engine.get());
    m_toolbarPlayer = KvMakeToolbarPlayer(*m_engine);
    m_toolbar = new CKvMainToolbar(&GetRootContainer(), *m_toolbarPlayer, GetDisplayOutput());
    m_toolbar->SetDockSide(EDockSide::Bottom);
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->SetPictureArea(m_toolbar);
    m_outputWindow = new CKvDebugOutputWindow(&GetRootContainer(), {60, 60, 460, 360});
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

void CKvApplication::RegisterActions() {
    SKvActionContext& context = m_actionSet.GetContext();
    context.settings = &GetSettings();
    context.undo = &CKvUndoManager::Instance();
    context.report = [this](const CKvString& message) { ReportError(message); };
    context.toggleFullScreen = [this] { ToggleFullScreen(); };
    context.isFullScreen = [this] { return IsFullScreen(); };
    context.post = [this](const CKvString& name) { PostCommand(std::make_unique<CKvCommandMessage>(name), 0.0); };
    (void)m_actionSet.SetBody(CKvString("Remote.CommandLine"),
                              [this](const CKvCommandMessage& message) { ExecuteRemoteCommandLine(message); });
    m_actionSet.RegisterWith(GetRegistry());
    BindDefaultHotkeys(GetHotkeyMap());
}

bool CKvApplication::HandleKey(const CKvKeyEvent& event) {
    const EKvShuttleKeyResult shuttle = m_shuttleKeys.Handle(m_actionSet.GetContext(), event.keyCode, event.pressed,
                                                             event.shift, event.control, event.alt);
    if (shuttle == EKvShuttleKeyResult::Handled) return true;
    return KvosApp::HandleKey(event);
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
    GetLog().Log("ZEZadedi", "Session: %s", description);
}

void CKvApplication::ApplyCommandLineBuild(const SKvCommandLineBuild& build) {
    if (!build.error.IsEmpty()) ReportError(build.error);
    if (!build.described) return;
    if (!LoadDocument(build.text, build.name)) return;
    GetLog().Log("ZEZadedi", "Opened %s from the command line", build.name.GetText());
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
    GetLog().Log("ZEZadedi", "Opened the last session %s", path.GetText());
    return true;
}

bool CKvApplication::LoadDocument(const CKvString& text, const CKvString& name) {
    std::unique_ptr<CKvError> report;
    const bool loaded = m_document.Load(text, name, report);
    if (report) ReportError(report->ToText());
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

void CKvApplication::OnQuit() {
    SaveLastSession();
    m_autosave.reset();  // waits for a running save; removes the autosaves unless they hold the only copy
    m_document.SetEngine(nullptr);
    m_actionSet.AttachPlayer(nullptr, {});
    // The toolbar reads the player on every display pass; it goes first.
    if (GetDisplayOutput() != nullptr) GetDisplayOutput()->SetPictureArea(nullptr);
    delete m_toolbar;
    m_toolbar = nullptr;
    m_actionSet.GetContext().outputWindow = nullptr;
    delete m_outputWindow;
    m_outputWindow = nullptr;
    m_toolbarPlayer.reset();
    m_settingsController.SetPlaybackEngine(nullptr);
    m_settingsController.SetDisplayOutput(nullptr);
    m_engine.reset();
    KvSetPlayheadFactory(nullptr);
    KvSetShotSoundOpener(nullptr);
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

bool CKvApplication::PlaybackStep(bool& pictureNew, bool& uiAllowed) {
    constexpr int kRetries = 5;  // of 1 ms each, for frames that are nearly loaded
    const bool playing = m_engine->IsPlaying();
    uiAllowed = !playing || m_engine->GetPlaybackRate() < 12.0;
    if (m_autosave) m_autosave->Check(false);
    CKvOpenGLBlitter* display = GetDisplayOutput();
    if (display != nullptr && m_viewFitting.Apply(*m_engine, *display)) pictureNew = true;
    if (!m_engine->Advance()) return playing;
    double ready = 0;
    bool complete = m_engine->RequestFrames(ready);
    for (int retry = 0; !complete && retry < kRetries; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        complete = m_engine->RequestFrames(ready);
    }
    if (!complete) return playing;
    std::vector<IKvCompositionSource*> sources;
    m_engine->CollectSources(sources);
    if (display != nullptr) display->SetViewSources(sources);
    m_engine->ClearDirty();
    pictureNew = true;
    return playing;
}

void CKvApplication::ReportError(const CKvString& message) {
    GetLog().Log("ZEZadedi", "%s", message.GetText());
    std::fprintf(stderr, "Tintara: %s\n", message.GetText());
}

void CKvApplication::ExecuteRemoteCommandLine(const CKvCommandMessage& message) {
    const CKvString line = message.GetParameter();
    if (line.IsEmpty()) return;
    GetLog().Log("ZEZadedi", "Command line received: %s", line.GetText());
    CommandLineArguments().SplitCommandLine(line);
    ApplyCommandLineBuild(BuildCommandLineComposition());
}
