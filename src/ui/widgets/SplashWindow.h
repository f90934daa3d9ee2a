#pragma once

#include <atomic>

#include "core/Thread.h"
#include "ui/core/Window.h"

class CKvRasterImage;

/// The start-up picture with the legal notice and a progress bar that sweeps while the program starts. A thread
/// of its own ("SplashWnd") moves the bar; the UI thread repaints when it moved, so only the UI thread touches the
/// window.
class CKvSplashWindow : public CKvWindow, private CKvThread {
public:
    /// The step of the bar every 10 ms: a sweep from empty to full takes 2 seconds.
    static constexpr double kStep = 0.005;
    /// How often the UI thread looks at the bar, in seconds.
    static constexpr double kRepaintInterval = 0.02;
    static constexpr std::int32_t kRepaintTimer = 0;

    /// A visible window with the picture of that name; starts the thread.
    CKvSplashWindow(CKvWindowContainer* parent, const char* imageName);
    /// Stops the thread (waiting up to 500 ms) before the window goes.
    ~CKvSplashWindow() override;

    /// The picture's size, centred on the rect's centre.
    void CentreInRect(const CKvRect& rect);
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Below 0 until the first sweep begins; then from 0 to 1.
    [[nodiscard]] double GetProgress() const { return m_progress.load(std::memory_order_relaxed); }
    /// Moves the bar one step, as the thread does every 10 ms.
    void Advance();

private:
    void Run() override;

    const CKvRasterImage* m_image;  // the UI resources'
    std::atomic<double> m_progress{-1.0};
    double m_paintedProgress = -1.0;  // UI thread
};
