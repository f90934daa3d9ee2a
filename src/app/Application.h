#pragma once

#include <memory>
#include <vector>

#include "app/AutosaveThread.h"
#include "app/CommandLineHandler.h"
#include "app/KvosApp.h"
#include "app/PlayerStatus.h"
#include "app/PlayerWiring.h"
#include "app/SessionDocument.h"
#include "app/SessionFiles.h"
#include "app/SettingsController.h"
#include "app/actions/ActionSet.h"
#include "app/actions/ShuttleKeys.h"
#include "app/usage/UsageProgram.h"
#include "app/usage/UsageReporter.h"
#include "composition/Playhead.h"
#include "platform/FileLock.h"

/// What the command line described, built on the start-up thread and applied on the main thread.
struct SKvCommandLineBuild {
    bool described = false;  // the arguments named a composition
    CKvString text;          // its composition file text
    CKvString name;          // where it came from
    CKvString editList;      // an edit list that opens in its place, conformed when it is applied; else empty
    CKvString error;         // the first wrong argument, localised; empty when there was none
    bool rateGiven = false;
    double rate = 0;
    std::int32_t inPoint = CKvCommandLineComposition::kUnset;  // "-in" and "-out"
    std::int32_t outPoint = CKvCommandLineComposition::kUnset;
    bool autoPlay = false;         // "-play"
    bool startWithoutGui = false;  // "-hidegui": the panels go once the composition is open
    CKvRef<CKvFraming> framing;    // "-c", "-aspect" and the other framing options; null without them
};

/// The program's application object: fills the host's hooks with the start-up and shutdown of the services,
/// the session (command line, autosave, last session), the remote server and the actions.
class CKvPlaybackEngine;
class CKvColourReadout;
class CKvHud;
class CKvLtcStatusOverlay;
class CKvDebugOutputWindow;
class CKvErrorDialog;
class CKvTextWindow;
class CKvDesktopWiring;
class CKvTangentDevices;
class CKvMainToolbar;
class CKvFramingPanel;
class CKvMetadataWindow;
class CKvSceneChangeWindow;
class CKvSceneCutSplitter;
class CKvTimelineEditor;
class CKvGradingPanelFrame;
class CKvSessionFileChooser;
class CKvUndoBrowser;
class CKvSplitMarkerOverlay;
class CKvMemoryStatusWindow;
class CKvReelBrowser;
class CKvRenderDialog;
class CKvPresetBrowserWiring;
class CKvSettingsSection;
class IKvToolbarPlayer;

class CKvApplication : public KvosApp {
public:
    CKvApplication();
    ~CKvApplication() override;

    [[nodiscard]] CKvSessionDocument& GetDocument() { return m_document; }
    [[nodiscard]] const CKvSessionFiles& GetSessionFiles() const { return m_sessionFiles; }
    /// The catalogue's actions; their context is where the player, once it exists, is made known to them.
    [[nodiscard]] CKvActionSet& GetActions() { return m_actionSet; }
    /// The player; null outside the run.
    [[nodiscard]] CKvPlaybackEngine* GetPlaybackEngine() const { return m_engine.get(); }
    [[nodiscard]] CKvSettingsController& GetSettingsController() { return m_settingsController; }

    /// The player draws the current frame again, then the loop.
    void RequestPictureRender() override;
    void ReportGradingEdit(const CKvGrading* grading) override { m_usageReporter.ReportGradingEdit(grading); }

