#include "compositing/RawCameraTerms.h"

#include "compositing/CompositionWalk.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "cpushader/AlexaLogC.h"
#include "imaging/FrameBuffer.h"

namespace {

double MetadataDouble(const CKvMetadata& metadata, const char* name, double fallback) {
    const std::unique_ptr<CKvProperty> property = metadata.Find(CKvString(name));
    return property ? property->GetDouble(fallback) : fallback;
}

bool MetadataBool(const CKvMetadata& metadata, const char* name, bool fallback) {
    const std::unique_ptr<CKvProperty> property = metadata.Find(CKvString(name));
    return property ? property->GetBool(fallback) : fallback;
}

}  // namespace

CKvBayerTerms BayerTermsFor(const CKvFrameBuffer& frame) {
    CKvBayerTerms terms;
    const CKvMetadata& metadata = frame.GetMetadata();
    const bool clip = MetadataBool(metadata, "Internal.UseClipBayerWB", false);
    const CKvString family(clip ? "Internal.Clip.BayerWB." : "Internal.Format.BayerWB.");
    const auto gain = [&](const char* member) {
        CKvString name = family;
        name.Append(member);
        return MetadataDouble(metadata, name.GetText(), 1.0);
    };
    CKvString red = family;
    red.Append("Red");
    terms.gainsPresent = metadata.Contains(red);
    const double r = gain("Red"), g1 = gain("Green1"), g2 = gain("Green2"), b = gain("Blue");

    const std::int32_t code = static_cast<std::int32_t>(frame.Attributes().bayerPattern);
    const bool topDown = frame.IsTopToBottom();
    terms.storedPattern = code;
    terms.memoryPattern = topDown || code < 1 || code > 4 ? code : ((code + 1) & 3) + 1;
    // The gains of the cell's sites as the rows lie in memory.
    switch (code) {
        case 1:
            terms.gain4 = topDown ? std::array{g1, b, r, g2} : std::array{r, g2, g1, b};
            break;
        case 2:
            terms.gain4 = topDown ? std::array{b, g1, g2, r} : std::array{g2, r, b, g1};
            break;
        case 3:
            terms.gain4 = topDown ? std::array{r, g1, g2, b} : std::array{g2, b, r, g1};
            break;
        case 4:
            terms.gain4 = topDown ? std::array{g1, r, b, g2} : std::array{b, g2, g1, r};
            break;
        default:
            break;
    }
    return terms;
}

CKvString DeBayerTerm(std::int32_t pattern) {
    switch (pattern) {
        case 1:
            return CKvString("*debayerGBRG");
        case 2:
            return CKvString("*debayerBGGR");
        case 3:
            return CKvString("*debayerRGGB");
        case 4:
            return CKvString("*debayerGRBG");
        default:
            return CKvString("*debayerNONE");
    }
}

int ReadDeBayerAlgorithmSetting() {
    return CKvEnvironment::Instance().GetUserSettings().GetInt(CKvString("Application.OpenGLBlitter.DeBayerAlgorithm"),
                                                               3);
}

void SetLogCLocals(CKvWalkEffect& effect, const CKvFrameBuffer& frame) {
    const CKvMetadata& metadata = frame.GetMetadata();
    const double preGain = MetadataDouble(metadata, "Src.Alexa.PreGain", 1.0);
    const double invPreGain = preGain != 0 ? 1.0 / preGain : 1.0;
    const bool custom = MetadataBool(metadata, "Asset.Alexa.UseCustomSettings", false);
    const auto chosen = [&](const char* asset, const char* source, double fallback) {
        if (custom && metadata.Contains(CKvString(asset))) return MetadataDouble(metadata, asset, fallback);
        return MetadataDouble(metadata, source, fallback);
    };
    const double exposureIndex = chosen("Asset.Alexa.ISO", "Src.Alexa.ISO", 400.0);
    const double kelvin = chosen("Asset.Alexa.CCT", "Src.Alexa.CCT", 4300.0);

    CKvAlexaLogC curve;
    AlexaLogCCurve(curve, exposureIndex);
    const std::array<double, 9> matrix = AlexaWhiteBalanceMatrix(kelvin);
    effect.SetLocal("wgMatrixR0", matrix[0], matrix[1], matrix[2], 0);
    effect.SetLocal("wgMatrixR1", matrix[3], matrix[4], matrix[5], 0);
    effect.SetLocal("wgMatrixR2", matrix[6], matrix[7], matrix[8], 0);
    const struct {
        const char* name;
        double value;
    } values[] = {{"cutPointParam", curve.cutPoint},
                  {"blackSignalParam", curve.blackSignal},
                  {"blackOffset", curve.blackOffset},
                  {"linSlope", curve.linSlope},
                  {"linOffset", curve.linOffset},
                  {"encodingGain", curve.encodingGain},
                  {"encodingOffset", curve.encodingOffset},
                  {"maxValue", curve.maxValue},
                  {"graySignalRcp", curve.graySignalRcp},
                  {"maxValueM08", curve.maxValueM08},
                  {"negMaxValueM08", curve.negMaxValueM08},
                  {"maxValueM08Rcp", curve.maxValueM08Rcp},
                  {"maxValueGT1", curve.maxValueGT1},
                  {"dSqr", curve.dSqr},
                  {"invPreGain", invPreGain}};
    for (const auto& [name, value] : values) effect.SetLocal(name, value, value, value, value);
}
