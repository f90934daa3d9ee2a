#include "panels/grading/HistogramWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "imaging/HalfFloat.h"
#include "raster/Font.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// Bar pixels by which channels reach them: 4 red + 2 green + 1 blue.
constexpr std::uint32_t kBarColours[8] = {0x00000000u, 0xffd26e46u, 0xff46be46u, 0xffd2d21eu,
                                          0xff3232dcu, 0xffc81ef0u, 0xff32c8dcu, 0xffaaaaaau};
constexpr std::uint32_t kChannelColours[3] = {0xff3232dcu, 0xff46be46u, 0xffd26e46u};
constexpr std::uint32_t kBoxFill = 0xff1e1e1eu, kBoxFrame = 0xff464646u;
constexpr std::uint32_t kInRange = 0xff000000u, kOutOfRange = 0xff141414u, kLine = 0xff464646u;
constexpr std::uint32_t kUserLabel = 0xff808080u;

const CKvScopeWindow::SKind kKind{
    EDesktopScope::Histogram, EAnalysisScope::Histogram, "$$$/Histogram/Header/Histogram=Histogram",
    "Histogram.Detached",     "Histogram.Position",      {20, 20, 220, 260}};

std::int32_t RowOf(float value, float low, double scale) {
    return static_cast<std::int32_t>(std::floor((double(value) - double(low)) * scale));
}

}  // namespace

// The plot ------------------------------------------------------------------------------------------------------

