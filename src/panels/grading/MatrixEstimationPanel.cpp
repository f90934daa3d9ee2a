#include "panels/grading/MatrixEstimationPanel.h"

#include <algorithm>
#include <cmath>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "panels/grading/ClipPropertiesPaint.h"
#include "panels/grading/ColourMatrixSolver.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"

namespace {

constexpr const char* kAutoPauseKey = "Application.MatrixEstimation.AutoPause";
constexpr double kRefreshInterval = 0.05;  // seconds between looks at the worker's reports

bool IsFinal(const CKvString& title) {
    return title.Left(12).EqualsNoCase("Final colors");
}

/// 6 x 4 swatches in `rect`, `gap` pixels apart.
void DrawSwatches(CKvPaintScope& scope, const CKvRect& rect, std::int32_t gap,
                  const std::array<std::array<float, 3>, 24>& colours) {
    const std::int32_t w = (rect.Width() - 5 * gap) / 6;
    const std::int32_t h = (rect.Height() - 3 * gap) / 4;
    for (std::int32_t k = 0; k < 24; ++k) {
        const std::int32_t c = k % 6, r = k / 6;
        const auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        const auto& colour = colours[std::size_t(k)];
        const std::uint32_t packed = 0xFF000000u | byte(colour[2]) << 16 | byte(colour[1]) << 8 | byte(colour[0]);
        scope.FillRect(
            {rect.left + c * w, rect.top + r * h, rect.left + (c + 1) * w - gap, rect.top + (r + 1) * h - gap}, packed,
            false);
    }
}

}  // namespace

CKvMatrixEstimationPanel::CKvMatrixEstimationPanel(CKvWindowContainer* parent)
    : CKvWindow(parent, {0, 0, 300, 510}, {.visible = true, .noSurface = false}, CKvString("MatrixEstimation")) {
    SetBackground(0xFF1C1C1Cu);
    SetMovable(true);
    CKvWindowContainer* children = &GetChildren();
    m_bar = new CKvProgressBar(children, {50, 330, 250, 350}, false, true);
    const bool autoPause = CKvEnvironment::Instance().GetUserSettings().GetBool(CKvString(kAutoPauseKey), true);
    m_autoPause = new CKvCheckButton(children, {10, 462, 290, 478}, true,
                                     CKvString("Automatically pause after each color update"), autoPause, 0,
                                     CKvString("AutoPause"));
    m_guarded.autoPause = autoPause;
    CKvButtonOptions resume;
    resume.text = CKvString("Resume");
    m_resume = new CKvButton(children, {30, 480, 140, 500}, resume);
    m_resume->SetEnabled(false);
    CKvButtonOptions abort;
    abort.text = CKvString("Abort");
    m_abort = new CKvButton(children, {160, 480, 270, 500}, abort);
    if (parent != nullptr) parent->SetActiveChild(this);
    GetWindowTimers().SetTimer(this, kRefreshTimer, kRefreshInterval);
}

CKvMatrixEstimationPanel::~CKvMatrixEstimationPanel() {
    Release();
    CKvEnvironment::Instance().GetUserSettings().Set(CKvString(kAutoPauseKey), m_autoPause->IsChecked());
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kRefreshTimer);
}

void CKvMatrixEstimationPanel::SetText(const CKvString& text) {
    const std::lock_guard lock(m_mutex);
    m_guarded.caption = text;
    m_guarded.captionPending = true;
}

void CKvMatrixEstimationPanel::SetProgress(double fraction) {
    const std::lock_guard lock(m_mutex);
    m_guarded.progress = fraction;
    m_guarded.captionPending = true;
}

bool CKvMatrixEstimationPanel::IsAborted() {
    const std::lock_guard lock(m_mutex);
    return m_guarded.aborted;
}

double CKvMatrixEstimationPanel::Deviation(const std::array<std::array<float, 3>, 24>& colours) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 24; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = double(colours[k][c]) - double(ChartReferenceColours()[k][c]);
            sum += d * d;
        }
    }
    return std::sqrt(sum);
}

void CKvMatrixEstimationPanel::ShowColours(const CKvString& title,
                                           const std::array<std::array<float, 3>, 24>& colours) {
    std::unique_lock lock(m_mutex);
    if (m_guarded.released) return;
    m_guarded.title = title;
    m_guarded.colours = colours;
    m_guarded.colourPending = true;
    m_guarded.pauses = m_guarded.autoPause || IsFinal(title);
    m_guarded.paused = m_guarded.pauses;
    // Shown first, then held while paused; Release or Abort lets the worker go on to its end.
    m_changed.wait(lock, [&] {
        return m_guarded.released || m_guarded.aborted || (!m_guarded.colourPending && !m_guarded.paused);
    });
}

void CKvMatrixEstimationPanel::Release() {
    {
        const std::lock_guard lock(m_mutex);
        m_guarded.released = true;
    }
    m_changed.notify_all();
}

void CKvMatrixEstimationPanel::TakeReports() {
    bool shown = false;
    bool pauses = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_guarded.captionPending) {
            m_bar->caption = m_guarded.caption;
            m_bar->SetValue(m_guarded.progress);
            m_bar->Invalidate();
            m_guarded.captionPending = false;
        }
        if (m_guarded.colourPending) {
            m_shown = m_guarded.colours;
            m_hasShown = true;
            m_shownTitle = m_guarded.title;
            m_shownDeviation =
                CKvString("Standard deviation: ") + CKvString::FromDouble(Deviation(m_shown), 5, false, true);
            m_guarded.colourPending = false;
            pauses = m_guarded.pauses;
            shown = true;
        }
    }
    if (!shown) return;
    m_changed.notify_all();
    m_bar->SetVisible(false);
    m_abort->SetEnabled(false);
    if (pauses) {
        m_resume->SetEnabled(true);
        m_resume->SetText(CKvString(IsFinal(m_shownTitle) ? "Finish" : "Resume"));
    }
    Invalidate();
}

bool CKvMatrixEstimationPanel::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->source == m_resume) {
            {
                const std::lock_guard lock(m_mutex);
                m_guarded.paused = false;
            }
            m_changed.notify_all();
            m_resume->SetEnabled(false);
            m_abort->SetEnabled(true);
        } else if (button->source == m_abort) {
            {
                const std::lock_guard lock(m_mutex);
                m_guarded.aborted = true;
            }
            m_changed.notify_all();
        }
        return true;
    }
    if (const auto* check = dynamic_cast<const CKvCheckButtonEvent*>(&event); check && check->source == m_autoPause) {
        const std::lock_guard lock(m_mutex);
        m_guarded.autoPause = check->checked;
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvMatrixEstimationPanel::OnTimer(std::int32_t id) {
    if (id == kRefreshTimer) {
        TakeReports();
        return;
    }
    CKvWindow::OnTimer(id);
}

void CKvMatrixEstimationPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    using namespace ClipPageDrawing;
    scope.Clear(GetBackground());
    PaintLabel(scope, "Reference Colors", {15, 4}, EAnchor::TopLeft);
    DrawSwatches(scope, {15, 20, 295, 220}, 2, ChartReferenceColours());
    if (!m_hasShown) return;
    PaintLabel(scope, m_shownTitle.GetText(), {15, 224}, EAnchor::TopLeft);
    PaintLabel(scope, m_shownDeviation.GetText(), {15, 240}, EAnchor::TopLeft);
    DrawSwatches(scope, {15, 260, 295, 460}, 2, m_shown);
}
