#include "app/KvosApp.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "app/GLHostWidget.h"
#include "app/LogoWindow.h"
#include "app/PointerWindow.h"
#include "app/QuitSignals.h"
#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/OpenGLBlitter.h"
#include "ui/core/Event.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/widgets/PointerOverlays.h"
#include "ui/widgets/SplashWindow.h"

namespace {

constexpr int kQtSliceMs = 10;                    // Qt's share of one tick
constexpr std::uint64_t kBusyPumpNs = 1'000'000;  // a pump that took longer counts as work
constexpr int kCommandsPerTick = 10;              // a burst of remote commands cannot starve drawing
constexpr int kIdleSleepMs = 5;
constexpr int kRestingWaitMs = 20;  // the longest wait for the window system once the program rests
constexpr int kNoticeRounds = 4;    // passes over the notices that handlers post, in one tick

std::uint64_t Now() {
    return CKvClock::Instance().Now();
}

}  // namespace

void KvosApp::RunLoop() {
    IKvSettings& settings = GetSettings();
    const std::int32_t busySleepMs = settings.GetInt("Application.BusySleep", -1);
    settings.Set(CKvString("Application.BusySleep"), busySleepMs);

    // Taken before the start-up thread reads the arguments, which would see the word as a composition argument.
    TakeEventRecordingArgument();
    m_startupThread = std::make_unique<CKvStartupThread>([this] {
        RunStartupWork();
        StartupWorkReady();
    });
    if (!m_startupThread->Start()) {
        GetLog().Log("KvOS", "The start-up thread could not be started");
        m_running = false;
    }

    m_remoteServer = std::make_unique<CKvRemoteServer>(&m_commandQueue);
    m_remoteServer->SetLogger(&GetLog());
    SetApplicationCommandSink(this);

    m_registry.Register(*m_quitAction);
    m_hotkeyMap.Bind(m_quitAction->GetQualifiedName(), Qt::Key_F4, false, false, true, EHotkeyKind::Press);
    m_hotkeyMap.Bind(m_quitAction->GetQualifiedName(), Qt::Key_Q, false, true, false, EHotkeyKind::Press);
    InstallQuitSignalHandlers();
    const bool autoHide = settings.GetOrInitBool("Application.AutoHideMouse.Enable", false);
    const double autoHideSeconds = settings.GetOrInitDouble("Application.AutoHideMouse.Interval", 5.0);
    SetAutoHide(autoHide, std::uint64_t(std::max(0.0, autoHideSeconds) * 1e9));

    if (m_running) {
        if (m_blitter && m_blitter->GetSdiOutput() != nullptr)
            m_pointerWindow = std::make_unique<CKvPointerWindow>(m_root.get());
        CreateOverlayWindows();
        CreateSubsystems();
        m_started = true;
        while (m_running) RunOneTick(busySleepMs);
    }

    SetApplicationCommandSink(nullptr);
    WaitForStartupWork();
    StopRecorder();
    m_remoteServer->Stop();
    GetLog().Log("KvOS", "Cleaning up and exiting sanely....");
    {
        const std::lock_guard lock(m_tasksMutex);
        m_tasks.clear();
    }
    OnPlacementClosing();
    m_placement.reset();  // writes the window's place back into the settings
    OnQuit();
    SetSecondaryWindow(false);
    m_remoteServer.reset();
}

