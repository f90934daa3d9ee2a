#include "app/Application.h"

#include <algorithm>
#include <cerrno>

#include "app/DesktopWiring.h"
#include "app/SessionFileChooser.h"
#include "app/framing/FramingPanel.h"
#include "composition/Composition.h"
#include "core/CommandLine.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/undo/UndoManager.h"
#include "media/reels/MediaPathInfo.h"
#include "panels/browsers/desktop/DesktopPage.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/browsers/dialogs/FileDialog.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/timeline/TimelineEditor.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Track.h"

// The session: what a start opens (the command line, an autosave, the last session), what the file dialog,
// a remote command line and a drop open later, and the last session saved at quit.

namespace {

bool ReadFile(const CKvString& path, CKvString& text) {
    std::string bytes;
    if (!platform::ReadWholeFile(path.Str(), bytes)) return false;
    text = CKvString(bytes.c_str(), int(bytes.size()));
    return true;
}

bool IsEdlFile(const CKvString& path) {
    return path.EndsWith(CKvString(".edl"), false);
}

/// Conforms the edit list's text into a composition of its own and gives that composition's text in its place,
/// so that a list opens as a session does. False with the reason when the list does not read.
bool ConformEdl(const CKvString& path, CKvString& text, CKvString& error) {
    CKvString title;
    SplitPath(path, nullptr, nullptr, &title, nullptr);
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    std::unique_ptr<CKvError> report;
    if (!composition->LoadEDL(text, true, report, nullptr, false, title)) {
        error = report ? report->GetMessage() : "The edit list " + path + " holds no events";
        return false;
    }
    // A text without a single event is no list: opening it would only swap the session for an empty timeline.
    const CKvTimeline* built = composition->GetTimelineCount() > 0 ? composition->GetTimeline(0) : nullptr;
    bool events = false;
    for (std::int32_t i = 0; built != nullptr && i < built->GetTrackCount() && !events; ++i)
        events = built->GetTrack(i)->GetClipCount() > 0;
    if (!events) {
        error = "The edit list " + path + " holds no events";
        return false;
    }
    text = CKvString();
    composition->Save(text);
    return true;
}

/// The text that opening `path` loads: a composition's own, or the composition that an edit list conforms to.
/// False with the reason when the file does not read.
bool ReadSessionText(const CKvString& path, CKvString& text, CKvString& error) {
    if (!ReadFile(path, text)) {
        error = "The session " + path + " could not be read";
        return false;
    }
    return !IsEdlFile(path) || ConformEdl(path, text, error);
}

}  // namespace

SKvCommandLineBuild CKvApplication::BuildCommandLineComposition() {
    SKvCommandLineBuild build;
    std::unique_ptr<CKvError> error;
    const bool stereo = GetSettings().GetBool("Timeline.DefaultStereo", false);
    build.described = m_commandLineHandler.BuildCompositionFromArguments(build.text, error, stereo);
    // The program's own options alone name nothing to open: the session starts as it would without them, rather
    // than with an empty composition in place of the user's work.
    if (build.described && m_commandLineHandler.GetOptionWordCount() + 1 == CommandLineArguments().GetCount()) {
        build.described = false;
        build.text = CKvString();
    }
    if (error) build.error = error->GetMessage();
    // A composition file is the session's file, whatever options stand around it: its timelines take its path.
    build.name = m_commandLineHandler.GetCompositionPath();
    if (build.name.IsEmpty()) build.name = CommandLineArguments().JoinArguments();
    build.rateGiven = build.described && m_commandLineHandler.IsFrameRateFixed();
    build.rate = m_commandLineHandler.GetFrameRate();
    build.inPoint = m_commandLineHandler.GetInPoint();
    build.outPoint = m_commandLineHandler.GetOutPoint();
    build.autoPlay = m_commandLineHandler.GetAutoPlay();
    build.startWithoutGui = m_commandLineHandler.GetStartWithoutGUI();
    if (build.described) {
        build.framing = m_commandLineHandler.DetachFraming();
        build.editList = m_commandLineHandler.GetEditList();
    }
    return build;
}

void CKvApplication::RunStartupWork() {
    // The copy of the document for the user is written (and synced) while the session starts with it.
    m_commandLineHandler.SetSaveLater(true);
    m_startupBuild = BuildCommandLineComposition();
    m_commandLineHandler.SetSaveLater(false);
    const std::optional<CKvCommandLineComposition::SDocument> unsaved = m_commandLineHandler.TakeUnsavedDocument();
    StartupWorkReady();
    if (unsaved) CKvCommandLineComposition::SaveLastCommandLine(*unsaved);
}

