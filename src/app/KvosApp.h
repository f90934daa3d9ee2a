#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/FramePainter.h"
#include "app/HoverTracker.h"
#include "app/MainWindowPlacement.h"
#include "app/PenInput.h"
#include "app/RelativeMouseMode.h"
#include "core/CommandQueue.h"
#include "core/Rect.h"
#include "core/String.h"
#include "core/Thread.h"
#include "remote/RemoteNode.h"
#include "remote/RemoteServer.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowTimers.h"
#include "ui/menus/Action.h"
#include "ui/menus/HotkeyMap.h"

class CKvCaptionWindow;
class CKvDragImageWindow;
class CKvEventTarget;
class CKvPointerOverlays;
class CKvSplashWindow;
class CKvLogoWindow;
class CKvGLHostWidget;
class CKvOpenGLBlitter;
class CKvPointerWindow;
class CKvUIPreferencesRelay;
class CKvHostWidget;
class CKvApplicationEventFilter;
class CKvKeyEvent;
class CKvMouseEvent;
class CKvWindowContainer;
class CKvLogger;
class IKvSettings;
class QApplication;
class QEvent;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QTabletEvent;
class QWheelEvent;
class QWidget;

/// The thread that runs one body once; the start-up work of the host runs on one named "KvosApp".
class CKvStartupThread : public CKvThread {
public:
    explicit CKvStartupThread(std::function<void()> body) : CKvThread("KvosApp"), m_body(std::move(body)) {}
    ~CKvStartupThread() override {
        RequestStop();
        Wait();
    }

protected:
    void Run() override { m_body(); }

private:
    std::function<void()> m_body;
};

/// The application host: owns Qt's application object and the top-level window with its OpenGL surface, the
/// program's event queue with the root of its windows and their timers, the command queue and the action registry
/// "Global Functions", the remote server and the main loop. It is the toolkit's host: Qt's input becomes the
/// toolkit's events, and due commands become command events that the pre-filter executes. The program's
/// application derives from it and fills in the hooks; the host's own hooks do nothing.
///
/// Everything here runs on the main thread except `PostCommand`, which any thread may call, and the start-up
/// work, which runs on the start-up thread while the loop pumps events.
///
/// Its members are defined by concern: the object, the toolkit's host and the display in KvosApp.cpp, the run
/// loop and command dispatch in KvosAppLoop.cpp, the windows with their placement and full screen in
/// KvosAppWindows.cpp, input and the cursor in KvosAppInput.cpp, the tooltip and drag overlays in
/// KvosAppOverlays.cpp.
class KvosApp : public CKvEventQueue, public IKvUIHost, public IKvCommandSink {
public:
    /// Exit codes of `Run`.
    enum EExit : int { Done = 0, NoResources = -1, NoDisplayOutput = -2, Exception = -255 };

    /// Constructs Qt's application object (with a one-word argument vector: the real command line is ours).
    KvosApp();
    ~KvosApp() override;
    KvosApp(const KvosApp&) = delete;
    KvosApp& operator=(const KvosApp&) = delete;

    /// Loads the resources, opens the main window with its OpenGL surface and runs the loop until the running
    /// flag is cleared. Never throws.
    [[nodiscard]] int Run();

    /// The program's name as Qt and the main window's title give it (through Qt's translation); the environment's
    /// product title until it is set.
    void SetApplicationName(const CKvString& name);
    [[nodiscard]] const CKvString& GetApplicationName() const { return m_applicationName; }

    /// Takes the message into the command queue, due at once. Any thread.
    void PostCommand(std::unique_ptr<CKvCommandMessage> message) override;
    /// Due `delayMs` milliseconds from now (0: at once). Any thread.
    void PostCommand(std::unique_ptr<CKvCommandMessage> message, double delayMs) override;
    /// The message's action through the application's hook, then the registry, then the fallback.
    virtual bool ExecuteCommand(const CKvCommandMessage& message);
    /// Ends the loop after the current tick; what the quit action, the Close event and SIGTERM do.
    void Quit() { m_running = false; }
    [[nodiscard]] bool IsRunning() const { return m_running; }
    [[nodiscard]] bool IsStarted() const { return m_started; }
    [[nodiscard]] bool IsGuiOn() const { return m_guiOn; }

