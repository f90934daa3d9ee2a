#include "colour/TransferCurves.h"

#include <algorithm>
#include <cmath>

namespace {

// 1/300 and 1/510 as floats, and the reciprocal of the latter.
constexpr float kPer300 = 0.0033333334f;
constexpr float kPer510 = 0.0019607844f;

// The scale A and offset B that put the black code of a printing-density log at 0 and its white at 1.
struct BlackOffset {
    float a;
    float b;
    explicit BlackOffset(float exponent) : a(1.0f / (1.0f - powf(10.0f, exponent))), b(a - 1.0f) {}
};

// A curve given by two per-channel functions and its program texts.
class CCurve final : public CKvTransferCurve {
public:
    using Function = float (*)(float);
    CCurve(const char* name, Function toLinear, Function fromLinear, const char* toProgram, const char* fromProgram)
        : m_name(name), m_to(toLinear), m_from(fromLinear), m_toProgram(toProgram), m_fromProgram(fromProgram) {}

    CKvString GetName() const override { return CKvString(m_name); }
    void ToLinear(float* rgb) const override {
        for (int c = 0; c < 3; ++c) rgb[c] = m_to(rgb[c]);
    }
    void FromLinear(float* rgb) const override {
        for (int c = 0; c < 3; ++c) rgb[c] = m_from(rgb[c]);
    }
    CKvString GetToLinearProgram() const override { return CKvString(m_toProgram); }
    CKvString GetFromLinearProgram() const override { return CKvString(m_fromProgram); }

private:
    const char* m_name;
    Function m_to;
    Function m_from;
    const char* m_toProgram;
    const char* m_fromProgram;
};

float Same(float x) {
    return x;
}

float ArriscanToLinear(float x) {
    return powf(10.0f, (x * 1023.0f - 685.0f) * kPer300);
}
float ArriscanFromLinear(float y) {
    return (log10f(y) * 300.0f + 685.0f) / 1023.0f;
}

float LogCV2ToLinear(float x) {
    const float t = double(x) > 0.131292 ? (powf(10.0f, (x - 0.3910068f) / 0.2471896f) + 0.6229143f) / 182.2024f
                                         : (x + 0.5651548f) / 178.2469f;
    return (t - 0.003907204f) * 36.0f;
}

float LogCV3ToLinear(float x) {
    const float t = x > 0.1496582f ? powf(10.0f, (x - 0.385537f) / 0.2471896f) : x / 0.9661776f - 0.04378604f;
    return t * 0.18f - 0.00937677f;
}

float SLogToLinear(float x) {
    return (powf(10.0f, ((x * 255.0f - 16.0f) / 219.0f - 0.646596f) / 0.432699f) - 0.037584f) * 0.9f;
}
float SLogFromLinear(float y) {
    return ((log10f(y / 0.9f + 0.037584f) * 0.432699f + 0.646596f) * 219.0f + 16.0f) / 255.0f;
}

// A printing-density log, a decade per 300 codes, with its white at `white` and its black lifted to 0.
float DensityToLinear(const BlackOffset& k, float white, float x) {
    return powf(10.0f, (x * 1023.0f - white) * kPer300) * k.a - k.b;
}
float DensityFromLinear(const BlackOffset& k, float white, float y) {
    return (log10f((k.b + y) / k.a) * 300.0f + white) / 1023.0f;
}

const BlackOffset& CineonConstants() {
    static const BlackOffset constants(-1.9666667f);
    return constants;
}
float CineonToLinear(float x) {
    return DensityToLinear(CineonConstants(), 685.0f, x);
}
float CineonFromLinear(float y) {
    return DensityFromLinear(CineonConstants(), 685.0f, y);
}

const BlackOffset& RedLogConstants() {
    static const BlackOffset constants((0.0f - 1023.0f) * kPer510);
    return constants;
}
float RedLogToLinear(float x) {
    const BlackOffset& k = RedLogConstants();
    return (powf(10.0f, (x * 1023.0f - 1023.0f) * kPer510) * k.a - k.b - 0.012185f) * 2.201f;
}
float RedLogFromLinear(float y) {
    const BlackOffset& k = RedLogConstants();
    return (log10f((y / 2.201f + 0.012185f + k.b) / k.a) * 509.99997f + 1023.0f) / 1023.0f;
}

const BlackOffset& PanalogConstants() {
    static const BlackOffset constants(-2.0535533f);
    return constants;
}
float PanalogToLinear(float x) {
    return DensityToLinear(PanalogConstants(), 680.066f, x);
}
float PanalogFromLinear(float y) {
    return DensityFromLinear(PanalogConstants(), 680.066f, y);
}

// A power of a negative value is not a number; below zero the gamma curve gives 0, as the shader machine's POW
// does for a base at or below zero.
float GammaToLinear(float x) {
    return x > 0.0f ? powf(x, 2.2f) : 0.0f;
}
float GammaFromLinear(float y) {
    return y > 0.0f ? powf(y, 0.45454547f) : 0.0f;
}

const char* const kArriscanProgram =
    "MAD r0, r0, 3.41, -2.28333333333333333333;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\n"
    "POW r0.z, {10}.x, r0.z;\n";
const char* const kLogCV2Program =
    "MAD r1, r0, 4.045477641454171211, -1.581809267056542831899;\nPOW r1.x, {10}.x, r1.x;\nPOW r1.y, {10}.x, "
    "r1.y;\nPOW r1.z, {10}.x, r1.z;\nMAD r1, r1, 0.19758246872708592, 0.1230769451994046168967;\nMAD r2, r0, "
    "0.20196704683223102, 0.1141426459590601575672;\nSUB r3, r0, 0.131292;\nCMP r0, r3, r2, r1;\nADD r0, r0, "
    "-0.140659344;\n";
const char* const kLogCV3Program =
    "MAD r1, r0, 4.045477641454171211, -1.5596813134533168062;\nPOW r1.x, {10}.x, r1.x;\nPOW r1.y, {10}.x, "
    "r1.y;\nPOW r1.z, {10}.x, r1.z;\nMAD r2, r0, 1.035006400479580566, -0.04378604;\nSUB r3, r0, 0.1496582;\nCMP "
    "r0, r3, r2, r1;\nMAD r0, r0, 0.18, -0.00937677;\n";
const char* const kSLogProgram =
    "MAD r0, r0, 2.6909781664478901417345, -1.663177776538872535656;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, "
    "r0.y;\nPOW r0.z, {10}.x, r0.z;\nMAD r0, r0, 0.9, -0.0338256;\n";
const char* const kCineonProgram =
    "MAD r0, r0, 3.41, -2.2833333333333333333333;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, "
    "{10}.x, r0.z;\nMAD r0, r0, 1.0109156157307529, -0.0109156157307529;\n";
const char* const kRedLogProgram =
    "ADD r0, r0, -1;MUL r0, r0, 2.00588235294117647;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW "
    "r0.z, {10}.x, r0.z;\nMAD r0, r0, 2.2229302449168148474494996957799, "
    "-0.04874942991681484744949969577998;\n";
const char* const kPanalogProgram =
    "MAD r0, r0, 3.41, -2.2668866666666666666666666666667;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, "
    "r0.y;\nPOW r0.z, {10}.x, r0.z;\nMAD r0, r0, 1.00891872657381955847295456877764, "
    "-0.00891872657381955847295456877764;\n";
// The MAX keeps POW's base at or above zero, where the fragment program's power is defined and gives what the
// processor gives.
const char* const kGammaProgram =
    "MAX r0.xyz, r0, {0}.x;\nPOW r0.x, r0.x, {2.2}.x;\nPOW r0.y, r0.y, {2.2}.x;\nPOW r0.z, r0.z, {2.2}.x;\n";
const char* const kGammaInverseProgram =
    "MAX r0.xyz, r0, {0}.x;\nPOW r0.x, r0.x, {0.4545454545454545}.x;\nPOW r0.y, r0.y, "
    "{0.4545454545454545}.x;\nPOW r0.z, r0.z, {0.4545454545454545}.x;\n";

}  // namespace

