#include "cpushader/AlexaLogC.h"

#include <cmath>

#include "core/Metadata.h"

void AlexaLogCCurve(CKvAlexaLogC& block, double exposureIndex) {
    constexpr double kNominalIndex = 400.0;
    constexpr double kMidGraySignal = 0.01;
    constexpr double kEncodingGain = 500.0 / 1023.0 * 0.525;
    constexpr double kEncodingOffset = 400.0 / 1023.0;
    constexpr double kBlackCode = 95.0 / 1023.0;
    if (!(exposureIndex > 0)) exposureIndex = kNominalIndex;

    block.Clear();
    block.cutPoint = 1.0 / 9.0;
    block.blackSignal = 16.0 / 4095.0;
    // log10 and the line through the cut point with the same value and slope.
    block.linSlope = 1.0 / (block.cutPoint * std::log(10.0));
    block.linOffset = std::log10(block.cutPoint) - block.linSlope * block.cutPoint;

    const double gain = exposureIndex / kNominalIndex;
    const double graySignal = kMidGraySignal / gain;
    block.graySignalRcp = 1.0 / graySignal;
    block.encodingGain = (std::log2(gain) * (0.89 - 1.0) / 3.0 + 1.0) * kEncodingGain;
    // Black (sensor signal at the black level, relative value blackOffset) at code 95/1023 on the linear part,
    // and mid grey (relative value 1 + blackOffset) at 400/1023.
    double offset = kEncodingOffset;
    double black = 0;
    for (int step = 0; step < 3; ++step) {
        black = ((kBlackCode - offset) / block.encodingGain - block.linOffset) / block.linSlope;
        offset = kEncodingOffset - std::log10(1.0 + black) * block.encodingGain;
    }
    block.blackOffset = black;
    block.encodingOffset = offset;

    const double top = (1.0 - block.blackSignal) * block.graySignalRcp + block.blackOffset;
    block.maxValue = std::log10(top) * block.encodingGain + block.encodingOffset;
    block.maxValueM08 = block.maxValue - 0.8;
    block.negMaxValueM08 = -block.maxValueM08;
    block.maxValueM08Rcp = block.maxValueM08 != 0 ? 1.0 / block.maxValueM08 : 0.0;
    block.maxValueGT1 = block.maxValue > 1.0 ? 1.0 : 0.0;
    block.dSqr = block.maxValueM08 != 0 ? (0.2 / block.maxValueM08) * (0.2 / block.maxValueM08) : 0.0;
}

std::uint32_t AlexaCctIndex(double kelvin) {
    constexpr double kThresholds[] = {2050, 2150, 2300, 2500, 2750, 3050, 3350, 3700,
                                      4100, 4500, 4900, 5350, 6050, 7000, 8250, 10000};
    std::uint32_t index = 0;
    for (const double threshold : kThresholds)
        if (kelvin >= threshold) ++index;
    return index;
}

namespace {

/// CIE 1931 chromaticity of the Planckian radiator (Kim, Kim et al., cubic spline fit, 1667 K to 25000 K).
void PlanckianXy(double t, double& x, double& y) {
    const double t2 = t * t, t3 = t2 * t;
    x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                  : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x, x3 = x2 * x;
    if (t <= 2222)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
}

/// The white of the temperature in ALEXA Wide Gamut RGB (primaries R 0.6840 0.3130, G 0.2210 0.8480,
/// B 0.0861 -0.1020, white D65), luminance 1.
std::array<double, 3> WideGamutWhite(double t) {
    double x = 0, y = 0;
    PlanckianXy(t, x, y);
    const double X = x / y, Y = 1.0, Z = (1.0 - x - y) / y;
    // XYZ to ALEXA Wide Gamut RGB.
    return {1.789066 * X - 0.482534 * Y - 0.200076 * Z, -0.639849 * X + 1.396400 * Y + 0.194432 * Z,
            -0.041532 * X + 0.082335 * Y + 0.878868 * Z};
}

}  // namespace

std::array<double, 9> AlexaWhiteBalanceMatrix(double kelvin) {
    // The temperature that stands for each bucket: the middle of its thresholds (the end buckets one step out),
    // and the nominal 5600 K for the bucket that holds it, which is left as it is.
    constexpr double kCentres[17] = {2000, 2100, 2225, 2400, 2625, 2900, 3200, 3525, 3900,
                                     4300, 4700, 5125, 5600, 6525, 7625, 9125, 11000};
    const double t = kCentres[AlexaCctIndex(kelvin)];
    const std::array<double, 3> lit = WideGamutWhite(t);
    const std::array<double, 3> nominal = WideGamutWhite(5600.0);
    // Diagonal gains in the camera's primaries, normalised on green so that exposure stays where it is.
    const double g = nominal[1] / lit[1];
    return {nominal[0] / lit[0] / g, 0, 0, 0, 1, 0, 0, 0, nominal[2] / lit[2] / g};
}

std::array<CKvLogCParameter, 14> LogCParameters(const CKvAlexaLogC& block) {
    return {{{"cutPointParam", block.cutPoint},
             {"blackSignalParam", block.blackSignal},
             {"blackOffset", block.blackOffset},
             {"linSlope", block.linSlope},
             {"linOffset", block.linOffset},
             {"encodingGain", block.encodingGain},
             {"encodingOffset", block.encodingOffset},
             {"maxValue", block.maxValue},
             {"graySignalRcp", block.graySignalRcp},
             {"maxValueM08", block.maxValueM08},
             {"negMaxValueM08", block.negMaxValueM08},
             {"maxValueM08Rcp", block.maxValueM08Rcp},
             {"maxValueGT1", block.maxValueGT1},
             {"dSqr", block.dSqr}}};
}

void ReadAlexaSettings(const CKvMetadata& metadata, double& exposureIndex, double& kelvin) {
    const auto number = [&](const char* name, double fallback) {
        const std::unique_ptr<CKvProperty> property = metadata.Find(CKvString(name));
        return property ? property->GetDouble(fallback) : fallback;
    };
    const std::unique_ptr<CKvProperty> custom = metadata.Find(CKvString("Asset.Alexa.UseCustomSettings"));
    const bool useAsset = custom && custom->GetBool(false);
    exposureIndex = useAsset && metadata.Contains(CKvString("Asset.Alexa.ISO")) ? number("Asset.Alexa.ISO", 400)
                                                                                : number("Src.Alexa.ISO", 400);
    kelvin = useAsset && metadata.Contains(CKvString("Asset.Alexa.CCT")) ? number("Asset.Alexa.CCT", 4300)
                                                                         : number("Src.Alexa.CCT", 4300);
}
