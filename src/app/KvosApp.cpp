#include "app/KvosApp.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QTabletEvent>
#include <QUrl>
#include <QWheelEvent>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <thread>

#include "app/GLHostWidget.h"
#include "app/HostWidget.h"
#include "app/QuitSignals.h"
#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Localization.h"
#include "core/LogFile.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/OpenGLBlitter.h"
#include "raster/UIResources.h"
#include "ui/core/Event.h"
#include "ui/core/EventTarget.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PainterSurface.h"
#include "ui/paint/SoftwarePainter.h"
#include "ui/widgets/CaptionWindow.h"
#include "ui/widgets/DragImageWindow.h"
#include "ui/widgets/PointerOverlays.h"
#include "ui/widgets/SplashWindow.h"

namespace {

KvosApp* s_application = nullptr;

constexpr std::uint64_t kPeriodNs = 500'000'000;  // the busy and idle work run at most this often
constexpr int kQtSliceMs = 10;                    // Qt's share of one tick
constexpr std::uint64_t kBusyPumpNs = 1'000'000;  // a pump that took longer counts as work
constexpr int kCommandsPerTick = 10;              // a burst of remote commands cannot starve drawing
constexpr int kIdleSleepMs = 5;
constexpr int kKeypadDecimalKeysym = 0xffae;  // X11's KP_Decimal: read as keypad period whatever the modifiers

// Qt's argument vector: one word, so that Qt reads none of the user's options.
int s_qtArgc = 1;
char s_qtArgv0[] = "App";
char* s_qtArgv[] = {s_qtArgv0, nullptr};

std::uint64_t Now() {
    return CKvClock::Instance().Now();
}

// Qt sets the process locale when it starts; numbers in our files must not depend on it.
void RestoreCLocale() {
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace

KvosApp* GetApplication() {
    return s_application;
}

int PostCommand(KvosApp* application, std::unique_ptr<CKvCommandMessage> message, double delayMs) {
    if (application == nullptr || message == nullptr) return -1;
    application->GetCommandQueue().Post(std::move(message), delayMs);
    return 0;
}

KvosApp::KvosApp() {
    // Qt's own scaling stays off: the program lays out in device pixels.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    m_qtApplication = std::make_unique<QApplication>(s_qtArgc, s_qtArgv);
    RestoreCLocale();
    QCoreApplication::setOrganizationName("Velmora");
    m_quitAction = std::make_unique<CKvSimpleAction<std::function<void(const CKvCommandMessage&)>>>(
        "Application", "Quit", "$$$/HelpWindow/Actions/Application.Quit/Title=Close application",
        "$$$/HelpWindow/Actions/Application.Quit/Text=Closes the application",
        [this](const CKvCommandMessage&) { Quit(); });
    m_root = std::make_unique<CKvWindowContainer>(this);
    m_ownTarget = std::make_unique<CKvEventTarget>(this, false);
    m_hoverTracker = std::make_unique<CKvHoverTracker>(*m_root, *this);
    m_periodicDeadline = Now() + kPeriodNs;
}

KvosApp::~KvosApp() {
    SetApplicationCommandSink(nullptr);
    m_startupThread.reset();
    m_remoteServer.reset();
    // Windows first (their surfaces are the display's), then the display, then the Qt windows it draws into.
    m_ownTarget.reset();
    m_pointerOverlays.reset();
    m_splash.reset();
    m_dragImage.reset();
    m_caption.reset();
    m_root.reset();
    m_hoverTracker.reset();
    m_blitter.reset();
    m_secondaryWidget.reset();
    m_mainWidget.reset();
    if (HasUIHost() && &GetUIHost() == this) SetUIHost(nullptr);
    if (GetFramePainter() == &m_framePainter) SetFramePainter(nullptr);
    UnloadUIResources();
    if (s_application == this) s_application = nullptr;
    m_qtApplication.reset();
}

QWidget* KvosApp::GetMainWidget() const {
    return m_mainWidget.get();
}

IKvSettings& KvosApp::GetSettings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

CKvLogger& KvosApp::GetLog() {
    return CKvEnvironment::Instance().GetLogger();
}

void KvosApp::PostCommand(std::unique_ptr<CKvCommandMessage> message) {
    ::PostCommand(this, std::move(message), 0);
}

void KvosApp::PostCommand(std::unique_ptr<CKvCommandMessage> message, double delayMs) {
    ::PostCommand(this, std::move(message), delayMs);
}

std::unique_ptr<CKvPainterSurface> KvosApp::CreatePainterSurface(const CKvRect& viewRect, bool visible) {
    if (m_blitter) return m_blitter->CreatePainter(viewRect, visible);
    return std::make_unique<CKvSoftwarePainter>(viewRect, visible);  // before the display exists
}

bool KvosApp::ComposesAllSurfaces() const {
    return m_blitter && m_blitter->ComposesWindowSurfaces();
}

CKvRect KvosApp::GetViewRect(bool secondaryDisplay) const {
    if (secondaryDisplay) return CKvRect::Empty();
    return CKvRect{0, 0, m_clientRect.Width(), m_clientRect.Height()};
}

void KvosApp::ShowPointer(bool show) {
    ShowCursor(show);
}

void KvosApp::ShowCursor(bool visible) {
    if (visible == m_cursorShown) return;
    m_cursorShown = visible;
    UpdateCursor();
}

void KvosApp::SetCursorShape(std::int32_t index) {
    if (index == m_cursorShape) return;
    m_cursorShape = index;
    UpdateCursor();
}

void KvosApp::SetAutoHide(bool on, std::uint64_t intervalNs) {
    constexpr std::uint64_t kShortest = 1'000'000'000;
    if (on == m_autoHide) return;
    m_autoHide = on;
    m_autoHideIntervalNs = std::max(intervalNs, kShortest);
    m_autoHideDeadline = Now() + m_autoHideIntervalNs;
    if (!on) m_autoHidden = false;
    UpdateCursor();
}

void KvosApp::UpdateCursor() {
    static constexpr Qt::CursorShape kShapes[] = {Qt::ArrowCursor,     Qt::ArrowCursor,     Qt::SizeHorCursor,
                                                  Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeVerCursor,
                                                  Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor,
                                                  Qt::SizeFDiagCursor, Qt::CrossCursor,     Qt::IBeamCursor};
    Qt::CursorShape shape = Qt::BlankCursor;
    if (m_cursorShown && !m_autoHidden)
        shape = m_cursorShape >= 1 && m_cursorShape <= 11 ? kShapes[m_cursorShape] : Qt::ArrowCursor;
    if (int(shape) == m_appliedQtCursor || !m_mainWidget) return;
    m_appliedQtCursor = int(shape);
    m_mainWidget->setCursor(shape);
}

void KvosApp::SetCursorPos(const CKvPoint& point) {
    if (!m_mainWidget) return;
    QCursor::setPos(m_mainWidget->mapToGlobal(QPoint(point.x, point.y)));
    m_pointer = point;
    m_pointerMovedByProgram = true;
}

void KvosApp::SetCursorPosGlobal(const CKvPoint& screenPoint) {
    if (!m_mainWidget) return;
    const QPoint local = m_mainWidget->mapFromGlobal(QPoint(screenPoint.x, screenPoint.y));
    SetCursorPos(CKvPoint{local.x(), local.y()});
}

void KvosApp::GrabMouse(bool secondary) {
    QWidget* widget = secondary && m_secondaryWidget ? m_secondaryWidget.get() : m_mainWidget.get();
    if (widget == nullptr) return;
    if (m_grabbingWidget != nullptr && m_grabbingWidget != widget) m_grabbingWidget->releaseMouse();
    widget->grabMouse(widget->cursor());
    m_grabbingWidget = widget;
}

void KvosApp::ReleaseGrab() {
    if (m_grabbingWidget != nullptr) m_grabbingWidget->releaseMouse();
    m_grabbingWidget = nullptr;
}

QWidget* KvosApp::GetSecondaryWidget() const {
    return m_secondaryWidget.get();
}

void KvosApp::SetSecondaryWindow(bool on) {
    if (on == (m_secondaryWidget != nullptr) || !m_mainWidget || m_displaySurface == nullptr) return;
    if (!on) {
        if (m_grabbingWidget == m_secondaryWidget.get()) ReleaseGrab();
        if (m_blitter) (void)m_blitter->AttachSecondaryDisplay(nullptr);
        m_secondarySurface = nullptr;
        m_secondaryWidget.reset();
        RequestPictureRedraw();
        return;
    }
    m_secondaryWidget = std::make_unique<CKvHostWidget>(*this, true);
    m_secondaryWidget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_secondaryWidget->setCursor(m_mainWidget->cursor());
    const bool stereo = GetSettings().GetUInt("Application.OpenGLBlitter.Stereo", 0) == 2;
    auto* surface = new CKvGLHostWidget(DisplaySurfaceFormat(false, stereo), m_secondaryWidget.get(), m_displaySurface);
    if (!surface->IsValid()) {
        GetLog().Log("OpenGL", "No OpenGL context could be made for the secondary window");
        m_secondaryWidget.reset();
        return;
    }
    m_secondarySurface = surface;
    ApplySecondaryWindowGeometry();
    m_secondaryWidget->show();
    if (m_blitter && !m_blitter->AttachSecondaryDisplay(surface))
        GetLog().Log("OpenGL", "The display output could not draw into the secondary window");
    (void)m_displaySurface->MakeCurrent();  // drawing goes on in the main context
    RequestPictureRedraw();
}

void KvosApp::ApplySecondaryWindowGeometry() {
    if (!m_secondaryWidget) return;
    IKvSettings& settings = GetSettings();
    const int width = settings.GetInt("Application.SecondaryWindow.Width", 1920);
    const int height = settings.GetInt("Application.SecondaryWindow.Height", 1080);
    m_secondaryWidget->resize(width, height);
    m_secondaryWidget->move(settings.GetInt("Application.SecondaryWindow.Left", 1920),
                            settings.GetInt("Application.SecondaryWindow.Top", 0));
    if (m_secondarySurface != nullptr) m_secondarySurface->setGeometry(0, 0, width, height);
}

void KvosApp::NoteMouseActivity() {
    if (!m_autoHide) return;
    m_autoHideDeadline = Now() + m_autoHideIntervalNs;
    if (m_autoHidden) {
        m_autoHidden = false;
        UpdateCursor();
    }
}

void KvosApp::PostModifierChange(bool shift, bool ctrl, bool alt) {
    auto event =
        std::make_unique<CKvMouseEvent>(GetCaptureTarget(), EMouseKind::ModifiersChanged, m_pointer.x, m_pointer.y);
    event->shift = shift;
    event->control = ctrl;
    event->alt = alt;
    PostEvent(std::move(event));
}

CKvString KvosApp::GetClipboardText() const {
    return CKvString(QGuiApplication::clipboard()->text().toUtf8().constData());
}

void KvosApp::SetClipboardText(const CKvString& text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.GetText(), text.GetLength()));
}

