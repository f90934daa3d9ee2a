#pragma once

#include <cstdint>

#include "core/String.h"

/// The SDI signal formats (index = the board's signal-format code; 0 and above 38 are unsupported) and the
/// data formats (index = our data-format number, stored in "Application.OpenGLBlitter.SDI.DataFormat").
inline constexpr int kSdiSignalFormatCount = 39;
inline constexpr int kSdiDataFormatCount = 13;
/// The data format that sends two streams (dual link).
inline constexpr int kSdiDualLinkDataFormat = 12;

/// What one signal format sends for a source at its rate, with or without pull-down.
struct SKvSdiSignalGeometry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double rate = 0;        ///< source frames per second as the cadence counts them
    const char* cadence{};  ///< fields per source frame, cycling ("23" alternates two and three)
    bool interlaced = false;
};

/// The name the settings dialog lists; empty for 0 and indices above 38.
[[nodiscard]] CKvString SdiSignalFormatName(int index);
/// Empty for indices outside the table.
[[nodiscard]] CKvString SdiDataFormatName(int index);
/// The table row for the signal format; false for 0 and above 38.
[[nodiscard]] bool SdiSignalFormatGeometry(int index, bool pullDown, SKvSdiSignalGeometry& geometry);
/// The board's code for a data format; -1 outside the table.
[[nodiscard]] int SdiDataFormatCode(int index);
/// The component depth of the render targets for a data format (8 or 16).
[[nodiscard]] std::uint32_t SdiDataFormatBits(int index);
/// The data format whose board code is `code`; -1 when none is.
[[nodiscard]] int SdiDataFormatForCode(int code);
/// The capability log line of a data format.
[[nodiscard]] const char* SdiDataFormatLogLine(int index);
