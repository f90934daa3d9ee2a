#include "app/KvosApp.h"

#include <QApplication>
#include <QClipboard>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <clocale>
#include <exception>

#include "app/GLHostWidget.h"
#include "app/HostWidget.h"
#include "app/LogoWindow.h"
#include "app/PointerWindow.h"
#include "app/QuitAction.h"
#include "app/UIPreferencesRelay.h"
#include "core/Clock.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Localization.h"
#include "core/Logger.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/OpenGLBlitter.h"
#include "raster/UIResources.h"
#include "timeline/clips/ShotClip.h"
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

// Qt's argument vector: one word, so that Qt reads none of the user's options.
int s_qtArgc = 1;
char s_qtArgv0[] = "App";
char* s_qtArgv[] = {s_qtArgv0, nullptr};

// A window asked for a picture that the bundle lacks and shows "_notfound": worth one line for each name.
class MissingImageLog final : public IKvMissingImageListener {
public:
    void OnImageMissing(const char* name, bool first) override {
        if (first) CKvEnvironment::Instance().GetLogger().Log("KvOS", "No picture %s in the resource bundle", name);
    }
};
MissingImageLog s_missingImageLog;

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
    m_applicationEvents = std::make_unique<CKvApplicationEventFilter>(*this);
    m_qtApplication->installEventFilter(m_applicationEvents.get());
    RestoreCLocale();
    QCoreApplication::setOrganizationName("Velmora");
    m_quitAction = KvMakeQuitAction([this] { Quit(); });
    m_applicationName = CKvEnvironment::Instance().GetProductName();
    m_root = std::make_unique<CKvWindowContainer>(this);
    m_ownTarget = std::make_unique<CKvEventTarget>(this, false);
    m_hoverTracker = std::make_unique<CKvHoverTracker>(*m_root, *this);
    m_periodicDeadline = CKvClock::Instance().Now() + kPeriodNs;
}

KvosApp::~KvosApp() {
    SetApplicationCommandSink(nullptr);
    m_startupThread.reset();
    m_remoteServer.reset();
    // Windows first (their surfaces are the display's), then the display, then the Qt windows it draws into.
    m_ownTarget.reset();
    m_preferencesRelay.reset();
    m_pointerWindow.reset();
    m_pointerOverlays.reset();
    m_splash.reset();
    m_logo.reset();
    m_dragImage.reset();
    m_caption.reset();
    m_root.reset();
    m_hoverTracker.reset();
    SetDisplayBlitter(nullptr);
    m_blitter.reset();
    m_secondaryWidget.reset();
    m_mainWidget.reset();
    if (HasUIHost() && &GetUIHost() == this) SetUIHost(nullptr);
    if (GetFramePainter() == &m_framePainter) SetFramePainter(nullptr);
    SetMissingImageListener(nullptr);
    UnloadUIResources();
    if (s_application == this) s_application = nullptr;
    m_qtApplication->removeEventFilter(m_applicationEvents.get());
    m_qtApplication.reset();
}

void KvosApp::SetApplicationName(const CKvString& name) {
    const QString translated = QCoreApplication::translate("KvosApp", name.GetText());
    QCoreApplication::setApplicationName(translated);
    m_applicationName = name;
    if (m_mainWidget) m_mainWidget->setWindowTitle(translated);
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

CKvString KvosApp::GetClipboardText() const {
    return CKvString(QGuiApplication::clipboard()->text().toUtf8().constData());
}

void KvosApp::SetClipboardText(const CKvString& text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.GetText(), text.GetLength()));
}

int KvosApp::Run() {
    try {
        if (!LoadResources()) {
            GetLog().Log("KvOS", "Failed to initialize general modules.");
            return NoResources;
        }
        m_mainWidget = std::make_unique<CKvHostWidget>(*this, false);
        m_mainWidget->setWindowTitle(QCoreApplication::translate("KvosApp", m_applicationName.GetText()));
        m_mainWidget->setCursor(Qt::ArrowCursor);
        SetWindowIconFromBundle();
        if (!CreateDisplayOutput()) {
            SetDisplayBlitter(nullptr);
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
    SetMissingImageListener(&s_missingImageLog);
    SetFramePainter(&m_framePainter);
    m_preferencesRelay = std::make_unique<CKvUIPreferencesRelay>(*m_root);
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
    m_blitter->ReadChannelSettings(settings);
    m_blitter->SetRootContainer(m_root.get());
    // The panels reach the display through it: the editors' overlays, the samplers' probes.
    SetDisplayBlitter(m_blitter.get());
    // Grading needs ARB fragment programs on rectangle textures; without them the program runs on, ungraded.
    m_gradingSupported = m_blitter->IsDisplayUsable() && m_blitter->SupportsGpuCompositing();
    // The same programs convert a source's YCbCr pictures: shots built from now on may ask for them.
    KvSetDisplayRunsFragmentPrograms(m_gradingSupported);
    return true;
}

bool KvosApp::ExecuteCommand(const CKvCommandMessage& message) {
    if (OnCommand(message)) return true;
    return m_registry.Execute(message);
}
