#include "app/GLHostWidget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "core/GlExtensions.h"

namespace {

// Drawing into a native window inside a container; the container draws nothing of its own.
class CKvGLSurfaceWindow : public QWindow {
public:
    explicit CKvGLSurfaceWindow(const QSurfaceFormat& format) {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlag(Qt::WindowTransparentForInput, true);
        setFormat(format);
    }

    /// Set when the window lost what it showed, cleared by a whole swap: until then only whole swaps show it.
    bool lostFrame = true;

protected:
    void exposeEvent(QExposeEvent* event) override {
        lostFrame = true;
        QWindow::exposeEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        lostFrame = true;
        QWindow::resizeEvent(event);
    }
};

CKvGLSurfaceWindow& SurfaceWindow(QWindow* window) {
    return static_cast<CKvGLSurfaceWindow&>(*window);
}

const char* CurrentGetString(std::uint32_t name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<const char*>(context->functions()->glGetString(name)) : nullptr;
}

std::uint32_t CurrentGetError() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions()->glGetError() : 0;
}

void* CurrentGetProcAddress(const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

QSurfaceFormat DisplaySurfaceFormat(bool tenBit, bool stereo) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(tenBit ? 10 : 8);
    format.setGreenBufferSize(tenBit ? 10 : 8);
    format.setBlueBufferSize(tenBit ? 10 : 8);
    format.setAlphaBufferSize(tenBit ? 2 : 8);
    format.setDepthBufferSize(8);
    format.setStencilBufferSize(0);
    format.setSamples(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setStereo(stereo);
    return format;
}

void InstallGlDriverOfCurrentContext() {
    CKvGlDriver driver;
    driver.getString = &CurrentGetString;
    driver.getError = &CurrentGetError;
    driver.getProcAddress = &CurrentGetProcAddress;
    SetGlDriver(driver);
    LoadGlEntryPoints();
}

CKvGLHostWidget::CKvGLHostWidget(const QSurfaceFormat& requested, QWidget* parent, CKvGLHostWidget* shareWith)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);

    m_surface = new CKvGLSurfaceWindow(requested);
    m_container = QWidget::createWindowContainer(m_surface, this);
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_container->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    m_surface->create();

    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(requested);
    if (shareWith != nullptr) m_context->setShareContext(shareWith->GetContext());
    m_valid = m_context->create() && m_context->makeCurrent(m_surface);
    if (m_valid) m_granted = m_context->format();
}

CKvGLHostWidget::~CKvGLHostWidget() {
    if (m_context && QOpenGLContext::currentContext() == m_context.get()) m_context->doneCurrent();
}

bool CKvGLHostWidget::MakeCurrent() {
    return m_valid && m_context->makeCurrent(m_surface);
}

void CKvGLHostWidget::SwapBuffers() {
    if (!m_valid || !m_surface->isExposed()) return;
    m_context->swapBuffers(m_surface);
    SurfaceWindow(m_surface).lostFrame = false;
    m_swapped = true;
}

void CKvGLHostWidget::PrepareFrame() {
    if (m_swapped || !m_valid || !m_surface->isExposed() || QOpenGLContext::currentContext() != m_context.get()) return;
    QOpenGLFunctions& gl = *m_context->functions();
    float kept[4] = {};
    gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, kept);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glClearColor(kept[0], kept[1], kept[2], kept[3]);
    SwapBuffers();
}

bool CKvGLHostWidget::CanPresentParts() {
    if (!m_valid || !m_surface->isExposed() || SurfaceWindow(m_surface).lostFrame) return false;
    return QOpenGLContext::currentContext() == m_context.get() && m_partialCopy.IsAvailable();
}

void CKvGLHostWidget::PresentParts(const std::vector<CKvRect>& parts) {
    if (!CanPresentParts()) return;
    m_partialCopy.Copy(parts, GetSurfaceSize().height());
}

QSize CKvGLHostWidget::GetSurfaceSize() const {
    return m_surface->size() * m_surface->devicePixelRatio();
}

bool CKvGLHostWidget::IsExposed() const {
    return m_surface->isExposed();
}

CKvSize CKvGLHostWidget::GetClientSize() const {
    const QSize size = GetSurfaceSize();
    return CKvSize{size.width(), size.height()};
}

double CKvGLHostWidget::GetRefreshRate() const {
    const QScreen* screen = m_surface->screen();
    return screen ? screen->refreshRate() : 0.0;
}
