// The generated passes of the built-in shaders: each text holds only the operations that are not neutral at the
// script's current values and the kinds of LUT bound, and is known by a variant name.
#include <cmath>

#include "colour/TransferCurves.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLProgram.h"
#include "compositing/gl/GLProgramHost.h"
#include "core/ScriptInterpreter.h"

namespace {

constexpr double kTolerance = 1e-9;

bool Differs(double a, double b) {
    return !(std::fabs(a - b) <= kTolerance);
}

double Get(const CKvScriptInterpreter* script, const CKvString& name, double fallback) {
    return script ? script->GetVariable(name, fallback) : fallback;
}

bool IsLowMidHighVarying(const CKvScriptInterpreter* s, const char* n) {
    const CKvString base(n);
    for (const char* c : {".x", ".y", ".z"}) {
        const double low = Get(s, base + "Low" + c, 0), mid = Get(s, base + "Mid" + c, 0),
                     high = Get(s, base + "High" + c, 0);
        if (Differs(low, mid) || Differs(mid, high)) return true;
    }
    return false;
}

bool DiffersFromScalar(const CKvScriptInterpreter* s, const char* n, double v) {
    const CKvString base(n);
    for (const char* c : {".x", ".y", ".z"})
        if (Differs(Get(s, base + c, v), v)) return true;
    return false;
}

bool DiffersFromVector3(const CKvScriptInterpreter* s, const char* n, double a, double b, double c) {
    const CKvString base(n);
    return Differs(Get(s, base + ".x", a), a) || Differs(Get(s, base + ".y", b), b) ||
           Differs(Get(s, base + ".z", c), c);
}

bool DiffersFromVector4(const CKvScriptInterpreter* s, const char* n, double a, double b, double c, double d) {
    const CKvString base(n);
    return DiffersFromVector3(s, n, a, b, c) || Differs(Get(s, base + ".w", d), d);
}

bool IsNotGrey(const CKvScriptInterpreter* s, const char* n) {
    const CKvString base(n);
    const double x = Get(s, base + ".x", 0), y = Get(s, base + ".y", 0), z = Get(s, base + ".z", 0);
    return Differs(x, y) || Differs(y, z);
}

const char* kLut1D3D(int unit) {
    return unit == 6
               ? "TEX  \t\tr0.x, r0.x, texture[6], 1D;\nTEX  \t\tr0.y, r0.y, texture[6], 1D;\nTEX  \t\tr0.z, r0.z, "
                 "texture[6], 1D;\nTEX  \t\tr0, r0, texture[7], 3D;\n"
               : "TEX  \t\tr0.x, r0.x, texture[3], 1D;\nTEX  \t\tr0.y, r0.y, texture[3], 1D;\nTEX  \t\tr0.z, r0.z, "
                 "texture[3], 1D;\nTEX  \t\tr0, r0, texture[4], 3D;\n";
}
const char* kLut3D(int unit) {
    return unit == 6 ? "TEX  \t\tr0, r0, texture[6], 3D;\n" : "TEX  \t\tr0, r0, texture[3], 3D;\n";
}
const char* kLut1D(int unit) {
    return unit == 6
               ? "TEX  \t\tr0.x, r0.x, texture[6], 1D;\nTEX  \t\tr0.y, r0.y, texture[6], 1D;\nTEX  \t\tr0.z, r0.z, "
                 "texture[6], 1D;\n"
               : "TEX  \t\tr0.x, r0.x, texture[3], 1D;\nTEX  \t\tr0.y, r0.y, texture[3], 1D;\nTEX  \t\tr0.z, r0.z, "
                 "texture[3], 1D;\n";
}

CKvString BandGamma(const char* band) {
    CKvString text;
    text.Format(
        "ADD\t\tr3, r3, offset%s;\nCMP\t\tr8, r3, {-1,-1,-1,-1}, 1;\nABS\t\tr3, r3;\nPOW\t\tr3.x, r3.x, gamma%s.x;\n"
        "POW\t\tr3.y, r3.y, gamma%s.y;\nPOW\t\tr3.z, r3.z, gamma%s.z;\nMUL\t\tr3, r3, r8;\n",
        band, band, band, band);
    return text;
}

CKvString BandPostSaturation(char component) {
    CKvString text;
    text.Format("DP3\t\tr8, r3, luminance;\nSUB\t\tr9, r3, r8;\nMAD\t\tr3, postSaturationLMH.%c, r9, r8;\n", component);
    return text;
}

}  // namespace

