#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/Progress.h"
#include "core/String.h"
#include "panels/grading/MatrixEstimation.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvProgressBar;

/// The detailed window of a matrix estimation: the chart's reference colours and each set of measured colours the
/// worker reports (with their deviation from the references), pausing after each report while "Automatically
/// pause after each color update" is ticked and always at the final colours, until Resume (Finish) is pressed.
/// The worker calls `ShowColours` and the progress side from its thread; they only record, and the main thread
/// shows what was recorded on a timer. `Release` lets a waiting worker go, so that it can be stopped.
class CKvMatrixEstimationPanel final : public CKvWindow, public IKvProgress, public IKvColourReport {
public:
    static constexpr std::int32_t kRefreshTimer = 1;

    explicit CKvMatrixEstimationPanel(CKvWindowContainer* parent);
    ~CKvMatrixEstimationPanel() override;

    // The worker's side; any thread.
    void SetText(const CKvString& text) override;
    void SetProgress(double fraction) override;
    [[nodiscard]] bool IsAborted() override;
    /// Waits until the colours are shown and, when the panel pauses, until Resume; returns at once after Release.
    void ShowColours(const CKvString& title, const std::array<std::array<float, 3>, 24>& colours) override;
    /// No report waits any longer, now or later.
    void Release();

    /// The root of the summed squared differences of the colours from the chart's references.
    [[nodiscard]] static double Deviation(const std::array<std::array<float, 3>, 24>& colours);

    [[nodiscard]] CKvButton& GetResumeButton() const { return *m_resume; }
    [[nodiscard]] CKvButton& GetAbortButton() const { return *m_abort; }
    [[nodiscard]] CKvCheckButton& GetAutoPauseBox() const { return *m_autoPause; }
    /// The title and deviation text of the report on screen; empty before the first.
    [[nodiscard]] CKvString GetShownTitle() const { return m_shownTitle; }
    [[nodiscard]] CKvString GetShownDeviation() const { return m_shownDeviation; }

    bool OnEvent(CKvEvent& event) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    /// Takes what the worker recorded onto the screen. Main thread.
    void TakeReports();

    CKvProgressBar* m_bar = nullptr;  // child windows, deleted with the window
    CKvCheckButton* m_autoPause = nullptr;
    CKvButton* m_resume = nullptr;
    CKvButton* m_abort = nullptr;

    // What the main thread shows.
    std::array<std::array<float, 3>, 24> m_shown{};
    bool m_hasShown = false;
    CKvString m_shownTitle;
    CKvString m_shownDeviation;

    struct Guarded {  // by m_mutex
        CKvString caption;
        double progress = 0;
        bool captionPending = false;
        CKvString title;
        std::array<std::array<float, 3>, 24> colours{};
        bool colourPending = false;  // recorded, not yet shown
        bool pauses = false;         // the report on screen waits for Resume
        bool paused = false;
        bool aborted = false;
        bool released = false;
        bool autoPause = true;  // the box's state, for the worker
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Guarded m_guarded;
};