bool SKvHistogramPlot::Compute(std::int32_t w, std::int32_t h, const std::vector<CKvImageAnalysis*>& eyes,
                               float userMin, float userMax, bool cumulative) {
    if (w < 59 || h < 65 || eyes.empty()) {
        rows = 0;
        for (auto& eye : bars) eye = {};
        return false;
    }
    rows = static_cast<std::uint32_t>(h - 40);
    plotWidth = w;
    low = 0.0f;
    high = 1.0f;
    std::array<std::uint32_t, 2> pixelCounts{};
    for (std::size_t e = 0; e < eyes.size() && e < 2; ++e) {
        CKvMutexLock lock(&eyes[e]->GetMutex(EAnalysisScope::Histogram));
        const SKvHistogramData& data = eyes[e]->GetHistogram();
        minimum[e] = data.minimum;
        maximum[e] = data.maximum;
        pixelCounts[e] = data.pixelCount;
        for (std::size_t c = 0; c < 3; ++c) {
            if (data.binCount == 0 || minimum[e][c] > maximum[e][c]) {
                // Nothing counted (every value not a number, or no data yet): the extremes of an empty plot,
                // whose brackets and labels stay on it.
                minimum[e][c] = 0.0f;
                maximum[e][c] = 1.0f;
                continue;
            }
            low = std::min(low, minimum[e][c]);
            high = std::max(high, maximum[e][c]);
        }
    }
    const double span = double(high) - double(low);
    double scale = double(rows - 1) / span;
    scale = std::min(scale, (double(rows) - 11.0) / (1.0 - double(low)));
    scale = std::min(scale, (double(rows) - 11.0) / double(high));
    scale = std::min(scale, double(rows) - 21.0);
    const std::int32_t z = static_cast<std::int32_t>(std::floor(-double(low) * scale));
    shift = z < 10 ? static_cast<std::uint32_t>(10 - z) : 0u;
    zeroRow = z < 10 ? 10u : static_cast<std::uint32_t>(z);
    oneRow = static_cast<std::uint32_t>(std::floor(double(zeroRow) + scale));
    userMinRow = static_cast<std::uint32_t>(std::max(0, RowOf(userMin, low, scale) + std::int32_t(shift)));
    userMaxRow = static_cast<std::uint32_t>(std::max(0, RowOf(userMax, low, scale) + std::int32_t(shift)));

    const std::int32_t barLimit = w - 54;
    for (std::size_t e = 0; e < 2; ++e) {
        std::vector<std::uint32_t>& eye = bars[e];
        if (e >= eyes.size()) {
            eye = {};
            continue;
        }
        eye.assign(3 * std::size_t(rows), 0u);
        std::uint32_t* red = eye.data();
        std::uint32_t* green = red + rows;
        std::uint32_t* blue = green + rows;
        {
            CKvMutexLock lock(&eyes[e]->GetMutex(EAnalysisScope::Histogram));
            const SKvHistogramData& data = eyes[e]->GetHistogram();
            for (std::size_t c = 0; c < 3; ++c) {
                minimumRow[e][c] = RowOf(minimum[e][c], low, scale) + std::int32_t(shift);
                maximumRow[e][c] = RowOf(maximum[e][c], low, scale) + std::int32_t(shift);
            }
            const std::uint32_t n = data.binCount;
            for (std::uint32_t j = 0; j < n; ++j) {
                if (data.floatData && (j & 0x7c00u) == 0x7c00u) continue;
                const float value = data.floatData ? HalfToFloat(static_cast<std::uint16_t>(j))
                                                   : static_cast<float>(j) / static_cast<float>(n - 1);
                std::int32_t row = RowOf(value, low, scale);
                if (row < 0 || row >= std::int32_t(rows)) row = std::int32_t(rows) - 1;
                if (red[row] == 0) red[row] = green[row] = blue[row] = 1;  // populated
                red[row] += data.bins[j];
                green[row] += data.bins[n + j];
                blue[row] += data.bins[2 * std::size_t(n) + j];
            }
        }
        // Rows between populated ones take the counts of their neighbours, interpolated.
        for (std::uint32_t k = 0; k < rows; ++k) {
            if (red[k] != 0) continue;
            std::int32_t l = std::int32_t(k);
            while (l > 0 && red[l] == 0) --l;
            std::uint32_t m = k;
            while (m + 1 < rows && red[m] == 0) ++m;
            if (red[l] == 0 || red[m] == 0) continue;
            const std::uint64_t span64 = m - std::uint32_t(l);
            for (std::uint32_t* channel : {red, green, blue}) {
                channel[k] =
                    static_cast<std::uint32_t>(((m - k) * std::uint64_t(channel[l]) +
                                                (k - std::uint32_t(l)) * std::uint64_t(channel[m]) + span64 / 2) /
                                               span64);
            }
        }
        if (cumulative) {
            for (std::uint32_t* channel : {red, green, blue}) {
                std::uint64_t total = 0;
                std::vector<std::uint64_t> sums(rows);
                for (std::uint32_t k = 0; k < rows; ++k) sums[k] = total += channel[k];
                for (std::uint32_t k = 0; k < rows; ++k)
                    channel[k] = total == 0 ? 0u
                                            : static_cast<std::uint32_t>(std::floor(
                                                  double(sums[k]) * (double(barLimit) / double(total)) + 0.5));
            }
        } else {
            // Logarithmic: a single pixel gives a bar of 1, a row holding every pixel the whole width. A picture
            // of one pixel has no range to spread over: its row takes the whole width.
            const double all = std::log10(10.0 * double(pixelCounts[e]));
            for (std::size_t i = 0; i < eye.size(); ++i) {
                std::uint32_t& v = eye[i];
                if (v == 0) continue;
                --v;
                if (v == 0) continue;
                const double l = std::log10(10.0 * double(v));
                const double bar =
                    all > 1.0 ? (1.0 + (l - 1.0) / (all - 1.0) * (double(barLimit) / all - 1.0)) * l : double(barLimit);
                v = bar > 0.0 ? static_cast<std::uint32_t>(bar) : 0u;
            }
        }
        for (std::uint32_t& v : eye) v = std::min<std::uint32_t>(v, static_cast<std::uint32_t>(barLimit));
    }
    return true;
}

// The window ------------------------------------------------------------------------------------------------------