CKvTransferCurveRegistry::CKvTransferCurveRegistry() {
    auto add = [this](const char* name, CCurve::Function to, CCurve::Function from, const char* program,
                      const char* inverse) {
        m_curves.push_back(std::make_unique<CCurve>(name, to, from, program, inverse));
    };
    add("Linear", Same, Same, "", "");
    add("Arriscan Log", ArriscanToLinear, ArriscanFromLinear, kArriscanProgram, "");
    add("Alexa LogC V2", LogCV2ToLinear, Same, kLogCV2Program, "");
    add("Alexa LogC V3", LogCV3ToLinear, Same, kLogCV3Program, "");
    add("S-Log A", SLogToLinear, SLogFromLinear, kSLogProgram, "");
    add("Cineon Log / REDlogfilm", CineonToLinear, CineonFromLinear, kCineonProgram, "");
    add("REDlog", RedLogToLinear, RedLogFromLinear, kRedLogProgram, "");
    add("SMPTE-274 SMPTE-292 Panalog", PanalogToLinear, PanalogFromLinear, kPanalogProgram, "");
    add("JPEG Gamma (2.2)", GammaToLinear, GammaFromLinear, kGammaProgram, kGammaInverseProgram);
}

std::uint32_t CKvTransferCurveRegistry::IndexOf(double inputCurve) const {
    const auto last = std::uint32_t(m_curves.size() - 1);
    const double rounded = std::floor(inputCurve + 0.5);
    if (std::isnan(rounded)) return 0;
    // As an unsigned number a negative index lies past the end too.
    if (rounded < 0 || rounded >= double(last)) return last;
    return std::uint32_t(rounded);
}

const CKvTransferCurveRegistry& GetTransferCurves() {
    static const CKvTransferCurveRegistry registry;
    return registry;
}