void CKvApplication::CreateSessionChooser() {
    CKvFileDialog::Install();
    CKvSessionFileChooser::SHooks hooks;
    hooks.save = [this](std::int32_t index, const CKvString& path, CKvString& error) {
        CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
        if (composition == nullptr) {
            error = "There is no session to save as " + path;
            return ESaveResult::Refused;
        }
        const ESaveResult result = SaveCompositionAs(*composition, index, path, error, m_engine.get());
        if (result == ESaveResult::Saved) GetLog().Log(kApplicationLog, "Saved the session %s", path.GetText());
        if (result == ESaveResult::WriteFailed) LogReport(error);
        return result;
    };
    hooks.open = [this](const CKvString& path) {
        CKvString text, error;
        if (!ReadSessionText(path, text, error)) {
            ReportError(error);
            return;
        }
        if (LoadDocument(text, path)) GetLog().Log(kApplicationLog, "Opened the session %s", path.GetText());
    };
    hooks.report = [this](const CKvString& message) { ReportError(message); };
    m_sessionChooser = std::make_unique<CKvSessionFileChooser>(*this, GetRootContainer(), std::move(hooks));
    m_actionSet.GetContext().saveSessionAs = [this] { SaveTimelineAs(-1); };
    m_actionSet.GetContext().openSession = [this] { m_sessionChooser->ChooseToOpen(); };
}

void CKvApplication::SaveTimelineAs(std::int32_t index) {
    CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
    if (composition == nullptr || m_sessionChooser == nullptr) return;
    // What the dialog offers is what the file will hold: a preview still running becomes the grade first.
    if (m_timelineEditor != nullptr) m_timelineEditor->CommitPreview();
    const std::size_t views = m_timelineEditor != nullptr ? m_timelineEditor->GetTimelineViews().size()
                                                          : std::size_t(composition->GetTimelineCount());
    CKvString timelinePath;
    SKvSaveOffer offer;
    {
        CKvMutexLock lock(&m_engine->GetPositionMutex());
        const CKvTimeline* timeline = composition->GetTimeline(index < 0 ? 0 : index);
        if (timeline != nullptr) timelinePath = timeline->GetFilePath();
        offer = OfferSave(*composition, index, views);
    }
    SKvSaveFolderFallbacks fallbacks;
    fallbacks.settingsFolder = CKvEnvironment::Instance().GetSettingsFolder();
    if (m_desktop != nullptr)
        if (const CKvSequenceBrowser* pane = m_desktop->GetPage().GetShownDesktop())
            fallbacks.desktopPane = pane->GetCurrentFolder();
    const CKvString section(CKvSessionFileChooser::kSaveSection);
    fallbacks.recentFolder = GetSettings().GetString(section + ".MRU.pos0", CKvString());
    fallbacks.browserFolder =
        GetSettings().GetString(CKvString("Application.SequenceBrowser.BreadCrumb.History0"), CKvString());
    fallbacks.desktopFolder = GetSpecialFolder(ESpecialFolder::Desktop);
    m_sessionChooser->ChooseToSave(offer, ChooseSaveFolder(timelinePath, fallbacks));
}

void CKvApplication::MarkSessionFile(const CKvString& path) {
    CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
    if (composition == nullptr || !FileExists(path, true)) return;
    CKvMutexLock lock(&m_engine->GetPositionMutex());
    for (std::int32_t i = 0; i < composition->GetTimelineCount(); ++i) composition->GetTimeline(i)->SetFilePath(path);
}

void CKvApplication::OnStartupWorkDone() {
    // A start with files named on the command line plays them; any other opens on the desktop unless the user
    // turned that off. The desktop comes up first so that what the session reports shows over it.
    const bool fromCommandLine = m_startupBuild.described;
    // The grading panel comes back as high as the colourist left it, now that the main window has its size.
    if (m_gradingPanel != nullptr)
        m_gradingPanel->GrowTo(
            GetSettings().GetInt(CKvString(kGradingPanelHeightKey), CKvGradingPanelFrame::kMinimumHeight));
    if (m_desktop != nullptr)
        m_desktop->ShowDesktopAtStart(!fromCommandLine && GetSettings().GetBool("Desktop.ShowAtStartup", true));
    StartSession();
}