CKvHistogramWindow::CKvHistogramWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                                       CKvPlaybackEngine* engine, IKvSettings& store)
    : CKvScopeWindow(parent, owner, display, engine, store, kKind), m_store(store) {
    AddTypeId<CKvHistogramWindow>();
    (void)ReadSettings();
    m_cumulative = new CKvButton(&GetChildren(), {5, 21, 20, 36},
                                 {.text = Tr("$$$/Histogram/Buttons/CumulativeMode=c"),
                                  .toggle = true,
                                  .style = EButtonStyle::Normal,
                                  .commandTarget = this});
    m_cumulative->SetChecked(m_store.GetBool("Histogram.Cumulative", false), false);
    m_cumulative->SetToolTip(Tr("$$$/Histogram/Buttons/CumulativeMode/Tooltip=Cumulative mode"));
    // A histogram that starts floating took its stored rect before the toggle existed, and its rect does not change
    // on its way onto the screen: the toggle goes to its corner now.
    if (IsFloating()) PlaceCumulativeToggle(Height());
}

CKvHistogramWindow::~CKvHistogramWindow() {
    m_store.Set("Histogram.Cumulative", m_cumulative->IsChecked());
}

bool CKvHistogramWindow::ReadSettings() {
    const std::uint32_t bits = m_valueBits;
    const float userMin = m_userMin, userMax = m_userMax;
    m_valueBits = m_store.GetOrInitUInt("Histogram.ValueBits", 10);
    double low = m_store.GetOrInitDouble("Histogram.UserMin", 95.0);
    double high = m_store.GetOrInitDouble("Histogram.UserMax", 685.0);
    const double full = m_valueBits == 8 ? 255.0 : m_valueBits == 10 ? 1023.0 : m_valueBits == 16 ? 65535.0 : 1.0;
    low /= full;
    high /= full;
    if (low > high) std::swap(low, high);
    m_userMin = static_cast<float>(low);
    m_userMax = static_cast<float>(high);
    return bits != m_valueBits || userMin != m_userMin || userMax != m_userMax;
}

void CKvHistogramWindow::Refresh() {
    (void)ReadSettings();
    m_dirty = true;
    Invalidate();
}

void CKvHistogramWindow::OnDataReady() {
    m_dirty = true;
    Invalidate();
}

void CKvHistogramWindow::OnStereoChanged() {
    // Two plots side by side need a wider pane than one.
    if (!IsFloating()) GetOwner().SetScopeLimits(EDesktopScope::Histogram, 154, IsStereo() ? 264 : 132, 354);
    CKvScopeWindow::OnStereoChanged();
    m_dirty = true;
}

void CKvHistogramWindow::OnEngineNotification() {
    (void)UpdateNoPicture();
    if (!ShowsNoPicture()) return;
    // An empty timeline shows an empty histogram.
    CKvImageAnalysis::FirstInstance().ResetHistogram();
    if (IsStereo()) CKvImageAnalysis::SecondInstance().ResetHistogram();
    m_dirty = true;
    Invalidate();
}

bool CKvHistogramWindow::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Button && static_cast<const CKvButtonEvent&>(event).source == m_cumulative) {
        m_dirty = true;
        Invalidate();
        return true;
    }
    return CKvScopeWindow::OnEvent(event);
}

void CKvHistogramWindow::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    CKvScopeWindow::ConstrainGeometry(oldRect, newRect);
    PlaceCumulativeToggle(newRect.Height());
}

void CKvHistogramWindow::PlaceCumulativeToggle(std::int32_t height) {
    if (m_cumulative) m_cumulative->SetGeometry({5, height - 17, 20, height - 2}, true);
}

CKvRect CKvHistogramWindow::PlotRect(const CKvRect& area) const {
    CKvRect plot = IsFloating() ? CKvRect{area.left + 13, area.top + 35, area.right - 13, area.bottom - 8}
                                : CKvRect{area.left + 5, area.top + 27, area.right - 5, area.bottom};
    if (IsStereo()) plot.right = plot.left + (area.Width() - (IsFloating() ? 16 : 0) - 10) / 2;
    return plot;
}