CKvEventTarget* KvosApp::GetCaptureTarget() const {
    CKvEventTarget* capture = GetCapture();
    if (capture == m_ownTarget.get() && !IsCaptureLocked()) return nullptr;
    return capture;
}

void KvosApp::ForgetTarget(CKvEventTarget* target) {
    if (m_hoverTracker) m_hoverTracker->Forget(target);
    if (m_pointerOverlays) m_pointerOverlays->Forget(target);
}

void KvosApp::AfterDispatch(CKvEvent& event, bool handled) {
    (void)handled;
    if (event.GetType() != EEventType::Mouse) return;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    m_hoverTracker->AfterMouseEvent(mouse, GetCaptureTarget());
    SetCursorShape(std::int32_t(m_hoverTracker->GetCursorShape(GetCaptureTarget())));
    if (m_pointerOverlays) m_pointerOverlays->OnMouseEvent(mouse, m_hoverTracker->GetHoverWindow());
}

void KvosApp::CancelDrag() {
    if (!m_pointerOverlays) {
        CKvEventQueue::CancelDrag();
        return;
    }
    const CKvMouseEvent like(nullptr, EMouseKind::Move, m_pointer.x, m_pointer.y);
    m_pointerOverlays->CancelDrag(like, m_hoverTracker->GetHoverWindow());
}