CKvString CKvGLProgram::GenerateColorSpace(CKvString& variant) const {
    const CKvScriptInterpreter* s = Script();
    const CKvGLTexture* matrixLut = GetUnit(6);
    const CKvGLTexture* baseLut = GetUnit(3);
    const bool m = matrixLut, m3 = m && matrixLut->Get()->IsCube(), ms = m3 && matrixLut->Get()->GetChained();
    const bool b = baseLut, b3 = b && baseLut->Get()->IsCube(), bs = b3 && baseLut->Get()->GetChained();
    const CKvTransferCurveRegistry& curves = GetTransferCurves();
    const std::uint32_t curve = curves.IndexOf(Get(s, "InputCurve", 0));
    const bool be = DiffersFromVector3(s, "BlackLevel", 0, 0, 0) || DiffersFromVector3(s, "Exposure", 1, 1, 1);
    const bool mx = DiffersFromVector4(s, "matrixR", 1, 0, 0, 0) || DiffersFromVector4(s, "matrixG", 0, 1, 0, 0) ||
                    DiffersFromVector4(s, "matrixB", 0, 0, 1, 0);

    variant = "Korvex.ColorSpace";
    if (m) variant.Append(m3 && ms ? ".MLUT1D3D" : m3 ? ".MLUT3D" : ".MLUT1D");
    if (curve != 0) variant.Append(curves.Get(curve)->GetName().GetText());
    if (be) variant.Append(".Black+Exp");
    if (mx) variant.Append(".Matrix");
    if (b) variant.Append(b3 && bs ? ".LUT1D3D" : b3 ? ".LUT3D" : ".LUT1D");

    CKvString text("!!ARBfp1.0\n");
    if (b) text.Append("PARAM\t\t__scale3      = program.local[0];\nPARAM\t\t__offset3     = program.local[1];\n");
    if (be) text.Append("PARAM\t\tBlackLevel    = program.local[2];\nPARAM\t\tExposure      = program.local[3];\n");
    if (mx)
        text.Append(
            "PARAM\t\tmatrixR       = program.local[4];\nPARAM\t\tmatrixG       = program.local[5];\nPARAM\t\tmatrixB  "
            "  "
            "   = program.local[6];\n");
    if (m) text.Append("PARAM\t\t__scale6      = program.local[7];\nPARAM\t\t__offset6     = program.local[8];\n");
    text.Append("TEMP       r0, r1, r2, r3, r4;\n");
    text.Append("TEX  \t\tr0, fragment.texcoord[0], texture[0], RECT;\nMOV\t\tr4.w, r0.w;\n");
    if (m) {
        text.Append("MAD \t\tr0, r0, __scale6, __offset6;\n");
        text.Append(m3 && ms ? kLut1D3D(6) : m3 ? kLut3D(6) : kLut1D(6));
    }
    if (curve != 0) text.Append(curves.Get(curve)->GetToLinearProgram().GetText());
    if (be) text.Append("MAD        r0, r0, Exposure, BlackLevel;\n");
    if (mx)
        text.Append(
            "MOV        r1, r0;\nDPH \t\tr0.x, r1, matrixR;\nDPH \t\tr0.y, r1, matrixG;\nDPH \t\tr0.z, r1, matrixB;\n");
    if (b) {
        text.Append("MAD \t\tr0, r0, __scale3, __offset3;\n");
        text.Append(b3 && bs ? kLut1D3D(3) : b3 ? kLut3D(3) : kLut1D(3));
    }
    text.Append("MOV\t\tresult.color.xyz, r0;\nMOV\t\tresult.color.w, r4.w;\nEND");
    return text;
}

