#pragma once

#include <atomic>
#include <memory>

#include "core/Mutex.h"
#include "core/Progress.h"
#include "ui/core/Window.h"

class CKvButton;

/// A bar that fills from the left by its value (0 to 1), with a caption in its middle. With auto-hide it shows
/// only while its value is not 0. Main thread only.
class CKvProgressBar : public CKvWindow {
public:
    CKvProgressBar(CKvWindowContainer* parent, const CKvRect& rect, bool autoHide, bool visible);

    /// Nothing for a value within 1e-9 of the current one.
    void SetValue(double value);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] double GetValue() const { return m_value; }
    /// Drawn centred in the bar; the owner sets it.
    CKvString caption;

private:
    double m_value = 0;
    bool m_autoHide;
};

/// A box with a title, a text, a progress bar and optionally an abort button, through which a background job
/// reports. Whoever makes it shows it, makes it the root's active child, hands the job its `IKvProgress` side and
/// deletes it when the job has ended. The job's reports only mark the box; the UI thread repaints it on a timer.
class CKvProgressDialog : public CKvWindow, public IKvProgress {
public:
    static constexpr std::int32_t kRefreshTimer = 0;
    /// Seconds between looks at the job's reports.
    static constexpr double kRefreshInterval = 0.05;

    /// Hidden; `abortLabel` empty for a box without an abort button.
    CKvProgressDialog(CKvWindowContainer* parent, const CKvString& title, const CKvString& text,
                      const CKvString& abortLabel);
    ~CKvProgressDialog() override;

    bool OnEvent(CKvEvent& event) override;
    /// Showing clears an earlier abort request.
    void SetVisible(bool visible) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    /// Runs only while the box is shown.
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    void SetText(const CKvString& text) override;
    void SetProgress(double fraction) override;
    [[nodiscard]] bool IsAborted() override { return m_abortRequested.load(std::memory_order_acquire); }

    [[nodiscard]] CKvProgressBar& GetProgressBar() const { return *m_bar; }
    [[nodiscard]] CKvButton* GetAbortButton() const { return m_abortButton.get(); }

private:
    std::unique_ptr<CKvButton> m_abortButton;
    std::unique_ptr<CKvProgressBar> m_bar;
    std::atomic<bool> m_abortRequested{false};
    CKvString m_title;
    CKvString m_text;
    CKvMutex m_mutex;
    struct Reported {  // by m_mutex
        CKvString caption;
        double progress = 0;
    } m_reported;
    std::atomic<bool> m_reportPending{false};
};