bool CKvApplication::ClaimSessionFiles() {
    const CKvString path = m_sessionFiles.Lock();
    const platform::Status status = m_sessionLock.TryLock(path.Str());
    if (status) return true;
    if (status.code != EWOULDBLOCK) {
        // A folder that takes no locks (some network mounts) leaves the files to this run, as a lone run keeps them.
        GetLog().Log(kApplicationLog, "%s; the session files are kept without it", status.message.c_str());
        return true;
    }
    const pid_t holder = platform::FileLock::ReadHolder(path.Str());
    const CKvString process = holder > 0 ? " (process " + CKvString::FromInt(holder) + ")" : CKvString();
    m_sessionFilesRefusal = "Another Tintara" + process + " keeps the session in " + m_sessionFiles.Folder() +
                            ": this one neither opens nor writes its autosave and last session, nor writes the user "
                            "settings, so its work and its settings are not kept when it quits";
    // The settings file is the other program's too: it writes what it holds when it quits, and this one's copy,
    // read at its start, would put back what the other changed since.
    CKvEnvironment::Instance().SetSaveAtExit(false);
    return false;
}

void CKvApplication::StartSession() {
    const char* description = "Program started";
    const bool ownsSessionFiles = m_sessionFilesRefusal.IsEmpty();
    if (m_startupBuild.described) {
        // An autosave of a run that crashed is not what this start opens; keep it from being overwritten.
        if (ownsSessionFiles && m_sessionFiles.HasAutosave()) m_sessionFiles.MoveAsideAutosaves(GetLog());
        description = "Command-line startup";
        (void)ApplyCommandLineBuild(m_startupBuild);
    } else {
        if (!m_startupBuild.error.IsEmpty()) ReportError(m_startupBuild.error);
        if (!ownsSessionFiles) {
            // The autosave is the other program's work in progress, not a crashed run's, and the last session is
            // its to replace.
        } else if (RestoreAutosave()) {
            description = "Autosave loaded";
        } else if (GetSettings().GetOrInitBool("DI.SaveSessionOnExit", true)) {
            description = "Previous session loaded";
            (void)OpenLastSession();
        }
    }
    if (!ownsSessionFiles) ReportError(m_sessionFilesRefusal);
    m_startupBuild = SKvCommandLineBuild();
    m_sessionStarted = true;
    GetLog().Log(kApplicationLog, "Session: %s", description);
    // The history starts with how the session began, so its first row says what undoing everything returns to.
    if (GetSettings().GetOrInitBool("Timeline.EnableUndo", true))
        CKvUndoManager::Instance().Enable(CKvString(description));
}

bool CKvApplication::ApplyCommandLineBuild(const SKvCommandLineBuild& build) {
    if (!build.error.IsEmpty()) ReportError(build.error);
    if (!build.described) return false;
    if (build.editList.IsEmpty()) {
        if (!LoadDocument(build.text, build.name)) return false;
    } else {
        // An edit list opens as Load Session opens it: conformed, then loaded.
        CKvString text, error;
        if (!ReadSessionText(build.editList, text, error)) {
            ReportError(error);
            return false;
        }
        if (!LoadDocument(text, build.editList)) return false;
    }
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
    if (build.startWithoutGui) {
        const CKvString hide("User_Interface.HidePanels");
        m_actionSet.GetContext().execute(hide.GetText(), CKvCommandMessage(hide));
        if (m_gradingPanel != nullptr) m_gradingPanel->SetVisible(false);
    }
    if (build.autoPlay) PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Playback.Forward")), 0.0);
    return true;
}

bool CKvApplication::RestoreAutosave() {
    CKvString text;
    CKvString path;
    if (!m_sessionFiles.ReadRestorableAutosave(text, path)) return false;
    // A file that does not read is reported and still counts as restored: the last session is older work.
    if (LoadDocument(text, path)) {
        GetLog().Log("AutoSave", "Restored the autosave %s", path.GetText());
        if (m_engine) m_engine->SeekToInPoint();
    } else {
        // This run's autosaves would write over it, and a normal exit would delete it: the work in it is kept.
        m_sessionFiles.MoveAsideAutosaves(GetLog());
    }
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
    if (loaded) MarkSessionFile(name);
    if (report) ReportError(*report);
    if (!loaded && !report) ReportError("Nothing could be read from " + name);
    return loaded;
}

void CKvApplication::OnIdleTimer() {
    // Before the session has started the autosave files may still hold a crashed run's work, not yet restored.
    if (m_autosave && m_sessionStarted) m_autosave->Check(true);
    // Resting while stopped: the scopes that update on request get one readout of the picture as it is now.
    if (m_engine) m_engine->SetReadoutRequest(true);
}

void CKvApplication::OnBusyTimer() {
    if (m_engine) m_engine->SetReadoutRequest(false);
}

