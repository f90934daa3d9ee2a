#pragma once

#include <array>
#include <cstdint>

class CKvMetadata;

/// The Log C encoding of ALEXA sensor data for one exposure index, as the Log C effects take it: sensor values s
/// become v = (s - blackSignal) x graySignalRcp + blackOffset (relative to mid grey), then
/// e = log10(v) above the cut point, else v x linSlope + linOffset, then e x encodingGain + encodingOffset, with
/// a soft clip above 0.8 when the largest code value exceeds 1.
struct CKvAlexaLogC {
    double cutPoint = 0;
    double blackSignal = 0;
    double blackOffset = 0;
    double linSlope = 0;
    double linOffset = 0;
    double encodingGain = 0;
    double encodingOffset = 0;
    double maxValue = 0;  ///< the code value of the largest sensor value (4095 of 4095)
    double graySignalRcp = 0;
    double maxValueM08 = 0;  ///< maxValue - 0.8
    double negMaxValueM08 = 0;
    double maxValueM08Rcp = 0;
    double maxValueGT1 = 0;  ///< 1 when maxValue > 1, else 0
    double dSqr = 0;         ///< (0.2 / (maxValue - 0.8))^2

    void Clear() { *this = CKvAlexaLogC(); }
};

/// Fills the block for an exposure index (400 is nominal: mid grey at sensor signal 0.01 above the black
/// signal 16/4095; each doubling of the index halves the grey signal and lowers the encoding gain by 0.11/3 of
/// its nominal 500/1023 x 0.525). The cut point is 1/9, where the linear part meets log10 in value and slope; the
/// encoding offset is found by three fixed-point steps that put the black at code 95/1023 and mid grey at
/// 400/1023.
void AlexaLogCCurve(CKvAlexaLogC& block, double exposureIndex);

/// The bucket of a colour temperature in kelvin: 0 below 2050 up to 16 from 10000 on (thresholds 2050, 2150,
/// 2300, 2500, 2750, 3050, 3350, 3700, 4100, 4500, 4900, 5350, 6050, 7000, 8250, 10000).
[[nodiscard]] std::uint32_t AlexaCctIndex(double kelvin);

/// The 3x3 white-balance matrix (row by row) that brings sensor RGB lit at the colour temperature to the white
/// of the camera's nominal 5600 K, for the temperature's bucket.
[[nodiscard]] std::array<double, 9> AlexaWhiteBalanceMatrix(double kelvin);

/// One parameter of the Log C effects by its name.
struct CKvLogCParameter {
    const char* name;
    double value;
};
/// The fourteen curve values of the block under the names the Log C effects read, in their binding order
/// ("cutPointParam", "blackSignalParam", … "dSqr").
[[nodiscard]] std::array<CKvLogCParameter, 14> LogCParameters(const CKvAlexaLogC& block);

/// The exposure index and colour temperature of a frame: "Asset.Alexa.ISO" and "Asset.Alexa.CCT" where
/// "Asset.Alexa.UseCustomSettings" is set and they exist, else "Src.Alexa.ISO" (400) and "Src.Alexa.CCT" (4300).
void ReadAlexaSettings(const CKvMetadata& metadata, double& exposureIndex, double& kelvin);