CKvString CKvGLProgram::GeneratePrimary(CKvString& variant) const {
    const CKvScriptInterpreter* s = Script();
    const bool l = IsNotGrey(s, "saturationLMH") || IsLowMidHighVarying(s, "gain") ||
                   IsLowMidHighVarying(s, "offset") || IsLowMidHighVarying(s, "gamma") ||
                   IsNotGrey(s, "postSaturationLMH");
    bool gL = DiffersFromScalar(s, "gammaLow", 1), gM = false, gH = false;
    bool pL = Differs(Get(s, "postSaturationLMH.x", 1), 1), pM = false, pH = false;
    bool base = false;
    variant = "Korvex.Primary";
    if (l) {
        gM = DiffersFromScalar(s, "gammaMid", 1);
        gH = DiffersFromScalar(s, "gammaHigh", 1);
        pM = Differs(Get(s, "postSaturationLMH.y", 1), 1);
        pH = Differs(Get(s, "postSaturationLMH.z", 1), 1);
        variant.Append(".LMH");
        if (gL || gM || gH) {
            variant.Append(".Gamma");
            if (gL) variant.Append("L");
            if (gM) variant.Append("M");
            if (gH) variant.Append("H");
        }
        if (pL || pM || pH) {
            variant.Append(".PostSat");
            if (pL) variant.Append("L");
            if (pM) variant.Append("M");
            if (pH) variant.Append("H");
        }
    } else {
        base = gL || pL || DiffersFromScalar(s, "saturationLMH", 1) || DiffersFromScalar(s, "gainLow", 1) ||
               DiffersFromScalar(s, "offsetLow", 0);
        if (base) {
            variant.Append(".Base");
            if (gL) variant.Append(".Gamma");
            if (pL) variant.Append(".PostSat");
        }
    }

    CKvString text("!!ARBfp1.0\nPARAM\t\tluminance = program.local[0];\n");
    if (l) {
        text.Append(
            "PARAM\t\tsaturationLMH = program.local[1];\nPARAM\t\tgainLow       = program.local[2];\nPARAM\t\tgainMid  "
            "  "
            "   = program.local[3];\nPARAM\t\tgainHigh      = program.local[4];\nPARAM\t\toffsetLow     = "
            "program.local[5];\nPARAM\t\toffsetMid     = program.local[6];\nPARAM\t\toffsetHigh    = "
            "program.local[7];\n");
        if (gL) text.Append("PARAM\t\tgammaLow = program.local[8];\n");
        if (gM) text.Append("PARAM\t\tgammaMid = program.local[9];\n");
        if (gH) text.Append("PARAM\t\tgammaHigh = program.local[10];\n");
        if (pL || pM || pH) text.Append("PARAM\t\tpostSaturationLMH = program.local[11];\n");
    } else if (base) {
        text.Append(
            "PARAM\t\tsaturationLMH = program.local[1];\nPARAM\t\tgainLow       = "
            "program.local[2];\nPARAM\t\toffsetLow  "
            "   = program.local[5];\n");
        if (gL) text.Append("PARAM\t\tgammaLow = program.local[8];\n");
        if (pL) text.Append("PARAM\t\tpostSaturationLMH = program.local[11];\n");
    }
    text.Append("TEMP\t\tr0, r1, r2, r3, r4, r6, r7, r8, r9;\n");
    text.Append("TEX  \t\tr0, fragment.texcoord[0], texture[0], RECT;\n");
    text.Append("DP3\t\tr6.x, r0, luminance;\nSUB\t\tr7, r0, r6.x;\n");
    if (l) {
        text.Append(
            "MAD\t\tr4.x, r6.x, 0.9990234375, 0.00048828125;\nMOV\t\tr4.y, 0.0625;\nTEX\t\tr2, r4.xyyy, texture[2], "
            "2D;\nMAD\t\tr3, saturationLMH.x, r7, r6.x;\nMUL\t\tr3, r3, gainLow;\n");
        text.Append(gL ? BandGamma("Low").GetText() : "ADD\t\tr3, r3, offsetLow;\n");
        if (pL) text.Append(BandPostSaturation('x').GetText());
        text.Append("MUL\t\tr0.xyz, r2.x, r3;\nMAD\t\tr3, saturationLMH.y, r7, r6.x;\nMUL\t\tr3, r3, gainMid;\n");
        text.Append(gM ? BandGamma("Mid").GetText() : "ADD\t\tr3, r3, offsetMid;\n");
        if (pM) text.Append(BandPostSaturation('y').GetText());
        text.Append("MAD\t\tr0.xyz, r2.y, r3, r0;\nMAD\t\tr3, saturationLMH.z, r7, r6.x;\nMUL\t\tr3, r3, gainHigh;\n");
        text.Append(gH ? BandGamma("High").GetText() : "ADD\t\tr3, r3, offsetHigh;\n");
        if (pH) text.Append(BandPostSaturation('z').GetText());
        text.Append("MAD\t\tr0.xyz, r2.z, r3, r0;\n");
    } else if (base) {
        text.Append("MAD\t\tr3, saturationLMH.x, r7, r6.x;\nMUL\t\tr3, r3, gainLow;\n");
        text.Append(
            gL ? "ADD\t\tr3, r3, offsetLow;\nCMP\t\tr8, r3, {-1,-1,-1, 1}, 1;\nABS\t\tr3, r3;\nPOW\t\tr0.x, "
                 "r3.x, gammaLow.x;\nPOW\t\tr0.y, r3.y, gammaLow.y;\nPOW\t\tr0.z, r3.z, gammaLow.z;\nMUL\t\tr0, "
                 "r0, r8;\n"
               : "ADD\t\tr0.xyz, r3, offsetLow;\n");
        if (pL)
            text.Append("DP3\t\tr6, r0, luminance;\nSUB\t\tr7, r0, r6;\nMAD\t\tr0.xyz, postSaturationLMH.x, r7, r6;\n");
    }
    text.Append("MOV\t\tresult.color, r0;\nEND");
    return text;
}