CKvString CKvHistogramWindow::ValueText(float value) const {
    char text[32];
    if (m_valueBits == 8 || m_valueBits == 10 || m_valueBits == 16) {
        const double full = m_valueBits == 8 ? 255.0 : m_valueBits == 10 ? 1023.0 : 65535.0;
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::floor(double(value) * full + 0.5)));
        return CKvString(text);
    }
    std::snprintf(text, sizeof text, "%.3f", double(value));
    std::string trimmed(text);
    while (trimmed.find('.') != std::string::npos && (trimmed.back() == '0' || trimmed.back() == '.')) {
        const bool point = trimmed.back() == '.';
        trimmed.pop_back();
        if (point) break;
    }
    if (trimmed.size() < 4 && trimmed.find('.') == std::string::npos) trimmed += ".0";
    return CKvString(trimmed.c_str());
}

CKvHistogramWindow::SUserLabels CKvHistogramWindow::PlaceUserLabels(std::uint32_t userMinRow, std::uint32_t userMaxRow,
                                                                    std::int32_t plotBottom,
                                                                    std::int32_t windowHeight) {
    SUserLabels labels;
    const std::int32_t minRow = std::int32_t(userMinRow), maxRow = std::int32_t(userMaxRow);
    std::int32_t gap = maxRow - minRow;
    if (windowHeight - maxRow - 41 >= 16) {
        labels.maxY = plotBottom - maxRow - 21;
    } else if (gap >= 32 || (gap >= 16 && minRow >= 16)) {
        labels.maxY = plotBottom - maxRow - 18;
        labels.maxBelow = true;
        gap -= 16;
    } else {
        return labels;
    }
    labels.shown = true;
    labels.minBelow = gap < 16;
    labels.minY = plotBottom - minRow - (labels.minBelow ? 18 : 21);
    return labels;
}

