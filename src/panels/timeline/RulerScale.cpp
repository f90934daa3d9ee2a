#include "panels/timeline/RulerScale.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/TimeCode.h"

namespace {

std::int32_t ClampToInt(double value) {
    if (!(value == value)) return 0;  // NaN from a zero zoom
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

// One step of an interval: a frame for 0, else the interval's seconds (minutes and hours are whole seconds).
void Step(CKvTimeCode& t, std::int32_t seconds, std::int32_t direction) {
    if (seconds == 0)
        t.AddFrames(direction);
    else
        t.AddSeconds(static_cast<std::int64_t>(seconds) * direction);
}

// Down to the interval: seconds to a multiple of it, minutes to a multiple of its minutes, no frames.
CKvTimeCode RoundDown(const CKvTimeCode& t, std::int32_t seconds) {
    if (seconds <= 0) return t;
    const unsigned s = static_cast<unsigned>(seconds);
    unsigned secs = t.GetSeconds() - t.GetSeconds() % s;
    if (s >= 60) secs = 0;
    unsigned minutes = t.GetMinutes();
    if (s > 60) minutes -= minutes % (s / 60);
    return CKvTimeCode(t.GetHours(), minutes, secs, 0, t.GetFps(), t.IsDropFrame(), t.IsNegative());
}

CKvTimeCode TimeCodeAt(std::int32_t frame, const SKvRulerAxis& axis) {
    return CKvTimeCode::FromFrames(frame, axis.fps, axis.dropFrame);
}

// 1000 × the width in pixels of one interval.
std::int64_t IntervalMilli(const SKvRulerAxis& axis, std::int32_t seconds) {
    if (seconds == 0) return axis.FramesToPixels(1000);
    const std::int64_t thousandSeconds = CKvTimeCode(0, 16, 40, 0, axis.fps, axis.dropFrame).ToFrames();
    return axis.FramesToPixels(static_cast<std::int64_t>(seconds) * thousandSeconds);
}

std::uint32_t TickColour(std::int32_t frame, const SKvRulerMarks& marks) {
    if (frame != marks.frameA && frame != marks.frameB) return 0xff707070u;
    return marks.onlyHere ? 0xdc0000ffu : 0xc80000ffu;
}

// The ticks of one interval from left to right; `endX` is the pixel whose frame ends the walk before rounding.
void WalkTicks(const SKvRulerAxis& axis, std::int32_t seconds, std::int64_t endX, bool labelled,
               const SKvRulerMarks& marks, bool showFrames, std::int32_t width, std::vector<SKvRulerTick>& ticks) {
    CKvTimeCode start = RoundDown(TimeCodeAt(axis.XToFrame(0), axis), seconds);
    Step(start, seconds, -1);
    if (start.IsNegative()) Step(start, seconds, -1);
    CKvTimeCode end = RoundDown(TimeCodeAt(axis.XToFrame(endX), axis), seconds);
    Step(end, seconds, 1);
    if (!end.IsNegative() && end.ToFrames() > 0) Step(end, seconds, 1);
    // Each interval is wider than 5 pixels, so a walk past this many ticks has wrapped round the day.
    const std::int64_t limit = static_cast<std::int64_t>(std::max(width, 0)) / 5 + 8;
    std::int64_t count = 0;
    for (CKvTimeCode t = start; t.IsLess(end) && count < limit; Step(t, seconds, 1), ++count) {
        SKvRulerTick tick;
        tick.frame = static_cast<std::int32_t>(std::clamp<std::int64_t>(t.ToFrames(), INT_MIN, INT_MAX));
        tick.x = axis.FrameToX(tick.frame);
        tick.colour = TickColour(tick.frame, marks);
        tick.labelled = labelled;
        if (labelled) {
            if (showFrames)
                tick.label.Format("%d", tick.frame);
            else
                tick.label = t.Format(0);
        }
        ticks.push_back(std::move(tick));
    }
}

}  // namespace

std::int32_t SKvRulerAxis::FrameToX(std::int64_t frame) const {
    return ClampToInt(std::floor((static_cast<double>(frame) - firstVisibleFrame) * pixelsPerFrame + 0.5) +
                      kHeaderWidth);
}

std::int32_t SKvRulerAxis::XToFrame(std::int64_t x) const {
    if (pixelsPerFrame <= 0) return ClampToInt(firstVisibleFrame);
    return ClampToInt(std::floor(static_cast<double>(x - kHeaderWidth) / pixelsPerFrame + firstVisibleFrame + 0.5));
}

std::int32_t SKvRulerAxis::FramesToPixels(std::int64_t frames) const {
    return ClampToInt(std::floor(static_cast<double>(frames) * pixelsPerFrame + 0.5));
}

SKvRulerScale ComputeRulerScale(const SKvRulerAxis& axis, std::int32_t width, std::int32_t labelThresholdMilli,
                                const SKvRulerMarks& marks, bool showFrames) {
    SKvRulerScale scale;
    constexpr std::size_t count = std::size(kRulerIntervals);
    std::size_t chosen = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (IntervalMilli(axis, kRulerIntervals[i]) > 5000) {
            chosen = i;
            break;
        }
    }
    scale.tickSeconds = kRulerIntervals[chosen < count ? chosen : count - 1];
    if (chosen == count || width <= 0) return scale;