void KvosApp::CreateOverlayWindows() {
    IKvSettings& settings = GetSettings();
    m_caption = std::make_unique<CKvCaptionWindow>(m_root.get());
    m_caption->SetEnabled(settings.GetOrInitBool("Application.Tooltips.Enable", true));
    const std::int32_t delay = settings.GetOrInitInt("Application.Tooltips.Delay", 1000);
    const std::int32_t timeOut = settings.GetOrInitInt("Application.Tooltips.TimeOut", 5000);
    m_caption->SetDelays(std::uint32_t(std::max(0, delay)), std::uint32_t(std::max(0, timeOut)));
    m_dragImage = std::make_unique<CKvDragImageWindow>(m_root.get());
    m_pointerOverlays =
        std::make_unique<CKvPointerOverlays>(*this, *m_caption, *m_dragImage, g_UIResources->GetImage("DropDefault"));
    m_splash = std::make_unique<CKvSplashWindow>(m_root.get(), "Tintara");
    m_splash->CentreInRect(GetViewRect(false));
}

int KvosApp::Run() {
    try {
        if (!LoadResources()) {
            GetLog().Log("KvOS", "Failed to initialize general modules.");
            return NoResources;
        }
        m_mainWidget = std::make_unique<CKvHostWidget>(*this, false);
        m_mainWidget->setWindowTitle(QCoreApplication::translate("KvosApp", GetApplicationName().GetText()));
        m_mainWidget->setCursor(Qt::ArrowCursor);
        if (!CreateDisplayOutput()) {
            m_blitter.reset();
            m_mainWidget.reset();
            return NoDisplayOutput;
        }
        ShowMainWidgetByPlacement();
        if (GetSettings().GetBool("Application.SecondaryWindow.Enable", false)) SetSecondaryWindow(true);
        SetUIHost(this);
        RunLoop();
        SetUIHost(nullptr);
        return Done;
    } catch (const std::exception& error) {
        GetLog().Log("KvOS", "The run ended with an exception: %s", error.what());
        return Exception;
    } catch (...) {
        GetLog().Log("KvOS", "The run ended with an unknown exception");
        return Exception;
    }
}