    [[nodiscard]] CKvActionRegistry& GetRegistry() { return m_registry; }
    [[nodiscard]] CKvCommandQueue& GetCommandQueue() { return m_commandQueue; }
    [[nodiscard]] CKvRemoteServer& GetRemoteServer() { return *m_remoteServer; }
    [[nodiscard]] const CKvString& GetUILocale() const { return m_uiLocale; }
    [[nodiscard]] QWidget* GetMainWidget() const;
    [[nodiscard]] CKvGLHostWidget* GetDisplaySurface() const { return m_displaySurface; }
    /// The display output: draws the picture and composes the windows over it. Null before `Run` made it.
    [[nodiscard]] CKvOpenGLBlitter* GetDisplayOutput() const { return m_blitter.get(); }
    /// How the main window is placed; null outside the run.
    [[nodiscard]] CKvMainWindowPlacement* GetMainWindowPlacement() const { return m_placement.get(); }
    /// The tooltip window; null before the windows exist.
    [[nodiscard]] CKvCaptionWindow* GetCaptionWindow() const { return m_caption.get(); }

    /// The main window's Qt events: input, paint, geometry, close, drops. True when consumed.
    bool HandleHostWidgetEvent(CKvHostWidget& widget, QEvent& event);
    /// The tablet pen came near (the cursor becomes the cross) or left (the windows hear it where it last moved).
    void HandlePenProximity(bool entered);

    void RequestRedraw() override { m_fullRedraw = true; }
    void RequestPictureRedraw() { m_pictureRedraw = true; }
    void RequestPictureRender() override {
        m_pictureRedraw = true;
        m_fullRedraw = true;
    }
    [[nodiscard]] bool CanUseRelativePointer() const override { return m_relativeMouseHost.DrivesSdiOutput(); }
    bool SetRelativePointerMode(bool on) override { return SetRelativeMouseMode(on, false); }

    // The toolkit's host.
    /// A surface of the display output, which composes it over the picture.
    [[nodiscard]] std::unique_ptr<CKvPainterSurface> CreatePainterSurface(const CKvRect& viewRect,
                                                                          bool visible) override;
    [[nodiscard]] bool ComposesAllSurfaces() const override;
    [[nodiscard]] CKvRect GetViewRect(bool secondaryDisplay) const override;
    /// While a secondary window or SDI output shows the picture, the windows made for it are composed there.
    [[nodiscard]] bool IsSecondaryDisplayActive() const override;
    void RecomposeSecondaryDisplay() override;
    [[nodiscard]] CKvPoint GetPointerPosition() const override { return m_pointer; }
    /// Moves the system's pointer too: the relative drags (sliders, the colour wheel's trackball) hold it in place
    /// by putting it back after each move.
    void SetPointerPosition(const CKvPoint& point) override { SetCursorPos(point); }
    void ShowPointer(bool show) override;
    [[nodiscard]] CKvString GetClipboardText() const override;
    void SetClipboardText(const CKvString& text) override;
    [[nodiscard]] CKvEventQueue& GetEventQueue() override { return *this; }
    [[nodiscard]] CKvWindowTimers& GetWindowTimers() override { return m_windowTimers; }
    [[nodiscard]] CKvWindowContainer& GetRootContainer() override { return *m_root; }

    /// The window holding the mouse capture; the application's own target counts only while its capture is
    /// locked.
    [[nodiscard]] CKvEventTarget* GetCaptureTarget() const;
    /// While off, key and mouse events are swallowed; commands still run.
    void SetInputEnabled(bool enabled) { m_inputEnabled = enabled; }

    // The cursor over the main window.
    void ShowCursor(bool visible);
    /// 1 arrow, 2 and 3 horizontal resize, 4 and 5 vertical resize, 6 and 9 diagonal resize from the top left, 7
    /// and 8 from the bottom left, 10 cross, 11 text beam.
    void SetCursorShape(std::int32_t index);
    /// Hides the cursor once the pointer has rested `intervalNs` (at least a second); a mouse event shows it.
    void SetAutoHide(bool on, std::uint64_t intervalNs);
    /// Moves the system's pointer to a point of the main window, or of the screen, and takes it as the pointer
    /// position; mouse events do not move it until the next draw.
    void SetCursorPos(const CKvPoint& point);
    void SetCursorPosGlobal(const CKvPoint& screenPoint);
    /// Gives Qt's mouse grab to the secondary or the main window, with the current cursor.
    void GrabMouse(bool secondary);
    void ReleaseGrab();

