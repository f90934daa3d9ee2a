#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/String.h"
#include "core/TimeCode.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/Window.h"

/// What the LTC status window shows: the reader that decodes time code from captured sound (absent while
/// slaving to LTC is off) and the capture that feeds it. Filled by whoever owns them (the sound side of the
/// player) each time the window paints.
struct CKvLtcStatus {
    struct Reader {
        double weakSignalThreshold = 0;  ///< linear amplitude
        /// 0 no signal, 1 too much noise, 2 uneven bit pattern, 3 no sync word found, 4 good.
        std::int32_t state = 0;
        bool decodedOnce = false;
        CKvTimeCode lastTimeCode;
        std::uint64_t lastTimeCodeSample = 0;  ///< capture sample position of the last decoded time code
        bool moving = false;
        bool forward = true;
        CKvTimeCode predicted;
    };
    struct Recorder {
        std::uint32_t sampleRate = 0;
        std::uint32_t devicePosition = 0;  ///< the device's last reported position
        std::uint64_t offset = 0;          ///< added to the device position across its wraps
        std::uint64_t samplePosition = 0;
        std::uint64_t recordedSamples = 0;  ///< delivered since the capture started
        std::uint32_t maxPositionErrors = 0;
        std::uint32_t positionErrors = 0;
    };
    std::optional<Reader> reader;
    Recorder recorder;
    double multiplier = 1;  ///< "LTC.Multiplier"
};

/// The lines of the status window, label and value (empty for none), as it draws them top to bottom; an empty
/// label marks the gap before the capture's lines.
[[nodiscard]] std::vector<std::pair<CKvString, CKvString>> LtcStatusLines(const CKvLtcStatus& status);

/// A movable window over the picture with the state of LTC synchronisation as plain text lines, repainted
/// after every displayed frame while it is shown. Main thread only; parent and blitter outlive it.
class CKvLtcStatusOverlay final : public CKvWindow, public CKvDisplayListener {
public:
    /// 400 x 380 pixels at the rect's top-left corner. `status` is asked at every paint.
    CKvLtcStatusOverlay(CKvWindowContainer* parent, const CKvRect& rect, CKvDisplayBlitter& blitter,
                        std::function<CKvLtcStatus()> status);

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnViewsDrawn() override;

private:
    std::function<CKvLtcStatus()> m_status;
};