    /// Reads `CommandLineArguments` into a composition; touches nothing but its result and the handler.
    [[nodiscard]] SKvCommandLineBuild BuildCommandLineComposition();

protected:
    void RunStartupWork() override;
    void CreateSubsystems() override;
    void RegisterActions() override;
    void OnStartupWorkDone() override;
    void OnIdleTimer() override;
    void OnBusyTimer() override;
    void OnQuit() override;
    void OnPlacementClosing() override;
    /// The J, K and L shuttle keys first, then the hotkeys.
    bool HandleKey(const CKvKeyEvent& event) override;
    /// A delayed playback message brings the sender's player state first; the registry then runs its action.
    bool OnCommand(const CKvCommandMessage& message) override;
    [[nodiscard]] bool ShowsComposition() override;
    bool PlaybackStep(bool& pictureNew, bool& uiAllowed) override;
    [[nodiscard]] std::uint64_t TimeToNextFrame() override;
    bool Tick() override;
    void BeforeDrawComposition() override;
    void AfterDrawComposition() override;
    /// The viewer's mouse: frame steps and shuttle on the wheel, zoom on Ctrl+wheel, the view dragged with the
    /// middle button, the split dragged with Ctrl held, the scrub ended by the right button, the colour readout
    /// shown while the left button is held.
    bool HandleMouse(const CKvMouseEvent& event) override;
    void OpenDroppedFiles(const std::vector<CKvString>& paths) override;

private:
    /// The log category of the application object: its start, the sessions it opens and what reaches it from
    /// outside.
    static constexpr const char* kApplicationLog = "ZEZadedi";
    /// The grading panel's height at the last exit, which the next start gives it back.
    static constexpr const char* kGradingPanelHeightKey = "Application.WindowPositions.ContextUIHeight";

    void CreateFramingPanel();
    void CreateSceneChangeWindow();
    void CreateTimelineEditor();
    /// The picture keeps below the desktop's tab row.
    void KeepPictureBelowTabs();
    /// Load Session and Save through the file dialog.
    void CreateSessionChooser();
    /// Opens the save dialog for timeline `index`, -1 for the whole session, in the folder that the timeline's
    /// file lies in when that is one the user chose.
    void SaveTimelineAs(std::int32_t index);
    /// After a composition file was opened: every timeline comes from `path` (nothing for a name that is not a file).
    void MarkSessionFile(const CKvString& path);
    /// The control panels' manager, following the grading panel; idle without a binding file.
    void CreateTangentDevices();
    /// Takes the session files of the user folder for this run; false when another program keeps them, which
    /// leaves them to it (the reason is reported once the session starts).
    [[nodiscard]] bool ClaimSessionFiles();
    /// Opens what the session starts with: the command line's composition, else an autosave of a run that did
    /// not end normally, else the last session.
    void StartSession();
    [[nodiscard]] bool RestoreAutosave();
    [[nodiscard]] bool OpenLastSession();
    /// Applies a command line's build on the main thread: its composition, its frame rate, its errors. True when
    /// its composition replaced the document.
    bool ApplyCommandLineBuild(const SKvCommandLineBuild& build);
    void SaveLastSession();
    /// Reads a composition file text into the document; problems are reported. False when nothing was read.
    [[nodiscard]] bool LoadDocument(const CKvString& text, const CKvString& name);
    /// A report for the user: in the log and on standard error, and in the error dialog once it exists.
    void ReportError(const CKvError& report);
    /// A message without a code, shown as an error.
    void ReportError(const CKvString& message);
    void LogReport(const CKvString& text);
    /// Shows the help page of every action and its hotkeys in the text window.
    void ShowHelpPage();
    /// The compositing engine's report is markup of its own, the names it quotes escaped: the help text window shows
    /// it.
    void ShowCompositingReport(const CKvString& markup);
    void ExecuteRemoteCommandLine(const CKvCommandMessage& message);
    /// The next larger or smaller zoom step; the shift flag does not change the step.
    void ZoomIn(bool shift);
    void ZoomOut(bool shift);
    /// Moves the split divider by the pointer's movement since the last step.
    void DragSplit(const CKvPoint& point);

    /// The windows as the settings controller reaches them.
    class SettingsHost final : public IKvSettingsHost {
    public:
        explicit SettingsHost(KvosApp& app) : m_app(app) {}
        void RequestPictureRedraw() override { m_app.RequestPictureRedraw(); }
        [[nodiscard]] bool HasSecondaryWindow() const override { return m_app.GetSecondaryWidget() != nullptr; }
        void SetSecondaryWindow(bool on) override { m_app.SetSecondaryWindow(on); }
        void ApplySecondaryWindowGeometry() override { m_app.ApplySecondaryWindowGeometry(); }
        void SetAutoHide(bool on, std::uint64_t intervalNs) override { m_app.SetAutoHide(on, intervalNs); }
        [[nodiscard]] bool AreToolTipsEnabled() const override;
        void EnableToolTips(bool on) override;

    private:
        KvosApp& m_app;
    };