CKvString CKvGLProgram::GenerateSimplePrimary(CKvString& variant) const {
    const CKvScriptInterpreter* s = Script();
    const bool g = DiffersFromScalar(s, "gamma", 1);
    const bool pre = Differs(Get(s, "presaturation.x", 1), 1);
    const bool post = Differs(Get(s, "postsaturation.x", 1), 1);
    variant = "Korvex.SimplePrimary";
    if (g) variant.Append(".Gamma");
    if (pre) variant.Append(".PreSat");
    if (post) variant.Append(".PostSat");
    CKvString text(
        "!!ARBfp1.0\nPARAM      pregain        = program.local[0];\nPARAM      preoffset      = "
        "program.local[1];\nPARAM "
        "     postgain       = program.local[2];\nPARAM      postoffset     = program.local[3];\n");
    if (pre || post) text.Append("PARAM      luminance      = program.local[4];\n");
    if (pre) text.Append("PARAM      presaturation  = program.local[5];\n");
    if (post) text.Append("PARAM      postsaturation = program.local[6];\n");
    if (g) text.Append("PARAM      gamma          = program.local[7];\n");
    text.Append("TEMP\t\tr0, r1, r2, r3;\n");
    text.Append("TEX  \t\tr0, fragment.texcoord[0], texture[0], RECT;\nMOV\t\tr3.w, r0.w;\n");
    if (pre) text.Append("DP3\t\tr1, r0, luminance;\nSUB\t\tr2, r0, r1;\nMAD\t\tr0, r2, presaturation, r1;\n");
    text.Append("MUL\t\tr0, r0, pregain;\nADD\t\tr0, r0, preoffset;\n");
    if (g)
        text.Append(
            "CMP\t\tr1, r0, {-1,-1,-1, 1}, 1;\nABS\t\tr2, r0;\nPOW\t\tr0.x, r2.x, gamma.x;\nPOW\t\tr0.y, r2.y, "
            "gamma.y;\nPOW\t\tr0.z, r2.z, gamma.z;\nMUL\t\tr0, r0, r1;\n");
    text.Append("MUL\t\tr0, r0, postgain;\nADD\t\tr0, r0, postoffset;\n");
    if (post) text.Append("DP3\t\tr1, r0, luminance;\nSUB\t\tr2, r0, r1;\nMAD\t\tr0, r2, postsaturation, r1;\n");
    text.Append("MOV\t\tresult.color.xyz, r0;\nMOV\t\tresult.color.w, r3.w;\nEND");
    return text;
}