bool KvosApp::LoadResources() {
    s_application = this;
    CreatePlacement();
    const CKvString path = CKvEnvironment::Instance().GetResourcePath() + "Resources.kvf";
    if (!LoadUIResources(path)) {
        GetLog().Log("KvOS", "Failed to open resource file %s", path.GetText());
        return false;
    }
    GetLog().Log("KvOS", "Resources loaded from %s", path.GetText());
    SetFramePainter(&m_framePainter);
    UpdateLocale();
    return true;
}

void KvosApp::UpdateLocale() {
    if (m_localeSettled) return;
    // The override or the system's locale settles the choice; so does the built-in en_US when neither names one.
    const CKvString locale = StartupLocale(GetSettings());
    m_localeSettled = true;
    if (locale.EqualsNoCase(m_uiLocale.GetText())) return;
    m_uiLocale = locale;
    CKvEnvironment& environment = CKvEnvironment::Instance();
    LoadLocalizedStrings(CKvDictionary::Instance(), environment.GetLocalizationPath(), locale, GetLog());
    // Every text is drawn again in the new language.
    m_root->InvalidateAll();
    RequestRedraw();
}

bool KvosApp::CreateDisplayOutput() {
    IKvSettings& settings = GetSettings();
    const std::uint32_t stereoMode =
        std::min<std::uint32_t>(settings.GetOrInitUInt("Application.OpenGLBlitter.Stereo", 0), 10);
    const bool tenBit = settings.GetOrInitBool("Application.OpenGLBlitter.Enable30BitOutput", false);
    GetLog().Log("OpenGL", "Initializing OpenGL...");
    auto* surface = new CKvGLHostWidget(DisplaySurfaceFormat(tenBit, stereoMode == 2), m_mainWidget.get());
    if (!surface->IsValid()) {
        GetLog().Log("OpenGL", "No OpenGL context could be made for the main window");
        delete surface;
        return false;
    }
    m_displaySurface = surface;
    InstallGlDriverOfCurrentContext();
    QOpenGLFunctions* gl = surface->GetContext()->functions();
    const auto text = [gl](GLenum name) {
        const GLubyte* value = gl->glGetString(name);
        return value ? reinterpret_cast<const char*>(value) : "(none)";
    };
    GetLog().Log("OpenGL", "Vendor: %s", text(GL_VENDOR));
    GetLog().Log("OpenGL", "Renderer: %s", text(GL_RENDERER));
    GetLog().Log("OpenGL", "Version: %s", text(GL_VERSION));
    const QSurfaceFormat& granted = surface->GetGrantedFormat();
    GetLog().Log("OpenGL", "Granted: red %d, green %d, blue %d, alpha %d, depth %d bits, %s, stereo %s",
                 granted.redBufferSize(), granted.greenBufferSize(), granted.blueBufferSize(),
                 granted.alphaBufferSize(), granted.depthBufferSize(),
                 granted.swapBehavior() == QSurfaceFormat::DoubleBuffer ? "double-buffered" : "single-buffered",
                 granted.stereo() ? "on" : "off");
    surface->setGeometry(0, 0, m_clientRect.Width(), m_clientRect.Height());
    surface->show();
    m_blitter = std::make_unique<CKvOpenGLBlitter>(stereoMode);
    if (!m_blitter->Initialize(surface)) {
        GetLog().Log("OpenGL", "The display output could not start on the main window's context");
        m_blitter.reset();
        return false;
    }
    m_blitter->SetRootContainer(m_root.get());
    // Grading needs ARB fragment programs on rectangle textures; without them the program runs on, ungraded.
    m_gradingSupported = m_blitter->IsDisplayUsable() && m_blitter->SupportsGpuCompositing();
    return true;
}