    const std::int64_t g = IntervalMilli(axis, kRulerIntervals[chosen]);
    const bool labelsFit = labelThresholdMilli < g;
    WalkTicks(axis, kRulerIntervals[chosen], static_cast<std::int64_t>(width) + g / 1000 + 1, labelsFit, marks,
              showFrames, width, scale.ticks);
    if (labelsFit) return scale;
    for (std::size_t i = chosen + 1; i < count; ++i) {
        if (IntervalMilli(axis, kRulerIntervals[i]) > labelThresholdMilli) {
            WalkTicks(axis, kRulerIntervals[i], width, true, marks, showFrames, width, scale.ticks);
            break;
        }
    }
    return scale;
}

void PlaceRulerLabels(std::vector<SKvRulerTick>& ticks, std::int32_t width,
                      const std::function<std::int32_t(const CKvString&)>& labelWidth) {
    constexpr std::int32_t kMargin = 2;  // from the ruler's ends
    constexpr std::int32_t kGap = 4;     // between two labels
    SKvRulerTick* previous = nullptr;
    std::int32_t previousRight = 0;
    bool previousPulled = false;
    for (SKvRulerTick& tick : ticks) {
        tick.labelShown = false;
        if (!tick.labelled) continue;
        const std::int32_t w = std::max(labelWidth(tick.label), 0);
        std::int32_t left = tick.x - w / 2;
        bool pulled = false;
        if (tick.x >= 0 && tick.x <= width) {
            if (left + w > width - kMargin) left = width - kMargin - w, pulled = true;
            if (left < kMargin) left = kMargin, pulled = true;
        }
        if (left < 0 || left + w > width) continue;  // cut by an end even so
        if (previous != nullptr && left < previousRight + kGap) {
            if (!pulled || previousPulled) continue;
            previous->labelShown = false;  // the label at the end reads rather than its neighbour
        }
        tick.labelLeft = left;
        tick.labelShown = true;
        previous = &tick;
        previousRight = left + w;
        previousPulled = pulled;
    }
}

EKvCacheStatus CacheStatusOf(std::int32_t requested, std::int32_t loaded) {
    if (requested < 1) return EKvCacheStatus::None;
    if (loaded < 1) return EKvCacheStatus::Requested;
    if (loaded < requested) return EKvCacheStatus::Partial;
    return EKvCacheStatus::Loaded;
}

std::uint32_t CacheStatusColour(EKvCacheStatus status) {
    switch (status) {
        case EKvCacheStatus::Requested:
            return 0xff505050u;
        case EKvCacheStatus::Partial:
            return 0xff0a5050u;
        case EKvCacheStatus::Loaded:
            return 0xff1e4b0fu;
        case EKvCacheStatus::None:
            break;
    }
    return 0xff707070u;
}

std::vector<SKvCacheRun> ComputeCacheRuns(const SKvRulerAxis& axis, std::int32_t width,
                                          const std::function<EKvCacheStatus(std::int32_t)>& statusOf) {
    std::vector<SKvCacheRun> runs;
    if (width <= 0) return runs;
    const std::int64_t first = axis.XToFrame(0);
    const std::int64_t last = axis.XToFrame(width);
    std::int64_t u = first - 1;
    const std::int64_t v = last + 1;
    if (v < u) return runs;
    const std::int64_t step = std::max<std::int64_t>(1, (last - first + 2) / (2 * static_cast<std::int64_t>(width)));
    const auto status = [&](std::int64_t frame) {
        return statusOf(static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT_MIN, INT_MAX)));
    };
    for (;;) {
        while (status(u) == EKvCacheStatus::None && u + step <= v) u += step;
        const EKvCacheStatus d = status(u);
        std::int64_t e = u + step;
        while (e <= v && status(e) == d) e += step;
        runs.push_back({axis.FrameToX(u), axis.FrameToX(e), d});
        if (e > v) break;
        u = e;
    }
    return runs;
}
