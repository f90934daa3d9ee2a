#pragma once

#include <cstdint>
#include <vector>

#include "core/Rect.h"

class CKvGLRenderTarget;

/// The platform's side of one OpenGL context: the Qt host's context in the program, a surfaceless EGL context in
/// the tests. Owned by whoever created the drawing surface.
class IKvGLNativeContext {
public:
    virtual ~IKvGLNativeContext() = default;
    /// Makes the context current on the calling thread; false when the platform refuses.
    [[nodiscard]] virtual bool MakeCurrent() = 0;
    virtual void SwapBuffers() {}
    /// Called with the context current before a frame is drawn, the scissor test off: lets the platform bring the
    /// back buffer to the window's size first.
    virtual void PrepareFrame() {}
    /// Whether `PresentParts` can show parts of the back buffer now. False where the platform cannot, and after the
    /// window lost what it showed (exposed, resized) until the next whole swap.
    [[nodiscard]] virtual bool CanPresentParts() { return false; }
    /// Shows `parts` of the back buffer (window pixels, y down) and keeps the rest of what the window shows; the back
    /// buffer keeps its contents.
    virtual void PresentParts(const std::vector<CKvRect>& parts) { (void)parts; }
    /// 0 off, 1 vertical sync; ignored where the platform cannot.
    virtual void SetSwapInterval(int interval) { (void)interval; }
    /// The native drawable handle for the SDI output; null where there is none.
    [[nodiscard]] virtual void* GetDeviceContext() { return nullptr; }
};

/// One OpenGL context with its stack of saved scissor states. Exactly one context is current at a time, and
/// making one current always unbinds the bound render target first. Used on the thread that owns the context.
class CKvGLContext {
public:
    /// Borrows `native`, which must outlive this object.
    explicit CKvGLContext(IKvGLNativeContext* native, CKvGLContext* shareWith = nullptr);
    ~CKvGLContext();
    CKvGLContext(const CKvGLContext&) = delete;
    CKvGLContext& operator=(const CKvGLContext&) = delete;

    /// Unbinds the bound render target, makes the native context current and records this one as current.
    bool MakeCurrent();
    [[nodiscard]] static CKvGLContext* Current();
    [[nodiscard]] bool IsCurrent() const { return Current() == this; }
    void SetSwapInterval(int interval);
    void SwapBuffers();
    [[nodiscard]] bool CanPresentParts() { return m_native->CanPresentParts(); }
    void PresentParts(const std::vector<CKvRect>& parts) { m_native->PresentParts(parts); }
    [[nodiscard]] void* GetDeviceContext() { return m_native->GetDeviceContext(); }
    [[nodiscard]] CKvGLContext* GetShareContext() const { return m_shareWith; }

    /// Saves whether scissoring is on, and its box when it is.
    void PushScissor();
    /// Saves a marker that `PopToMarker` stops at.
    void PushScissorMarker();
    /// Drops markers on top, then restores the topmost saved state.
    void PopScissor();
    /// Restores saved states until a marker, which it drops.
    void PopToMarker();
    void ClearScissorStack();
    /// Scissors to `rect` (window pixels, y down, exclusive right and bottom). With a render target bound the
    /// rectangle is in the target's drawing coordinates; on a window or a flipped target it is flipped against
    /// the viewport height. With `intersect` and
    /// scissoring on the box is intersected with the current one. Returns whether the box is empty.
    bool SetScissor(const CKvRect& rect, bool intersect);
    [[nodiscard]] std::size_t GetScissorDepth() const { return m_scissors.size(); }

private:
    struct SavedScissor {
        bool marker = false;
        bool enabled = false;
        std::int32_t box[4] = {};
    };
    void Apply(const SavedScissor& saved);

    IKvGLNativeContext* m_native;
    CKvGLContext* m_shareWith;
    std::vector<SavedScissor> m_scissors;
};

/// The render target drawn into now, or null while drawing goes to a window. Process-wide, like the current
/// context; only the GL thread touches it.
[[nodiscard]] CKvGLRenderTarget*& BoundRenderTarget();
