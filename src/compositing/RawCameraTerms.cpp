#include "compositing/RawCameraTerms.h"

#include "compositing/CompositionWalk.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "cpushader/AlexaLogC.h"
#include "cpushader/DeBayer.h"
#include "imaging/FrameBuffer.h"

namespace {

double MetadataDouble(const CKvMetadata& metadata, const char* name, double fallback) {
    const std::unique_ptr<CKvProperty> property = metadata.Find(CKvString(name));
    return property ? property->GetDouble(fallback) : fallback;
}

}  // namespace

CKvBayerTerms BayerTermsFor(const CKvFrameBuffer& frame) {
    CKvBayerTerms terms;
    const CKvBayerGains gains = ReadBayerGains(frame.GetMetadata());
    terms.gainsPresent = gains.redGiven;
    const double r = gains.red, g1 = gains.green1, g2 = gains.green2, b = gains.blue;

    const std::int32_t code = static_cast<std::int32_t>(frame.Attributes().bayerPattern);
    // The first stored line of a bottom-up frame is the picture's last: of the top line's parity at an odd
    // height, of the second line's at an even one.
    const bool topDown = !LinesSwapCellRows(frame);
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

bool LinesSwapCellRows(const CKvFrameBuffer& frame) {
    return !frame.IsTopToBottom() && frame.GetHeight() % 2 == 0;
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
    double exposureIndex = 400, kelvin = 4300;
    ReadAlexaSettings(metadata, exposureIndex, kelvin);

    CKvAlexaLogC curve;
    AlexaLogCCurve(curve, exposureIndex);
    const std::array<double, 9> matrix = AlexaWhiteBalanceMatrix(kelvin);
    effect.SetLocal("wgMatrixR0", matrix[0], matrix[1], matrix[2], 0);
    effect.SetLocal("wgMatrixR1", matrix[3], matrix[4], matrix[5], 0);
    effect.SetLocal("wgMatrixR2", matrix[6], matrix[7], matrix[8], 0);
    for (const auto& [name, value] : LogCParameters(curve)) effect.SetLocal(name, value, value, value, value);
    effect.SetLocal("invPreGain", invPreGain, invPreGain, invPreGain, invPreGain);
}