    /// Relative mouse mode: while the display output drives an SDI output, the main window grabs the pointer and
    /// the program draws it into the picture. True when the mode changed.
    bool SetRelativeMouseMode(bool on, bool takeCapture);
    [[nodiscard]] bool IsRelativeMouseMode() const { return m_relativeMouse.IsOn(); }
    /// Switches relative mouse mode over, unless a window other than the application's own target holds the
    /// mouse capture or the capture is locked.
    void ToggleSdiMouse();

    /// Opens or closes the second top-level window, frameless, placed by "Application.SecondaryWindow.Left",
    /// ".Top", ".Width" and ".Height" (1920, 0, 1920 and 1080 by default), with an OpenGL surface sharing the
    /// main one's textures.
    void SetSecondaryWindow(bool on);
    void ApplySecondaryWindowGeometry();
    [[nodiscard]] QWidget* GetSecondaryWidget() const;

    /// The user settings and the log of the environment.
    [[nodiscard]] IKvSettings& GetSettings();
    [[nodiscard]] CKvLogger& GetLog();

    /// Runs the task on the main thread at the start of a later tick. Any thread; tasks still waiting when the
    /// loop ends are dropped.
    void PostToMainThread(std::function<void()> task);

    /// Switches the main window between full screen and the state before it, as its placement says.
    void ToggleFullScreen();
    [[nodiscard]] bool IsFullScreen() const;

    /// The application's hotkeys: key chords bound to command texts.
    [[nodiscard]] CKvHotkeyMap& GetHotkeyMap() { return m_hotkeyMap; }

protected:
    // Hooks of the program's application.
    virtual bool OnCommand(const CKvCommandMessage& message) { return false; }
    /// Runs on the start-up thread while the loop pumps events; touches nothing of the main thread.
    virtual void RunStartupWork() {}
    /// On the start-up thread: what the main thread waits for is done, and whatever the start-up work does after
    /// this touches nothing that the main thread then uses. Implied when the start-up work returns.
    void StartupWorkReady() { m_startupReady = true; }
    /// On the main thread once the start-up work is ready, after `RegisterActions`.
    virtual void OnStartupWorkDone() {}
    virtual void CreateSubsystems() {}
    virtual void RegisterActions() {}
    /// Whether the loop draws the composition (else the logo); the playback step runs only then.
    [[nodiscard]] virtual bool ShowsComposition() { return false; }
    /// Around each display pass that shows the composition.
    virtual void BeforeDrawComposition() {}
    virtual void AfterDrawComposition() {}
    /// Fetches the next frame; `pictureNew` when one is ready, `uiAllowed` false while the windows must not be
    /// drawn. True while playing.
    virtual bool PlaybackStep(bool& pictureNew, bool& uiAllowed) { return false; }
    /// While playing: nanoseconds until the next frame is due, 0 when one is due now or nothing plays.
    [[nodiscard]] virtual std::uint64_t TimeToNextFrame() { return 0; }
    virtual void OnIdleTimer() {}
    /// The first busy tick after half a second without one.
    virtual void OnBusyTimer() {}
    virtual void OnQuit() {}
    /// Just before the main window's placement writes itself back and goes.
    virtual void OnPlacementClosing() {}
    /// Paths dropped onto the main window that the host did not take itself.
    virtual void OpenDroppedFiles(const std::vector<CKvString>& paths) {}

    /// One tick of event handling; true when it was busy.
    virtual bool Tick();
    /// A key that no window took: looked up in the hotkeys, whose text is posted as a command.
    virtual bool HandleKey(const CKvKeyEvent& event);
    /// A mouse event that no window took.
    virtual bool HandleMouse(const CKvMouseEvent& event) { return false; }
    /// One ".kvev" file dropped alone replays it; true when the host took the drop.
    virtual bool OnFilesDropped(const std::vector<CKvString>& paths);

    // The event queue's hooks.
    [[nodiscard]] CKvEventTarget* GetPointerTarget() const override { return GetCaptureTarget(); }
    bool PreFilterEvent(CKvEvent& event) override;
    bool HandleUnhandledEvent(CKvEvent& event) override;
    void ForgetTarget(CKvEventTarget* target) override;
    void AfterDispatch(CKvEvent& event, bool handled) override;
    /// Ends a drag: the picture goes, and the windows under the pointer forget their hover marks.
    void CancelDrag() override;