void CKvHistogramWindow::PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) {
    // The options dialog changes the keys while the window lives: a changed range or depth builds the plot anew.
    if (ReadSettings()) m_dirty = true;
    CKvRect plot = PlotRect(paintRect);
    const bool twoEyes = IsStereo();
    std::vector<CKvImageAnalysis*> eyes{&SourceOf(0)};
    if (twoEyes) eyes.push_back(&SourceOf(1));
    if (m_dirty || m_plot.rows != std::uint32_t(std::max(0, plot.Height() - 40)) || m_plot.plotWidth != plot.Width()) {
        (void)m_plot.Compute(plot.Width(), plot.Height(), eyes, m_userMin, m_userMax, m_cumulative->IsChecked());
        m_dirty = false;
    }
    if (m_plot.rows == 0) return;
    CKvFont& font = WidgetText::Font();
    for (std::size_t e = 0; e < eyes.size(); ++e) {
        const std::vector<std::uint32_t>& bars = m_plot.bars[e];
        scope.FillRect({plot.right - 110, plot.top, plot.right, plot.bottom}, kBoxFill, false);
        scope.DrawRect({plot.right - 110, plot.top, plot.right, plot.bottom}, kBoxFrame);
        scope.FillRect({plot.left, plot.top + 20, plot.right - 20, plot.bottom - 20}, kBoxFill, false);
        scope.DrawRect({plot.left, plot.top + 20, plot.right - 20, plot.bottom - 20}, kBoxFrame);
        const std::int32_t x = plot.right - 20, end = plot.right - 32;
        const std::uint32_t rows = m_plot.rows;
        for (std::uint32_t j = 0; j < rows; ++j) {
            const std::int32_t y = plot.bottom - 21 - std::int32_t(j);
            const bool inRange = m_plot.zeroRow <= j && j <= m_plot.oneRow;
            const bool marker = j == m_plot.userMinRow || j == m_plot.userMaxRow;
            if (inRange != marker)
                scope.DrawHLine({plot.left + 2, y}, x - plot.left - 4,
                                m_plot.userMinRow < j && j < m_plot.userMaxRow ? kInRange : kOutOfRange, false);
            if (marker) scope.DrawHLine({plot.left - 5, y}, x - plot.left + 5, kLine, false);
            if (j == m_plot.zeroRow || j == m_plot.oneRow) scope.DrawHLine({plot.left, y}, x - plot.left, kLine, false);
            if (j < m_plot.shift || bars.empty()) continue;
            const std::uint32_t row = j - m_plot.shift;
            const std::int32_t r = std::int32_t(bars[row]), g = std::int32_t(bars[rows + row]),
                               b = std::int32_t(bars[2 * rows + row]);
            const std::int32_t n = std::max({r, g, b});
            // The bar by runs of one colour, from its left end to the column before `end`.
            std::int32_t runStart = end - n;
            std::uint32_t runIndex = 8;
            for (std::int32_t px = end - n; px <= end; ++px) {
                const std::uint32_t index = px == end ? 8u : 4u * (px > end - r) + 2u * (px > end - g) + (px > end - b);
                if (index == runIndex) continue;
                if (runIndex < 8 && runIndex != 0)
                    scope.DrawHLine({runStart, y}, px - runStart, kBarColours[runIndex], false);
                runStart = px;
                runIndex = index;
            }
        }
        // The channels' extremes: numbers in the corners, brackets at their rows.
        std::int32_t right = x + 16;
        for (std::int32_t c = 2; c >= 0; --c) {
            const CKvString text = ValueText(m_plot.maximum[e][std::size_t(c)]);
            scope.DrawTextClipped(text.GetText(), {right, plot.top + 2}, paintRect, font, 10.0f, kChannelColours[c], 1,
                                  3, nullptr);
            right -= 10 + font.MeasureText(text.GetText(), 10.0f).width;
        }
        right = x + 16;
        for (std::int32_t c = 2; c >= 0; --c) {
            const CKvString text = ValueText(m_plot.minimum[e][std::size_t(c)]);
            scope.DrawTextClipped(text.GetText(), {right, plot.bottom - 2}, paintRect, font, 10.0f, kChannelColours[c],
                                  1, 5, nullptr);
            right -= 10 + font.MeasureText(text.GetText(), 10.0f).width;
        }
        const std::int32_t lengths[3] = {15, 21, 27};
        for (std::int32_t c = 2; c >= 0; --c) {
            const std::int32_t length = lengths[c];
            const std::int32_t low = plot.bottom - m_plot.minimumRow[e][std::size_t(c)] - 21;
            const std::int32_t high = plot.bottom - m_plot.maximumRow[e][std::size_t(c)] - 21;
            scope.DrawHLine({end, low}, length, kChannelColours[c], false);
            scope.DrawVLine({end + length, low}, 6, kChannelColours[c], false);
            scope.DrawHLine({end, high}, length, kChannelColours[c], false);
            scope.DrawVLine({end + length, high - 5}, 6, kChannelColours[c], false);
        }
        const SUserLabels labels = PlaceUserLabels(m_plot.userMinRow, m_plot.userMaxRow, plot.bottom, Height());
        if (e == 0 && labels.shown) {
            const CKvRect clip{plot.left, plot.top, x, plot.bottom};
            scope.DrawTextClipped(ValueText(m_userMax).GetText(), {plot.left + 4, labels.maxY}, clip, font, 10.0f,
                                  kUserLabel, 0, labels.maxBelow ? 3 : 5, nullptr);
            scope.DrawTextClipped(ValueText(m_userMin).GetText(), {plot.left + 4, labels.minY}, clip, font, 10.0f,
                                  kUserLabel, 0, labels.minBelow ? 3 : 5, nullptr);
        }
        const std::int32_t width = plot.Width();
        plot.left = plot.right - 1;
        plot.right = plot.left + width;
    }
}
