#pragma once

// A display window without a screen: a compatibility OpenGL context on a Mesa pbuffer of a fixed size, whose
// frame buffer 0 the blitter draws into as it would into a window. Current on the creating thread; core's driver
// table is filled from it.

#include <EGL/egl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compositing/gl/GLContext.h"
#include "playback/display/DisplayBlitter.h"

class CPbufferWindow final : public IKvDisplayWindow, public IKvGLNativeContext {
public:
    /// With `shareWith`, a second window on the same display whose context shares its textures.
    CPbufferWindow(std::int32_t width, std::int32_t height, double refreshRate = 60.0,
                   CPbufferWindow* shareWith = nullptr);
    ~CPbufferWindow() override;
    CPbufferWindow(const CPbufferWindow&) = delete;
    CPbufferWindow& operator=(const CPbufferWindow&) = delete;

    /// Empty when the window works; else why it could not be made.
    [[nodiscard]] const std::string& GetFailure() const { return m_failure; }

    [[nodiscard]] IKvGLNativeContext& GetNativeContext() override { return *this; }
    [[nodiscard]] CKvSize GetClientSize() const override { return {m_width, m_height}; }
    [[nodiscard]] double GetRefreshRate() const override { return m_rate; }
    [[nodiscard]] bool MakeCurrent() override;
    void SwapBuffers() override;
    /// With `KeepShownFrame`, shows `parts` of the back buffer alone, unless told to refuse them (as a window does
    /// after an expose).
    [[nodiscard]] bool CanPresentParts() override { return m_keepsShown && !m_refusesParts; }
    void RefuseParts(bool refuse) { m_refusesParts = refuse; }
    void PresentParts(const std::vector<CKvRect>& parts) override;
    /// Keeps what the window shows apart from what is drawn, as a window's front buffer: a swap shows the whole back
    /// buffer and leaves it undefined (filled with magenta), a present of parts shows those alone.
    void KeepShownFrame();
    /// What the window shows, as `ReadPixels` (with `KeepShownFrame`).
    [[nodiscard]] const std::vector<std::uint32_t>& GetShown() const { return m_shown; }
    [[nodiscard]] int GetPartPresentCount() const { return m_partPresents; }
    void SetSwapInterval(int interval) override { m_interval = interval; }
    /// Swaps with an interval then wait for the refresh, as a screen's do.
    void PaceSwaps() { m_paced = true; }

    /// The window's pixels, RGBA 8-bit, row 0 at the top.
    [[nodiscard]] std::vector<std::uint32_t> ReadPixels();
    /// Red in the lowest byte, alpha in the highest.
    [[nodiscard]] std::uint32_t PixelAt(std::int32_t x, std::int32_t y);
    [[nodiscard]] int GetSwapCount() const { return m_swaps; }
    [[nodiscard]] int GetSwapInterval() const { return m_interval; }

private:
    std::int32_t m_width, m_height;
    double m_rate;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    std::string m_failure;
    int m_swaps = 0;
    int m_partPresents = 0;
    bool m_keepsShown = false;
    bool m_refusesParts = false;
    std::vector<std::uint32_t> m_shown;
    int m_interval = -1;
    bool m_paced = false;
    std::chrono::steady_clock::time_point m_lastSwap;
    bool m_ownsDisplay = true;
};