void KvosApp::RunLoop() {
    IKvSettings& settings = GetSettings();
    const std::int32_t busySleepMs = settings.GetInt("Application.BusySleep", -1);
    settings.Set(CKvString("Application.BusySleep"), busySleepMs);

    // Taken before the start-up thread reads the arguments, which would see the word as a composition argument.
    TakeEventRecordingArgument();
    m_startupThread = std::make_unique<CKvStartupThread>([this] { RunStartupWork(); });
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
        CreateOverlayWindows();
        CreateSubsystems();
        m_started = true;
        OnAfterStart();
        bool laterPass = false;
        while (m_running) {
            RunOneTick(laterPass, busySleepMs);
            laterPass = true;
        }
    }

    SetApplicationCommandSink(nullptr);
    // A quit during start-up leaves the start-up work running over the application's members: let it end first.
    m_startupThread->Wait();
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

namespace {

/// Keeps the placement from hearing of the window changes that the program makes itself.
struct CKvPlacementTrackingPause {
    explicit CKvPlacementTrackingPause(bool& tracking) : tracking(tracking), before(tracking) { tracking = false; }
    ~CKvPlacementTrackingPause() { tracking = before; }
    bool& tracking;
    const bool before;
};

}  // namespace

void KvosApp::CreatePlacement() {
    QRect available(0, 0, 800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) available = screen->availableGeometry();
    m_displayModes = KvMakeScreenDisplayModes();
    m_placement = std::make_unique<CKvMainWindowPlacement>(
        GetSettings(), *m_displayModes, &GetLog(),
        CKvRect{available.left(), available.top(), available.right(), available.bottom()});
}

void KvosApp::ShowMainWidgetByPlacement() {
    const CKvPlacementTrackingPause pause(m_placementTracking);
    // Without a window manager nobody maximises or fills the screen for us: the size is set first.
    switch (m_placement->GetState()) {
        case CKvMainWindowPlacement::FullScreen: {
            const CKvRect rect = m_placement->GetFullScreenRect();
            m_mainWidget->showFullScreen();
            m_mainWidget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
            break;
        }
        case CKvMainWindowPlacement::Maximised: {
            QRect available(0, 0, 800, 600);
            if (const QScreen* screen = QGuiApplication::primaryScreen()) available = screen->availableGeometry();
            m_mainWidget->showMaximized();
            m_mainWidget->setGeometry(available);
            break;
        }
        default: {
            const CKvRect& rect = m_placement->GetNormalRect();
            m_mainWidget->resize(std::max(rect.Width(), 1), std::max(rect.Height(), 1));
            m_mainWidget->move(rect.left, rect.top);
            m_mainWidget->showNormal();
            break;
        }
    }
}

