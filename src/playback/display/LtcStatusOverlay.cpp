#include "playback/display/LtcStatusOverlay.h"

#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

const char* StateText(std::int32_t state) {
    switch (state) {
        case 0:
            return "no signal";
        case 1:
            return "too much noise";
        case 2:
            return "uneven bit pattern";
        case 3:
            return "no sync word found";
        case 4:
            return "good";
        default:
            return "";
    }
}

}  // namespace

std::vector<std::pair<CKvString, CKvString>> LtcStatusLines(const CKvLtcStatus& status) {
    std::vector<std::pair<CKvString, CKvString>> lines;
    if (!status.reader) {
        lines.emplace_back("LTC synchronization is disabled", "");
        return lines;
    }
    const CKvLtcStatus::Reader& reader = *status.reader;
    const CKvLtcStatus::Recorder& recorder = status.recorder;
    lines.emplace_back("LTC synchronization is running", "");
    lines.emplace_back("  Weak signal threshold",
                       CKvString::FromDouble(reader.weakSignalThreshold, 15, false, true) + " (linear)");
    lines.emplace_back("  Signal quality", StateText(reader.state));
    if (reader.decodedOnce) {
        lines.emplace_back("  Last received TC", reader.lastTimeCode.Format(0));
        lines.emplace_back("  Current predicted TC", reader.moving ? reader.predicted.Format(0) : CKvString("-"));
        CKvString samples = "-";
        if (reader.state == 4) {
            std::uint64_t position = recorder.offset + recorder.devicePosition;
            if (position < reader.lastTimeCodeSample) position = recorder.samplePosition;
            samples = CKvString::FromUInt64(position - reader.lastTimeCodeSample);
        }
        lines.emplace_back("  Samples recorded since last TC", samples);
        const double fps = reader.lastTimeCode.GetFps() > 1e-9 ? reader.lastTimeCode.GetFps() : 24.0;
        lines.emplace_back("  Detected frame rate", CKvString::FromDouble(fps, 15, false, true) + " FPS");
        lines.emplace_back("  Multiplier (from settings)", CKvString::FromDouble(status.multiplier, 2, false, true));
        lines.emplace_back("  Playback state", !reader.moving   ? "paused"
                                               : reader.forward ? "playing (forward)"
                                                                : "playing (reverse)");
    } else {
        lines.emplace_back("  No time code was received yet", "");
    }
    lines.emplace_back("", "");  // the gap
    lines.emplace_back("Sound recording parameters:", "");
    lines.emplace_back("  Sampling frequency", CKvString::FromUInt(recorder.sampleRate) + " Hz");
    lines.emplace_back("  Driver position", CKvString::FromUInt(recorder.devicePosition));
    lines.emplace_back("  Corrected position", CKvString::FromUInt64(recorder.offset + recorder.devicePosition));
    lines.emplace_back("  Recorded samples", CKvString::FromUInt64(recorder.recordedSamples));
    lines.emplace_back("  Position errors (reset after " + CKvString::FromUInt(recorder.maxPositionErrors) + ")",
                       CKvString::FromUInt(recorder.positionErrors));
    return lines;
}

CKvLtcStatusOverlay::CKvLtcStatusOverlay(CKvWindowContainer* parent, const CKvRect& rect, CKvDisplayBlitter& blitter,
                                         std::function<CKvLtcStatus()> status)
    : CKvWindow(parent, {rect.left, rect.top, rect.left + 400, rect.top + 380}, {}, CKvString()),
      CKvDisplayListener(blitter),
      m_status(std::move(status)) {
    SetMovable(true);
    SetCloseButtonVisible(true, false);
}

void CKvLtcStatusOverlay::OnViewsDrawn() {
    if (IsVisible()) Invalidate();
}

void CKvLtcStatusOverlay::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    scope.DrawText("LTC Status", {16, 16}, font, 14, kWhite);
    std::int32_t y = 37;
    for (const auto& [label, value] : LtcStatusLines(m_status ? m_status() : CKvLtcStatus())) {
        if (label.IsEmpty()) {
            y += 20;
            continue;
        }
        scope.DrawText(label.GetText(), {24, y}, font, 10, kWhite);
        if (!value.IsEmpty()) {
            const std::int32_t width = font.MeasureText(value.GetText(), 10).width;
            scope.DrawText(value.GetText(), {384 - width, y}, font, 10, kWhite);
        }
        y += 21;
    }
}