void KvosApp::WaitForStartupWork() {
    // Once ready, what is left of it is the user's copy of the command line's document, a write that ends.
    if (m_startupReady) {
        (void)m_startupThread->Wait();
        return;
    }
    // A quit during start-up leaves the start-up work running over the application's members, so it must end
    // first; but it may wait for ever (a named pipe nobody writes, a server that never answers). No session has
    // started, so nothing of the user's is open: past the bound the program leaves at once, without it.
    if (m_startupThread->Wait(kStartupPatienceMs)) return;
    const std::string message = "the start-up work did not end within " + std::to_string(kStartupPatienceMs / 1000) +
                                " seconds of the quit; leaving without it";
    GetLog().Log("KvOS", "%s", message.c_str());
    std::fprintf(stderr, "Tintara: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void KvosApp::ShowGraphicsDriverError() {
    CKvDictionary& dictionary = CKvDictionary::Instance();
    const CKvString title =
        dictionary.Translate(CKvString("$$$/Application/ErrorDialogs/GraphicsDriverError/Title=Driver Update Needed"));
    const CKvString text = dictionary.Translate(CKvString(
                               "$$$/Application/ErrorDialogs/GraphicsDriverError/Text=Tintara has detected that your "
                               "graphics card configuration does not support color grading.")) +
                           "\nPlease update your graphics card driver and relaunch Tintara.";
    GetLog().Log("OpenGL", "%s", text.GetText());
    // The program runs on, ungraded: the box only says why.
    m_root->ShowMessageDialog(GetOwnTarget(), title, text, EDialogButton::OK, 300);
}

void KvosApp::PostToMainThread(std::function<void()> task) {
    const std::lock_guard lock(m_tasksMutex);
    m_tasks.push_back(std::move(task));
}

void KvosApp::RunOneTick(std::int32_t busySleepMs) {
    // Input that woke a resting wait counts as this tick's, as if this tick's pump had taken it.
    m_tickBusy = std::exchange(m_inputWhileResting, false);
    const bool pumped = Tick();
    if (pumped) m_tickBusy = true;
    if (!m_running) return;

    // The start-up ticks run no window timers: the splash looks at its bar here, and goes once start-up is done.
    // Start-up work done before the first tick shows no splash: the session's first frame is not held back to
    // draw one.
    if (m_splash && !m_guiOn) m_splash->OnTimer(CKvSplashWindow::kRepaintTimer);
    if (!m_guiOn && m_startupReady) {
        m_splash.reset();
        RegisterActions();
        m_actionsRegistered = true;
        OnStartupWorkDone();
        if (!m_running) return;
        m_guiOn = true;
        RequestRedraw();
        if (!m_gradingSupported) ShowGraphicsDriverError();
    }
    bool uiAllowed = true;
    if (m_guiOn) {
        m_windowTimers.RunDue();
        bool pictureNew = false;
        const bool composition = ShowsComposition();
        if (composition && PlaybackStep(pictureNew, uiAllowed)) m_tickBusy = true;
        if (m_logo) {
            const IKvPictureArea* area = m_blitter ? m_blitter->GetPictureArea() : nullptr;
            const bool areaShown = area != nullptr && area->IsPictureAreaVisible();
            m_logo->Follow(!composition && areaShown, areaShown ? area->GetPictureAreaRect() : CKvRect::Empty());
        }
        if (pictureNew) RequestPictureRedraw();
        if (m_pointerOverlays) m_pointerOverlays->FollowLayout(*m_root);
    }
    if (!m_guiOn) RequestPictureRedraw();
    // A window that changed is composed again over the kept picture: rendering the picture anew is asked for
    // by what changes it (a grade, a new frame, a view setting).
    if (m_root->IsInvalid() || m_root->IsRecomposeRequested()) m_windowsRedraw = true;
    // While fast playback runs only the picture is drawn again.
    const bool drawing = ((m_fullRedraw || m_windowsRedraw) && uiAllowed) || m_pictureRedraw;
    if (drawing) Draw();
    if (drawing && m_pointerOverlays) m_pointerOverlays->AfterPaint();

    const std::uint64_t now = Now();
    if (m_tickBusy) {
        if (now >= m_periodicDeadline) OnBusyTimer();
        m_periodicDeadline = now + kPeriodNs;
        if (busySleepMs >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(busySleepMs));
        else if (!pumped && !drawing)
            WaitForNextFrame();
    } else {
        // Only busy ticks move the deadline on: half a second after the last busy tick every idle tick works.
        const bool resting = now >= m_periodicDeadline;
        if (resting) {
            UpdateLocale();
            OnIdleTimer();
        }
        if (resting && m_guiOn)
            WaitWhileResting(now);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
    }
}

void KvosApp::WaitWhileResting(std::uint64_t now) {
    // Half a second without work: rather than look every few milliseconds, wait for the window system's next
    // event, or until the bound. The windows' polling timers (a worker's pictures to draw, the cache's marks)
    // run at the end of the wait, up to its length late, rather than each waking the program on its own; an
    // animation's steps, the cursor's hiding and a delayed command keep their times. The bound keeps what other
    // threads hand over (a loaded frame, a scan, a remote command) as prompt as a frame or two.
    constexpr std::uint64_t kMsNs = 1'000'000;
    std::uint64_t until = now + kRestingWaitMs * kMsNs;
    for (const CKvWindowTimers::Entry& timer : m_windowTimers.GetEntries())
        if (timer.id == CKvWindowTimers::kAnimationTimerId) until = std::min(until, timer.due);
    if (m_autoHide && !m_autoHidden) until = std::min(until, m_autoHideDeadline);
    if (until < now + kIdleSleepMs * kMsNs || m_commandQueue.GetCount() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
        return;
    }
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(int((until - now) / kMsNs));
    m_qtEventSeen = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_inputWhileResting = m_qtEventSeen;
}

void KvosApp::WaitForNextFrame() {
    // Playing, with nothing to draw or handle yet: sleep towards the next frame rather than spin, since
    // software OpenGL needs every core; a short wait at most, so that input and late frames are not held up.
    const auto wait = std::chrono::nanoseconds(TimeToNextFrame());
    std::this_thread::sleep_for(std::clamp<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(1),
                                                                     std::chrono::milliseconds(kIdleSleepMs)));
}

bool KvosApp::Tick() {
    return PumpEvents();
}