    bool PumpEvents();
    void MarkBusy() { m_tickBusy = true; }
    /// The application's own target: it takes the mouse capture while the viewer is dragged.
    [[nodiscard]] CKvEventTarget* GetOwnTarget() const { return m_ownTarget.get(); }
    /// The pointer in main-window coordinates, as the last mouse event left it.
    [[nodiscard]] const CKvPoint& GetPointer() const { return m_pointer; }

private:
    static constexpr std::uint64_t kPeriodNs = 500'000'000;      // the idle work runs half a second after a busy tick
    static constexpr std::uint32_t kStartupPatienceMs = 10'000;  // for start-up work still running at a quit

    [[nodiscard]] bool LoadResources();
    void UpdateLocale();
    /// The tooltip and the drag picture, with the tooltip settings, and the splash over the start-up.
    void CreateOverlayWindows();
    [[nodiscard]] bool CreateDisplayOutput();
    void RunLoop();
    /// After the loop: the start-up thread ends before the members it uses go. A start-up that never became
    /// ready and does not end within `kStartupPatienceMs` of the quit ends the process with exit code 1.
    void WaitForStartupWork();
    /// The message box that says the display cannot run the grading shaders, once the windows are up.
    void ShowGraphicsDriverError();
    void RunOneTick(std::int32_t busySleepMs);
    void WaitForNextFrame();
    /// The idle wait once nothing has happened for `kPeriodNs`: returns when the window system has an event, a
    /// window animation step is due, or 20 ms have passed; the windows' other timers run after it.
    void WaitWhileResting(std::uint64_t now);
    void Draw();
    void TakeDueCommands();
    bool HandleKeyEvent(QKeyEvent& event);
    void HandleMouseEvent(CKvHostWidget& widget, QMouseEvent& event);
    void HandleWheelEvent(CKvHostWidget& widget, QWheelEvent& event);
    void HandleTabletEvent(CKvHostWidget& widget, QTabletEvent& event);
    /// A modifier key went down or up while the pointer rests: windows hear it as a mouse event.
    void PostModifierChange(bool shift, bool ctrl, bool alt);
    void UpdateCursor();
    /// Shows an auto-hidden cursor again and moves the deadline on; called for every mouse event.
    void NoteMouseActivity();
    void PostMouse(const CKvHostWidget& widget, int kind, int x, int y, const QInputEvent& input,
                   std::int32_t wheelDelta);
    bool HandleDrop(QEvent& event);
    void OnResize();
    void CreatePlacement();
    /// The bundle's "IconTN", when it has one, as the main window's icon.
    void SetWindowIconFromBundle();
    /// Shows the main window full screen, maximised or at its normal rectangle, as the placement's state says.
    void ShowMainWidgetByPlacement();
    /// The window's state and rectangle, as the window system changed them, into the placement.
    void TrackPlacement();
    /// An event recording named as the first argument is replayed, "-record" records one; either word goes.
    void TakeEventRecordingArgument();
    void LayOutWindows();

    /// Relative mouse mode's side of the host.
    class RelativeMouseHost final : public IKvRelativeMouseHost {
    public:
        explicit RelativeMouseHost(KvosApp& app) : m_app(app) {}
        [[nodiscard]] bool DrivesSdiOutput() const override;
        [[nodiscard]] CKvPoint GetSdiPictureCentre() const override;
        [[nodiscard]] CKvPoint GetPointerPosition() const override { return m_app.m_pointer; }
        void MovePointer(const CKvPoint& point) override { m_app.SetCursorPos(point); }
        void MovePointerGlobal(const CKvPoint& screenPoint) override { m_app.SetCursorPosGlobal(screenPoint); }
        void TakeCapture() override;
        void ReleaseCapture() override;
        void GrabMainWindow(bool grab) override;
        void ShowPointerWindow(bool shown) override;
        void ShowCursor(bool shown) override { m_app.ShowCursor(shown); }
        void RequestPictureRedraw() override { m_app.RequestPictureRedraw(); }

    private:
        KvosApp& m_app;
    };