CKvString CKvGLProgram::GenerateStereoColorMatch(CKvString& variant) const {
    const CKvScriptInterpreter* s = Script();
    const bool l = IsLowMidHighVarying(s, "gain") || IsLowMidHighVarying(s, "offset");
    variant = "Korvex.StereoColorMatch";
    if (l) variant.Append(".LMH");
    CKvString text("!!ARBfp1.0\n");
    text.Append(l ? "PARAM\t\tgainLow    = program.local[0];PARAM\t\tgainMid    = program.local[1];PARAM\t\tgainHigh   "
                    "= program.local[2];PARAM\t\toffsetLow  = program.local[3];PARAM\t\toffsetMid  = "
                    "program.local[4];PARAM\t\toffsetHigh = program.local[5];"
                  : "PARAM\t\tgainLow = program.local[0];PARAM\t\toffsetLow = program.local[3];");
    text.Append(
        "PARAM\t\tRGBtoLMS_r0 = {0.3811, 0.5783, 0.0402};PARAM\t\tRGBtoLMS_r1 = {0.1967, 0.7244, "
        "0.0782};PARAM\t\tRGBtoLMS_r2 = {0.0241, 0.1288, 0.8444};PARAM\t\tLMStoRGB_r0 = {4.4679, -3.5873, "
        "0.1193};PARAM\t\tLMStoRGB_r1 = {-1.2186, 2.3809, -0.1624};PARAM\t\tLMStoRGB_r2 = {0.0497, -0.2439, "
        "1.2045};TEMP\t\tr0, r1, r2, r3;TEX\t\tr0, fragment.texcoord[0], texture[0], RECT;MOV_SAT\tr0.xyz, "
        "r0;DP3\t\tr1.x, r0, RGBtoLMS_r0;DP3\t\tr1.y, r0, RGBtoLMS_r1;DP3\t\tr1.z, r0, RGBtoLMS_r2;ADD\t\tr1, r1, "
        "1;LG2\t\tr1.x, r1.x;LG2\t\tr1.y, r1.y;LG2\t\tr1.z, r1.z;MUL\t\tr1, r1, 0.30102999566398;DP3\t\tr2.x, r1, "
        "1;DP3\t\tr2.y, r1, {1, 1, -2};SUB\t\tr2.z, r1.x, r1.y;MUL\t\tr0.xyz, r2, {0.5773502691896, "
        "0.408248290463863, 0.7071067811865475};");
    text.Append(l ? "MAD_SAT\tr2, r0.x, {-2, 0, 2}, {1, 1, -1};DP3_SAT\tr2.y, r2, {-1, 1, -1};MAD\t\tr1, r0, gainLow, "
                    "offsetLow;MUL\t\tr3, r2.x, r1;MAD\t\tr1, r0, gainMid, offsetMid;MAD\t\tr3, r2.y, r1, "
                    "r3;MAD\t\tr1, r0, gainHigh, offsetHigh;MAD\t\tr0.xyz, r2.z, r1, r3;"
                  : "MAD r0.xyz, r0, gainLow, offsetLow;");
    text.Append(
        "MUL\t\tr2, r0, {0.5773502691896, 0.408248290463863, 0.7071067811865475};DP3\t\tr1.x, r2, 1;DP3\t\tr1.y, r2, "
        "{1, 1, -1};DP3\t\tr1.z, r2, {1, -2, 0};POW\t\tr1.x, {10}.x, r1.x;POW\t\tr1.y, {10}.x, r1.y;POW\t\tr1.z, "
        "{10}.x, r1.z;SUB\t\tr1, r1, 1;DP3_SAT\tresult.color.x, r1, LMStoRGB_r0;DP3_SAT\tresult.color.y, r1, "
        "LMStoRGB_r1;DP3_SAT\tresult.color.z, r1, LMStoRGB_r2;MOV\t\tresult.color.w, r0.w;END");
    return text;
}