bool KvosApp::PumpEvents() {
    m_qtEventSeen = false;
    const std::uint64_t start = Now();
    QCoreApplication::processEvents(QEventLoop::AllEvents, kQtSliceMs);
    QCoreApplication::sendPostedEvents();
    if (m_qtEventSeen || Now() - start > kBusyPumpNs) m_tickBusy = true;

    if (const int signal = TakeQuitSignal(); signal != 0) {
        GetLog().Log("KvOS", "Quitting on signal %d", signal);
        m_quitAction->Execute();
    }
    TakeDueCommands();
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(m_tasksMutex);
        tasks.swap(m_tasks);
    }
    for (const auto& task : tasks) task();
    // What the handlers post (a control's notice to its panel, which changes the grade) is handled in this tick,
    // so that the event's result is drawn by this tick's frame rather than the next one's.
    DispatchEventsAndNotices(m_root.get(), kNoticeRounds);
    if (m_autoHide && !m_autoHidden && Now() >= m_autoHideDeadline) {
        m_autoHidden = true;
        UpdateCursor();
    }
    LayOutWindows();
    return m_tickBusy;
}

void KvosApp::LayOutWindows() {
    if (!m_root->NeedsLayout()) return;
    (void)m_root->LayoutChildren(m_clientRect);
    RequestRedraw();
}

void KvosApp::TakeEventRecordingArgument() {
    CKvStringList& arguments = CommandLineArguments();
    if (arguments.GetCount() < 2) return;
    const CKvString first = arguments.GetAtOr(1, CKvString());
    if (GetFileExtension(first).EqualsNoCase(".kvev")) {
        if (!StartPlayback(first, false, false))
            GetLog().Log("KvOS", "Cannot replay the event recording %s", first.GetText());
        arguments.DeleteAt(1);
    } else if (first.EqualsNoCase("-record")) {
        if (!StartRecording(CKvEnvironment::Instance().GetLogFolder() + "current.kvev"))
            GetLog().Log("KvOS", "Cannot record events to %scurrent.kvev",
                         CKvEnvironment::Instance().GetLogFolder().GetText());
        arguments.DeleteAt(1);
    }
}

void KvosApp::TakeDueCommands() {
    // Commands wait in the queue until the actions that they name are registered.
    if (!m_actionsRegistered) return;
    for (int i = 0; i < kCommandsPerTick; ++i) {
        std::unique_ptr<CKvCommandMessage> message = m_commandQueue.TakeDue();
        if (message == nullptr) break;
        PostEvent(std::make_unique<CKvCommandEvent>(std::move(message)));
    }
}

bool KvosApp::PreFilterEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Command:
            if (event.target != nullptr) return false;
            m_tickBusy = true;
            if (auto& command = static_cast<CKvCommandEvent&>(event); command.message) ExecuteCommand(*command.message);
            return true;
        case EEventType::Key:
            if (!m_inputEnabled) return true;
            m_tickBusy = true;
            return false;
        case EEventType::Mouse: {
            if (!m_inputEnabled) return true;
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            const bool notification =
                mouse.IsEnterOrLeave() || mouse.Is(EMouseKind::Reevaluate) || mouse.Is(EMouseKind::ModifiersChanged);
            if (!notification && !m_pointerMovedByProgram) {
                m_pointer = CKvPoint{mouse.x, mouse.y};
                if (m_relativeMouse.IsOn() && m_pointerWindow) m_pointerWindow->MoveTo(m_pointer);
            }
            if ((!notification && !mouse.Is(EMouseKind::Move)) || GetCaptureTarget() != nullptr) m_tickBusy = true;
            return false;
        }
        default:
            return false;
    }
}

bool KvosApp::HandleUnhandledEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) return HandleKey(static_cast<const CKvKeyEvent&>(event));
    if (event.GetType() == EEventType::Mouse) return HandleMouse(static_cast<const CKvMouseEvent&>(event));
    return false;
}

bool KvosApp::HandleKey(const CKvKeyEvent& event) {
    const CKvString text = m_hotkeyMap.ResolveKey(event);
    if (text.IsEmpty()) return false;
    std::unique_ptr<CKvCommandMessage> message = CKvCommandMessage::FromText(text);
    if (message == nullptr) return false;
    PostCommand(std::move(message));
    return true;
}

void KvosApp::Draw() {
    if (!m_blitter || m_displaySurface == nullptr || !m_displaySurface->IsExposed()) return;
    try {
        const bool composition = m_guiOn && ShowsComposition();
        if (composition) BeforeDrawComposition();
        (void)m_blitter->Update(m_fullRedraw || m_pictureRedraw);
        if (composition) AfterDrawComposition();
    } catch (const std::exception& error) {
        GetLog().Log("KvOS", "Drawing failed: %s", error.what());
        return;  // the requests stay, so the next tick tries again
    }
    m_pointerMovedByProgram = false;
    m_fullRedraw = false;
    m_pictureRedraw = false;
    m_windowsRedraw = false;
}