    // The usage programme has no library here: its sink takes nothing, and nothing leaves the machine.
    CKvNullUsageSink m_usageSink;
    CKvUsageProgram m_usageProgram{m_usageSink};
    CKvUsageReporter m_usageReporter;
    SettingsHost m_settingsHost{*this};
    CKvSettingsController m_settingsController;
    CKvPlayheadFactory m_playheadFactory;
    std::unique_ptr<CKvPlaybackEngine> m_engine;
    CKvViewFitting m_viewFitting;
    std::unique_ptr<IKvToolbarPlayer> m_toolbarPlayer;
    CKvMainToolbar* m_toolbar = nullptr;               // the root container's
    std::unique_ptr<CKvTangentDevices> m_tangent;      // the control panels; follows the grading panel
    std::unique_ptr<CKvDesktopWiring> m_desktop;       // the desktop page, over the picture
    CKvDebugOutputWindow* m_outputWindow = nullptr;    // the root container's; made hidden
    CKvFramingPanel* m_framingPanel = nullptr;         // on the timeline properties' View page
    CKvTimelineEditor* m_timelineEditor = nullptr;     // the root container's, docked above the toolbar
    std::unique_ptr<CKvSceneCutSplitter> m_sceneCuts;  // what the scene-change window splits; over the editor
    CKvSceneChangeWindow* m_sceneChanges = nullptr;    // the root container's; made hidden
    CKvMetadataWindow* m_metadata = nullptr;           // the root container's; made hidden; listens to the display
    CKvGradingPanelFrame* m_gradingPanel = nullptr;    // the root container's, docked under the timeline window
    class CPictureArea;
    std::unique_ptr<CPictureArea> m_pictureArea;  // the display asks it while both windows exist
    CKvErrorDialog* m_errorDialog = nullptr;      // the root container's; made hidden
    CKvTextWindow* m_helpWindow = nullptr;        // the root container's; made hidden, given the help page as shown
    CKvColourReadout* m_readout = nullptr;        // the root container's; made hidden
    CKvHud* m_hud = nullptr;                      // the root container's; up while "HUD.Display.Mode" is 2
    CKvLtcStatusOverlay* m_ltcStatus = nullptr;   // the root container's; made hidden
    CKvSessionDocument m_document;
    const CKvSessionFiles m_sessionFiles;
    platform::FileLock m_sessionLock;  // held for the whole run by the program that keeps the session files
    CKvString m_sessionFilesRefusal;   // why this run leaves them to another program; empty when it keeps them
    std::unique_ptr<CKvAutosaveThread> m_autosave;  // none while another program keeps the session files
    CKvCommandLineHandler m_commandLineHandler;
    SKvCommandLineBuild m_startupBuild;  // written by the start-up thread, read once it has ended
    /// The session files are this run's only once its session has started: a quit during the start-up leaves
    /// an earlier run's autosave and last session as they are.
    bool m_sessionStarted = false;
    CKvActionSet m_actionSet;
    CKvShuttleKeys m_shuttleKeys;
    std::unique_ptr<CKvPlayerStatus> m_status;                 // read by the toolbar's status bar, so made before it
    std::unique_ptr<CKvSessionFileChooser> m_sessionChooser;   // Load Session and Save
    std::unique_ptr<CKvSettingsSection> m_renderSettings;      // the render dialog's store
    CKvRenderDialog* m_renderDialog = nullptr;                 // the root container's; made hidden
    CKvUndoBrowser* m_undoBrowser = nullptr;                   // the root container's; made hidden
    CKvMemoryStatusWindow* m_memoryStatus = nullptr;           // the root container's; made hidden
    CKvReelBrowser* m_reelBrowser = nullptr;                   // the grading panel's Reels page
    std::unique_ptr<CKvPresetBrowserWiring> m_presetBrowsers;  // the looks and masks browsers' host
    std::unique_ptr<CKvSplitMarkerOverlay> m_splitMarkers;     // its labels are the root container's

    // The viewer's mouse drags.
    bool m_viewDrag = false;
    CKvPoint m_viewDragOrigin;
    bool m_splitDrag = false;
    CKvPoint m_splitDragOrigin;
    double m_splitX = 0.5;  // fractions of the split divider, given to the display every playback step
    double m_splitY = 0.5;
};