void KvosApp::TrackPlacement() {
    if (!m_placement || !m_placementTracking || !m_mainWidget) return;
    if (m_mainWidget->isMinimized()) {
        m_placement->SetMinimised();
        return;
    }
    if (m_mainWidget->isMaximized())
        m_placement->SetMaximised();
    else
        m_placement->SetNormal();
    const QPoint place = m_mainWidget->pos();
    m_placement->StoreGeometry(
        {place.x(), place.y(), place.x() + m_mainWidget->width(), place.y() + m_mainWidget->height()});
}

void KvosApp::ToggleFullScreen() {
    if (!m_placement || !m_mainWidget) return;
    {
        const CKvPlacementTrackingPause pause(m_placementTracking);
        if (!m_placement->ToggleFullScreen()) {
            GetLog().Log("VideoModes", "The display could not switch to the video mode for full screen");
            return;
        }
        ShowMainWidgetByPlacement();
    }
    if (m_blitter) m_blitter->GetRefreshTiming().ReselectSyncDevice();  // the screen may run at another rate now
}

void KvosApp::PostToMainThread(std::function<void()> task) {
    const std::lock_guard lock(m_tasksMutex);
    m_tasks.push_back(std::move(task));
}

bool KvosApp::IsFullScreen() const {
    return m_placement && m_placement->GetState() == CKvMainWindowPlacement::FullScreen;
}

void KvosApp::RunOneTick(bool laterPass, std::int32_t busySleepMs) {
    m_tickBusy = false;
    if (Tick()) m_tickBusy = true;
    if (!m_running) return;

    // The start-up ticks run no window timers: the splash looks at its bar here, and goes once start-up is done.
    if (m_splash && !m_guiOn) m_splash->OnTimer(CKvSplashWindow::kRepaintTimer);
    if (!m_guiOn && laterPass && !m_startupThread->IsRunning()) {
        m_splash.reset();
        RegisterActions();
        m_actionsRegistered = true;
        OnStartupWorkDone();
        if (!m_running) return;
        m_guiOn = true;
        RequestRedraw();
        if (!m_gradingSupported) {
            const CKvString text = CKvDictionary::Instance().Translate(CKvString(
                "$$$/Application/ErrorDialogs/GraphicsDriverError/Text=Tintara has detected that your graphics card "
                "configuration does not support color grading."));
            GetLog().Log("OpenGL", "%s Please update your graphics card driver and relaunch Tintara.", text.GetText());
        }
    }
    bool uiAllowed = true;
    if (m_guiOn) {
        m_windowTimers.RunDue();
        bool pictureNew = false;
        if (ShowsComposition() && PlaybackStep(pictureNew, uiAllowed)) m_tickBusy = true;
        if (pictureNew) RequestPictureRedraw();
    }
    if (!m_guiOn) RequestPictureRedraw();
    if (m_root->IsInvalid() || m_root->IsRecomposeRequested()) RequestRedraw();
    // While fast playback runs only the picture is drawn again.
    if ((m_fullRedraw && uiAllowed) || m_pictureRedraw) Draw();

    const std::uint64_t now = Now();
    if (m_tickBusy) {
        if (now >= m_periodicDeadline) OnBusyTimer();
        m_periodicDeadline = now + kPeriodNs;
        if (busySleepMs >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(busySleepMs));
    } else {
        OnIdleTick();
        // Only busy ticks move the deadline on: half a second after the last busy tick every idle tick works.
        if (now >= m_periodicDeadline) {
            UpdateLocale();
            OnIdleTimer();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMs));
    }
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
    DispatchEvents(m_root.get());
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
            if (!notification && !m_pointerMovedByProgram) m_pointer = CKvPoint{mouse.x, mouse.y};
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

bool KvosApp::OnFilesDropped(const std::vector<CKvString>& paths) {
    if (paths.size() != 1 || !GetFileExtension(paths[0]).EqualsNoCase(".kvev")) return false;
    if (!StartPlayback(paths[0], false, false))
        GetLog().Log("KvOS", "Cannot replay the event recording %s", paths[0].GetText());
    return true;
}

