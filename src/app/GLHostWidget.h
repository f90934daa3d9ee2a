#pragma once

#include <QSurfaceFormat>
#include <QWidget>
#include <memory>

#include "app/GlxPartialCopy.h"
#include "compositing/gl/GLContext.h"
#include "playback/display/DisplayBlitter.h"

class QOpenGLContext;
class QWindow;

/// The Qt widget that carries an OpenGL drawing surface: a native window of OpenGL kind inside a window
/// container, with a compatibility context of our own, so that drawing goes to frame buffer 0 and buffers are
/// swapped only when the display asks. The surface and its container are transparent for input, so that keys and
/// the mouse reach the parent widget. Lives on the main thread.
///
/// It is the display's window and its native context.
class CKvGLHostWidget : public QWidget, public IKvDisplayWindow, public IKvGLNativeContext {
public:
    /// Creates the surface and the context with the requested format, sharing textures with `shareWith` when it
    /// is given. `IsValid` tells whether the context could be made.
    CKvGLHostWidget(const QSurfaceFormat& requested, QWidget* parent, CKvGLHostWidget* shareWith = nullptr);
    ~CKvGLHostWidget() override;

    [[nodiscard]] bool IsValid() const { return m_valid; }
    /// What the driver granted: a request for stereo or 10 bits "succeeds" without them.
    [[nodiscard]] const QSurfaceFormat& GetGrantedFormat() const { return m_granted; }
    [[nodiscard]] QOpenGLContext* GetContext() const { return m_context.get(); }

    /// Makes the context current on the surface; false when that fails.
    [[nodiscard]] bool MakeCurrent() override;
    /// Shows the back buffer. Nothing happens while the surface is not on screen: swapping a window that is not
    /// exposed is undefined.
    void SwapBuffers() override;
    /// Before the first frame on screen: one swap of a cleared buffer. Mesa's software rasteriser keeps the size
    /// that a window had when it was made current until its next swap, so the first frame would be drawn at the
    /// surface's creation size and show as a corner of the interface.
    void PrepareFrame() override;
    /// Where the driver copies parts of the back buffer (GLX_MESA_copy_sub_buffer, which Mesa's software rasteriser
    /// offers), and the surface has shown a whole frame since it was last exposed or resized.
    [[nodiscard]] bool CanPresentParts() override;
    void PresentParts(const std::vector<CKvRect>& parts) override;

    // The display's window.
    [[nodiscard]] IKvGLNativeContext& GetNativeContext() override { return *this; }
    [[nodiscard]] CKvSize GetClientSize() const override;
    [[nodiscard]] double GetRefreshRate() const override;
    /// The surface's size in pixels.
    [[nodiscard]] QSize GetSurfaceSize() const;
    [[nodiscard]] bool IsExposed() const;

private:
    QWindow* m_surface = nullptr;  // owned by its container, a child of this widget
    QWidget* m_container = nullptr;
    std::unique_ptr<QOpenGLContext> m_context;
    QSurfaceFormat m_granted;
    bool m_valid = false;
    bool m_swapped = false;           // a swap since the surface was made: the back buffer follows the window's size
    CKvGlxPartialCopy m_partialCopy;  ///< parts of the back buffer shown without a swap
};

/// The format of the main display surface: 8 bits a channel (10 for red, green and blue and 2 for alpha with
/// `tenBit`), alpha, a depth buffer, double buffering, no stencil, no multisampling, stereo buffers when asked.
[[nodiscard]] QSurfaceFormat DisplaySurfaceFormat(bool tenBit, bool stereo);

/// Makes the core library's OpenGL entry points and queries go through the context that is current now.
void InstallGlDriverOfCurrentContext();
