#include "app/KvosApp.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabletEvent>
#include <QWheelEvent>

#include "app/GLHostWidget.h"
#include "app/HostWidget.h"
#include "core/Logger.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/OpenGLBlitter.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"
#include "ui/core/WindowContainer.h"

void KvosApp::SetWindowIconFromBundle() {
    if (g_UIResources == nullptr || !g_UIResources->HasImage("IconTN")) return;
    const CKvRasterImage* icon = g_UIResources->GetImage("IconTN");
    if (icon == nullptr || icon->GetBytesPerPixel() < 3 || icon->GetWidth() == 0 || icon->GetHeight() == 0) return;
    const int width = int(icon->GetWidth());
    const int height = int(icon->GetHeight());
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);  // as the bundle's 4-byte pixels are
    if (image.isNull()) return;
    const std::uint32_t bytes = icon->GetBytesPerPixel();
    const bool bgr = icon->GetChannelOrder() == EChannelOrder::Bgr;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = icon->GetRows()[y];
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += bytes) {
            const int alpha = bytes >= 4 ? in[3] : 255;
            out[x] = qRgba(bgr ? in[2] : in[0], in[1], bgr ? in[0] : in[2], alpha);
        }
    }
    m_mainWidget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

QWidget* KvosApp::GetSecondaryWidget() const {
    return m_secondaryWidget.get();
}

bool KvosApp::IsSecondaryDisplayActive() const {
    return m_blitter && (m_secondaryWidget || m_blitter->IsSdiRunning());
}

void KvosApp::RecomposeSecondaryDisplay() {
    // Those windows go out with the picture.
    if (m_blitter) m_blitter->MarkPictureDirty();
    RequestPictureRedraw();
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

bool KvosApp::IsFullScreen() const {
    return m_placement && m_placement->GetState() == CKvMainWindowPlacement::FullScreen;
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

void KvosApp::OnResize() {
    m_clientRect = CKvRect{0, 0, m_mainWidget->width(), m_mainWidget->height()};
    if (m_displaySurface != nullptr) m_displaySurface->setGeometry(m_mainWidget->rect());
    if (m_started) {
        (void)m_root->LayoutChildren(m_clientRect);
        m_root->InvalidateAll();
    }
    RequestRedraw();
}