    std::unique_ptr<QApplication> m_qtApplication;
    std::unique_ptr<CKvApplicationEventFilter> m_applicationEvents;  // installed on Qt's application object
    std::unique_ptr<CKvHostWidget> m_mainWidget;
    std::unique_ptr<CKvOpenGLBlitter> m_blitter;  // draws into the main widget's surface, so goes before it
    CKvGLHostWidget* m_displaySurface = nullptr;  // owned by the main widget
    std::unique_ptr<CKvHostWidget> m_secondaryWidget;
    CKvGLHostWidget* m_secondarySurface = nullptr;  // owned by the secondary widget
    QWidget* m_grabbingWidget = nullptr;            // holds Qt's mouse grab; borrowed
    bool m_pointerMovedByProgram = false;
    bool m_gradingSupported = false;  // the driver offers what the grading shaders need

    bool m_running = true;
    bool m_started = false;
    bool m_guiOn = false;
    bool m_actionsRegistered = false;
    bool m_tickBusy = false;
    bool m_qtEventSeen = false;
    bool m_inputWhileResting = false;  // input that a resting wait took, for the next tick
    bool m_fullRedraw = true;
    bool m_pictureRedraw = true;
    /// Windows to draw again over the kept picture: a window changed, which asks nothing of the picture.
    bool m_windowsRedraw = false;
    bool m_inputEnabled = true;
    CKvRect m_clientRect{0, 0, 800, 600};
    std::unique_ptr<IKvDisplayModes> m_displayModes;
    std::unique_ptr<CKvMainWindowPlacement> m_placement;  // after the modes: it restores the display through them
    bool m_placementTracking = true;                      // off while the program itself changes the window's state
    std::uint64_t m_periodicDeadline = 0;
    CKvPoint m_pointer;
    std::int32_t m_wheelRemainder = 0;  // Qt's wheel steps gathered until they make a notch of 120
    bool m_cursorShown = true;
    std::int32_t m_cursorShape = 1;
    int m_appliedQtCursor = -1;
    bool m_autoHide = false;
    bool m_autoHidden = false;
    std::uint64_t m_autoHideIntervalNs = 5'000'000'000;
    std::uint64_t m_autoHideDeadline = 0;
    CKvPenInput m_pen;
    RelativeMouseHost m_relativeMouseHost{*this};
    CKvRelativeMouseMode m_relativeMouse{m_relativeMouseHost};

    CKvWindowTimers m_windowTimers;
    std::unique_ptr<CKvWindowContainer> m_root;
    std::unique_ptr<CKvEventTarget> m_ownTarget;  // takes the mouse capture while the viewer is dragged
    std::unique_ptr<CKvHoverTracker> m_hoverTracker;
    // The tooltip, the drag picture and what drives them, for the whole run; the splash during start-up.
    std::unique_ptr<CKvCaptionWindow> m_caption;
    std::unique_ptr<CKvDragImageWindow> m_dragImage;
    std::unique_ptr<CKvPointerOverlays> m_pointerOverlays;
    std::unique_ptr<CKvSplashWindow> m_splash;
    std::unique_ptr<CKvLogoWindow> m_logo;              // in the picture area while there is no composition to show
    std::unique_ptr<CKvPointerWindow> m_pointerWindow;  // only when the display output has an SDI device
    std::unique_ptr<CKvUIPreferencesRelay> m_preferencesRelay;  // while the resource bundle is loaded
    CKvUIFramePainter m_framePainter;                           // installed while the resource bundle is loaded

    CKvString m_uiLocale;
    bool m_localeSettled = false;

    CKvCommandQueue m_commandQueue;
    CKvActionRegistry m_registry{CKvString("Global Functions")};
    CKvHotkeyMap m_hotkeyMap;
    std::unique_ptr<CKvAction> m_quitAction;
    CKvString m_applicationName;
    std::unique_ptr<CKvRemoteServer> m_remoteServer;
    std::unique_ptr<CKvStartupThread> m_startupThread;
    std::atomic<bool> m_startupReady{false};
    std::mutex m_tasksMutex;
    std::vector<std::function<void()>> m_tasks;  // by m_tasksMutex
};

/// The application object; null before `KvosApp::Run` and after the object is gone.
[[nodiscard]] KvosApp* GetApplication();

/// Hands the message to the application's command queue, due after `delayMs` milliseconds (0: at once). Any
/// thread. Returns 0; without an application the message is dropped and -1 returned.
int PostCommand(KvosApp* application, std::unique_ptr<CKvCommandMessage> message, double delayMs);