bool KvosApp::ExecuteCommand(const CKvCommandMessage& message) {
    if (OnCommand(message)) return true;
    if (m_registry.Execute(message)) return true;
    OnUnhandledCommand(message);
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
}

bool KvosApp::HandleHostWidgetEvent(CKvHostWidget& widget, QEvent& event) {
    m_tickBusy = true;
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_qtEventSeen = true;
            return HandleKeyEvent(static_cast<QKeyEvent&>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            m_qtEventSeen = true;
            HandleMouseEvent(widget, static_cast<QMouseEvent&>(event));
            return true;
        case QEvent::Wheel:
            m_qtEventSeen = true;
            HandleWheelEvent(widget, static_cast<QWheelEvent&>(event));
            return true;
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            m_qtEventSeen = true;
            HandleTabletEvent(widget, static_cast<QTabletEvent&>(event));
            return true;
        case QEvent::Paint:
            if (m_running) RequestRedraw();
            return true;
        case QEvent::Resize:
            if (!widget.IsSecondary()) TrackPlacement();
            if (!widget.IsSecondary() && m_running) OnResize();
            return false;
        case QEvent::Move:
            if (!widget.IsSecondary()) TrackPlacement();
            return false;
        case QEvent::WindowStateChange:
            // The second window goes with the main one when that is minimised.
            if (!widget.IsSecondary() && m_secondaryWidget) m_secondaryWidget->setVisible(!m_mainWidget->isMinimized());
            if (!widget.IsSecondary()) TrackPlacement();
            return false;
        case QEvent::Close:
            m_running = false;
            event.ignore();
            return true;
        case QEvent::WindowActivate:
            RequestRedraw();
            return false;
        case QEvent::WindowDeactivate:
            // Another program that takes the focus takes the screen back from full screen.
            if (!widget.IsSecondary() && m_placement && m_placement->GetState() == CKvMainWindowPlacement::FullScreen)
                ToggleFullScreen();
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return HandleDrop(event);
        default:
            return false;
    }
}

bool KvosApp::HandleKeyEvent(QKeyEvent& event) {
    event.accept();
    const bool pressed = event.type() == QEvent::KeyPress;
    if (!pressed && event.isAutoRepeat()) return true;  // X repeats a held key as release and press pairs
    if (!m_inputEnabled) return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    bool shift = modifiers.testFlag(Qt::ShiftModifier);
    int code = event.key();
    if (code == Qt::Key_Backtab) {
        code = Qt::Key_Tab;
        shift = true;
    }
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (code == Qt::Key_Enter) {
            code = Qt::Key_Return;
        } else {
            if (code == Qt::Key_Comma) code = Qt::Key_Period;
            code |= int(Qt::KeypadModifier);
        }
    } else if (event.nativeVirtualKey() == kKeypadDecimalKeysym) {
        code = int(Qt::Key_Period) | int(Qt::KeypadModifier);
    }
    switch (code) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_Menu:
            PostModifierChange(shift, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier));
            break;
        default:
            break;
    }
    const QString text = event.text();
    const char16_t character = !text.isEmpty() && text.at(0).unicode() >= 32 ? char16_t(text.at(0).unicode()) : 0;
    PostKeyEvent(std::uint32_t(code), character, pressed, shift, modifiers.testFlag(Qt::ControlModifier),
                 modifiers.testFlag(Qt::AltModifier));
    return true;
}

void KvosApp::PostMouse(const CKvHostWidget& widget, int kind, int x, int y, const QInputEvent& input,
                        std::int32_t wheelDelta) {
    auto event = std::make_unique<CKvMouseEvent>(GetCaptureTarget(), EMouseKind(kind), x, y);
    const Qt::KeyboardModifiers modifiers = input.modifiers();
    event->shift = modifiers.testFlag(Qt::ShiftModifier);
    event->control = modifiers.testFlag(Qt::ControlModifier);
    event->alt = modifiers.testFlag(Qt::AltModifier);
    event->onSecondaryDisplay = widget.IsSecondary();
    event->wheelDelta = wheelDelta;
    PostEvent(std::move(event));
    NoteMouseActivity();
}