void CKvApplication::SaveLastSession() {
    if (!m_sessionFilesRefusal.IsEmpty()) return;  // another program keeps the session files
    if (!m_sessionStarted) {
        // What the files hold is not this run's to replace: the autosave of a run that crashed has not been
        // restored yet, and the last session has not been opened.
        if (m_autosave) m_autosave->KeepAutosavesAtExit();
        return;
    }
    if (!GetSettings().GetOrInitBool("DI.SaveSessionOnExit", true)) return;
    const CKvString text = m_document.CopyText();
    if (text.IsEmpty()) return;
    CKvString error;
    if (m_sessionFiles.SaveLastSession(text, error)) return;
    // The work as it stands now goes to the autosave, which the next start restores: the last one may be minutes
    // older, or not written yet. A save still running would write over it, so it ends first.
    if (m_autosave) {
        m_autosave->KeepAutosavesAtExit();
        (void)m_autosave->Wait();
    }
    CKvString autosaveError;
    if (m_sessionFiles.WriteAutosave(text, autosaveError)) {
        ReportError("The last session could not be saved, the autosave keeps the work: " + error);
    } else {
        ReportError("The last session could not be saved: " + error + "; nor could the autosave: " + autosaveError);
    }
}

void CKvApplication::ExecuteRemoteCommandLine(const CKvCommandMessage& message) {
    const CKvString line = message.GetParameter();
    if (line.IsEmpty()) return;
    GetLog().Log(kApplicationLog, "Command line received: %s", line.GetText());
    CommandLineArguments().SplitCommandLine(line);
    const SKvCommandLineBuild build = BuildCommandLineComposition();
    if (!build.described) {
        (void)ApplyCommandLineBuild(build);
        return;
    }
    // The steps of the replaced composition would put it back over the new one: the history starts afresh, and
    // only when it was on, so that a remote program does not switch on what the user switched off. A file that
    // does not open replaces nothing, and the user's history stays whole.
    CKvUndoManager& undo = CKvUndoManager::Instance();
    undo.SetPaused(true);
    const bool replaced = ApplyCommandLineBuild(build);
    undo.SetPaused(false);
    if (!replaced || !undo.IsEnabled()) return;
    undo.Disable();
    undo.Enable(CKvString("Remote command line"));
}

void CKvApplication::OpenDroppedFiles(const std::vector<CKvString>& paths) {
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
    const bool folderMode = folders.size() == 1;
    if (m_timelineEditor != nullptr && !folderMode && files.size() == 1) {
        // One composition, playlist or edit list opens as timelines of its own.
        const EMediaKind kind = CKvMediaPathInfo(files[0]).GetKind();
        if (kind == EMediaKind::Composition || kind == EMediaKind::Edl) {
            GetLog().Log(kApplicationLog, "Dropped: %s", files[0].GetText());
            (void)m_timelineEditor->OpenTimelineView(files[0]);
            return;
        }
    }
    if (folderMode) {
        CKvFileFinder finder(folders[0] + "/*", false);
        while (finder.Next())
            if (!finder.IsDotEntry() && !finder.IsFolder()) files.push_back(finder.GetPath());
    }
    // One file of each sequence, so that a sequence is built once. The timeline window takes pictures only;
    // without it every sequence, movie or composition becomes a timeline of its own, built in the background as
    // Timeline.AddToSetup builds it.
    std::vector<CKvString> sequences;
    for (const CKvString& file : files) {
        const CKvMediaPathInfo info(file);
        const bool pictures = IsVideoMediaKind(info.GetKind());
        const bool composition = info.GetKind() == EMediaKind::Composition || info.GetKind() == EMediaKind::Edl;
        if (!pictures && (!composition || m_timelineEditor != nullptr)) continue;
        const bool known = std::any_of(sequences.begin(), sequences.end(), [&](const CKvString& other) {
            return info.HasFrameNumber() &&
                   IsSameFilePath(CKvMediaPathInfo(other).GetSequencePath(), info.GetSequencePath());
        });
        if (!known) sequences.push_back(file);
    }
    for (const CKvString& file : sequences) GetLog().Log(kApplicationLog, "Dropped: %s", file.GetText());
    if (m_timelineEditor != nullptr) {
        // A folder becomes a timeline of its sequences; files go in after the selected clip. One undo step.
        if (folderMode) {
            (void)m_timelineEditor->NewTimelineFromFolder(sequences);
        } else {
            (void)m_timelineEditor->InsertSequencesAfterSelected(sequences);
        }
        return;
    }
    for (const CKvString& file : sequences)
        m_actionSet.GetContext().execute("Timeline.AddToSetup",
                                         CKvCommandMessage(CKvString("Timeline.AddToSetup"), file));
}