void CKvGLProgram::GenerateBuiltIn(const CKvString& name, std::uint32_t pass) {
    if (pass >= kMaxPasses) return;
    CKvString variant;
    CKvString text;
    enum class ECache { Always, Shared, Fixed } cache = ECache::Shared;
    bool skipWhenCurrent = false;
    if (name.EqualsNoCase("Korvex.ColorSpace")) {
        text = GenerateColorSpace(variant);
        cache = ECache::Always;
    } else if (name.EqualsNoCase("Korvex.Primary")) {
        skipWhenCurrent = true;
        text = GeneratePrimary(variant);
    } else if (name.EqualsNoCase("Korvex.SimplePrimary")) {
        skipWhenCurrent = true;
        text = GenerateSimplePrimary(variant);
    } else if (name.EqualsNoCase("Korvex.StereoColorMatch")) {
        text = GenerateStereoColorMatch(variant);
    } else if (name.EqualsNoCase("Korvex.GainOffset")) {
        variant = "Korvex.GainOffset";
        text =
            "!!ARBfp1.0\nPARAM\t\tgain = program.local[0];PARAM\t\toffset = program.local[1];TEMP\t\tr0;TEX\t\tr0, "
            "fragment.texcoord[0], texture[0], RECT;MAD\t\tresult.color.xyz, r0, gain, offset;MOV\t\tresult.color.w, "
            "r0.w;END";
    } else if (name.EqualsNoCase("Korvex.LUT.Adaptive")) {
        skipWhenCurrent = true;
        cache = ECache::Fixed;
        const CKvGLTexture* lut = GetUnit(1);
        if (!lut) {
            variant = "Korvex.NoOp";
            text = "!!ARBfp1.0 TEX \t\tresult.color, fragment.texcoord[0], texture[0], RECT;END";
        } else if (!lut->Get()->IsCube()) {
            variant = "Korvex.LUT.1D";
            text =
                "!!ARBfp1.0 PARAM  \t__scale1  = program.local[0];PARAM \t\t__offset1 = program.local[1];TEMP \t\tr0, "
                "r1;TEX \t\tr0, fragment.texcoord[0], texture[0], RECT;MAD \t\tr1, r0, __scale1, __offset1;TEX "
                "\t\tresult.color.x, r1.x, texture[1], 1D;TEX \t\tresult.color.y, r1.y, texture[1], 1D;TEX "
                "\t\tresult.color.z, r1.z, texture[1], 1D;MOV \t\tresult.color.w, r0.w;END";
        } else if (lut->Get()->GetChained()) {
            variant = "Korvex.LUT.1D3D";
            text =
                "!!ARBfp1.0 PARAM  \t__scale1  = program.local[0];PARAM \t\t__offset1 = program.local[1];TEMP \t\tr0, "
                "r1;TEX \t\tr0, fragment.texcoord[0], texture[0], RECT;MAD \t\tr1, r0, __scale1, __offset1;TEX "
                "\t\tr1.x, r1.x, texture[1], 1D;TEX \t\tr1.y, r1.y, texture[1], 1D;TEX \t\tr1.z, r1.z, texture[1], "
                "1D;TEX \t\tresult.color.xyz, r1, texture[2], 3D;MOV \t\tresult.color.w, r0.w;END";
        } else {
            variant = "Korvex.LUT.3D";
            text =
                "!!ARBfp1.0 PARAM  \t__scale1  = program.local[0];PARAM \t\t__offset1 = program.local[1];TEMP \t\tr0, "
                "r1;TEX \t\tr0, fragment.texcoord[0], texture[0], RECT;MAD \t\tr1, r0, __scale1, __offset1;TEX "
                "\t\tresult.color.xyz, r1, texture[1], 3D;MOV \t\tresult.color.w, r0.w;END";
        }
    } else {
        Build(CKvString(), pass);
        return;
    }
    if (skipWhenCurrent && m_passes[pass].variant == variant && !m_passes[pass].text.IsEmpty()) return;
    if (cache == ECache::Always) {
        m_host.StoreGenerated(variant, text);
    } else if (cache == ECache::Shared) {
        if (const CKvString* cached = m_host.FindGenerated(variant))
            text = *cached;
        else
            m_host.StoreGenerated(variant, text);
    }
    // Build keeps the values of a pass only for the text it compiled; a new variant starts from the script.
    Build(text, pass);
    m_passes[pass].variant = variant;
}