void KvosApp::HandleTabletEvent(CKvHostWidget& widget, QTabletEvent& event) {
    event.accept();  // no mouse events are made from it
    const QPoint at = event.position().toPoint();
    const CKvPoint point{at.x(), at.y()};
    std::vector<CKvPenInput::SPost> posts;
    if (event.type() == QEvent::TabletPress) {
        posts = m_pen.Press(point, event.pressure());
    } else if (event.type() == QEvent::TabletMove) {
        posts = m_pen.Move(point, event.pressure());
    } else {
        posts = m_pen.Release(point, event.pressure());
    }
    for (const CKvPenInput::SPost& post : posts) {
        auto mouse = std::make_unique<CKvMouseEvent>(GetCaptureTarget(), post.kind, post.at.x, post.at.y);
        const Qt::KeyboardModifiers modifiers = event.modifiers();
        mouse->shift = modifiers.testFlag(Qt::ShiftModifier);
        mouse->control = modifiers.testFlag(Qt::ControlModifier);
        mouse->alt = modifiers.testFlag(Qt::AltModifier);
        mouse->onSecondaryDisplay = widget.IsSecondary();
        mouse->fromTablet = true;
        mouse->pressure = post.pressure;
        PostEvent(std::move(mouse));
    }
    NoteMouseActivity();
}

void KvosApp::HandleMouseEvent(CKvHostWidget& widget, QMouseEvent& event) {
    event.accept();
    int kind = int(EMouseKind::Move);
    if (event.type() != QEvent::MouseMove) {
        // Press, release and double click of the left, right and middle buttons, in that order.
        const int step = event.type() == QEvent::MouseButtonPress     ? 0
                         : event.type() == QEvent::MouseButtonRelease ? 1
                                                                      : 2;
        switch (event.button()) {
            case Qt::LeftButton:
                kind = int(EMouseKind::LeftPress) + step;
                break;
            case Qt::RightButton:
                kind = int(EMouseKind::RightPress) + step;
                break;
            case Qt::MiddleButton:
                kind = int(EMouseKind::MiddlePress) + step;
                break;
            default:
                return;  // other buttons are not ours
        }
    }
    const QPoint at = event.position().toPoint();
    PostMouse(widget, kind, at.x(), at.y(), event, 0);
}

void KvosApp::HandleWheelEvent(CKvHostWidget& widget, QWheelEvent& event) {
    event.accept();
    // Fine-grained wheels and touch pads send fractions of a notch; they count once a whole notch has gathered.
    m_wheelRemainder += event.angleDelta().y();
    const std::int32_t notches = m_wheelRemainder / 120;
    if (notches == 0) return;
    m_wheelRemainder -= notches * 120;
    const QPoint at = event.position().toPoint();
    PostMouse(widget, int(EMouseKind::Wheel), at.x(), at.y(), event, -notches * 120);
    PostMouse(widget, int(EMouseKind::Move), at.x(), at.y(), event, -notches * 120);
}

bool KvosApp::HandleDrop(QEvent& event) {
    auto& drop = static_cast<QDropEvent&>(event);
    const auto localPaths = [](const QMimeData* data, std::vector<CKvString>& paths) {
        if (data == nullptr || !data->hasUrls()) return false;
        for (const QUrl& url : data->urls()) {
            const QString path = url.toLocalFile();
            if (path.isEmpty() || !path.startsWith('/')) return false;
            paths.emplace_back(path.toUtf8().constData());
        }
        return !paths.empty();
    };
    std::vector<CKvString> paths;
    switch (event.type()) {
        case QEvent::DragEnter:
            if (!localPaths(drop.mimeData(), paths)) return false;
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            return true;
        case QEvent::DragMove:
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            return true;
        case QEvent::DragLeave:
            event.accept();
            return true;
        default:
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            if (localPaths(drop.mimeData(), paths) && !OnFilesDropped(paths)) OpenDroppedFiles(paths);
            return true;
    }
}

void KvosApp::OnResize() {
    m_clientRect = CKvRect{0, 0, m_mainWidget->width(), m_mainWidget->height()};
    if (m_displaySurface != nullptr) m_displaySurface->setGeometry(m_mainWidget->rect());
    if (m_started) {
        (void)m_root->LayoutChildren(m_clientRect);
        m_root->InvalidateAll();
    }
    RequestRedraw();
}
