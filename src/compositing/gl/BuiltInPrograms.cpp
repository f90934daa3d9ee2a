#include "compositing/gl/BuiltInPrograms.h"

#include <iterator>

namespace {

// Fetches of the input at the fragment's coordinates.
#define KV_T0 "TEX t0, fragment.texcoord[0], texture[0], RECT;\n"
#define KV_T1 "TEX t1, fragment.texcoord[1], texture[1], RECT;\n"

constexpr CKvGLBuiltInEffect kEffects[] = {
    {"*noop", 1, true, false, 0, nullptr},
    {"*over", 2, true, false, 0, nullptr},
    {"*overp", 2, true, false, 0, nullptr},
    {"*fade", 2, true, false, 0, nullptr},
    {"*copyalpha", 2, true, false, 0, nullptr},
    {"*patternodd", 1, true, false, 0, nullptr},
    {"*patterneven", 1, true, false, 0, nullptr},
    {"*scanlinesodd", 1, true, false, 0, nullptr},
    {"*scanlineseven", 1, true, false, 0, nullptr},
    {"*columnsodd", 1, true, false, 0, nullptr},
    {"*columnseven", 1, true, false, 0, nullptr},
    {"*lut3d", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM __scale1 = program.local[0];\nPARAM __offset1 = program.local[1];\n"
     "PARAM phase = program.local[2];\nTEMP t0, a;\n" KV_T0
     "MAD a, t0, __scale1, __offset1;\nTEX result.color.xyz, a, texture[1], 3D;\nMOV result.color.w, t0.w;\nEND"},
    {"*lut1d", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM __scale1 = program.local[0];\nPARAM __offset1 = program.local[1];\n"
     "PARAM phase = program.local[2];\nTEMP t0, a;\n" KV_T0
     "MAD a, t0, __scale1, __offset1;\nTEX result.color.x, a.x, texture[1], 1D;\n"
     "TEX result.color.y, a.y, texture[1], 1D;\nTEX result.color.z, a.z, texture[1], 1D;\n"
     "MOV result.color.w, t0.w;\nEND"},
    {"*lut1d3d", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM __scale1 = program.local[0];\nPARAM __offset1 = program.local[1];\n"
     "PARAM phase = program.local[2];\nTEMP t0, a, s;\n" KV_T0
     "MAD a, t0, __scale1, __offset1;\nTEX s.x, a.x, texture[1], 1D;\nTEX s.y, a.y, texture[1], 1D;\n"
     "TEX s.z, a.z, texture[1], 1D;\nTEX result.color.xyz, s, texture[2], 3D;\nMOV result.color.w, t0.w;\nEND"},
    {"*blendbg", 1, true, false, 1, nullptr},
    {"*diffmapbg", 1, true, false, 0, nullptr},
    {"*diffmapfg", 1, true, false, 2, nullptr},
    {"*mesh", 1, true, false, 1,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0
     "MOV result.color.xyz, t0;\nMOV result.color.w, fragment.color.w;\nEND"},
    {"*xform", 1, true, false, 0, nullptr},
    {"*mainctx", 1, true, false, 0, nullptr},
    {"*rawgain", 1, false, true, 0, "=RAWGain"},
    {"*anaglyphred", 1, true, false, 0, nullptr},
    {"*anaglyphcyan", 1, true, false, 2, nullptr},
    {"*debayerNONE", 1, false, false, 0, "=DeBayerNONE"},
    {"*alexalogc", 1, false, false, 0, "=AlexaLogC.RGB"},
    {"*artifactremover", 1, false, false, 0, "=ArtifactRemoverPass1|ArtifactRemoverPass2"},
    {"*colorspace", 1, false, false, 0,
     "!!ARBfp1.0\nPARAM RCoeffs = program.local[0];\nPARAM GCoeffs = program.local[1];\n"
     "PARAM BCoeffs = program.local[2];\nTEMP t0;\n" KV_T0
     "DPH result.color.x, t0, RCoeffs;\nDPH result.color.y, t0, GCoeffs;\nDPH result.color.z, t0, BCoeffs;\n"
     "MOV result.color.w, t0.w;\nEND"},
    {"*colorspace422", 1, false, false, 0, nullptr},
    {"*colorspacerepeated", 1, false, false, 0, nullptr},
    {"*fwindow", 1, false, false, 0, "=FloatingWindow"},
};

}  // namespace

const CKvString& CheckerProgramText() {
    static const CKvString text(
        "!!ARBfp1.0 TEMP \t\tr0, r1;MUL  \t\tr0.xy, fragment.position, 0.03125;FLR  \t\tr0.xy, r0;MUL  \t\tr0.xy, r0, "
        "0.5;FRC \t\tr0.xy, r0;MUL        r0.xy, r0, 2;SUB\t\tr1, r0.x, r0.y;ABS\t\tr1, r1;MUL  \t\tr0.xy, "
        "fragment.position, 0.0078125;FRC  \t\tr0.xy, r0;DP3  \t\tr0.z, r0, r1;MUL  \t\tresult.color.xyz, r1, "
        "r0;MOV  \t\tresult.color.w, 1;END");
    return text;
}

const CKvString& PassThroughProgramText() {
    static const CKvString text("!!ARBfp1.0 TEX \t\tresult.color, fragment.texcoord[0], texture[0], RECT;END");
    return text;
}

const CKvString& MissingTextureProgramText() {
    static const CKvString text(
        "!!ARBfp1.0 TEMP \t\tr0, r1;MUL  \t\tr0, fragment.texcoord[0], 0.03125;FLR  \t\tr0, r0;MUL  \t\tr0, r0, "
        "0.5;FRC \t\tr0, r0;MUL        r0, r0, 2;SUB\t\tr1, r0.x, r0.y;ABS\t\tr1, r1;MUL  \t\tr0, "
        "fragment.texcoord[0], 0.015625;FRC  \t\tr0, r0;MOV  \t\tresult.color.xw, 1;DP3  \t\tresult.color.yz, r0, "
        "r1;END");
    return text;
}

const CKvGLBuiltInEffect* GetBuiltInEffects(std::uint32_t& count) {
    count = std::uint32_t(std::size(kEffects));
    return kEffects;
}

CKvString CompositeProgramText(std::uint32_t index) {
    if (index > 8) return CKvString();
    // m: the mask weight of the primary colour (x, y, z, w): e = 2x + 1, A = w^e, B = 1 - z^e,
    // t = w clamp(2y) + (1 - w) clamp(2y - 1), m = t B + (1 - t) A.
    static const char* const kMaskWeight =
        "MAD e.x, fragment.color.x, 2, 1;\nPOW e.y, fragment.color.w, e.x;\nPOW e.z, fragment.color.z, e.x;\n"
        "SUB e.z, 1, e.z;\nMUL_SAT e.w, fragment.color.y, 2;\nMAD_SAT m.x, fragment.color.y, 2, -1;\n"
        "LRP m.y, fragment.color.w, e.w, m.x;\nLRP m.x, m.y, e.z, e.y;\n";
    CKvString text("!!ARBfp1.0\nTEMP t0, t1, t2, e, m, w;\n" KV_T0 KV_T1);
    const std::uint32_t maskKind = index % 3;   // 0 none, 1 primary colour, 2 mask texture
    const std::uint32_t alphaKind = index / 3;  // 0 none, 1 alpha, 2 one minus alpha
    if (maskKind == 1) {
        // Overlapping shapes keep the larger coverage by depth: 0.75 for weight 0 to 0.25 for weight 1, clear of
        // the far depth drawn first (1 for the less test of plain masks, 0 for the greater test of inverted
        // ones, whose weight is one minus the coverage).
        text.Append(kMaskWeight);
        text.Append("MAD e.x, m.x, -0.5, 0.75;\nMOV result.depth.z, e.x;\n");
    }
    if (maskKind == 2) text.Append("TEX t2, fragment.texcoord[2], texture[2], RECT;\nMOV m.x, t2.x;\n");
    if (maskKind == 0) text.Append("MOV m.x, 1;\n");
    text.Append("MUL w.x, m.x, fragment.fogcoord.x;\n");
    if (alphaKind == 1) text.Append("MUL w.x, w.x, t0.w;\n");
    if (alphaKind == 2) text.Append("MAD w.x, -t0.w, w.x, w.x;\n");
    text.Append("LRP result.color, w.x, t1, t0;\nEND");
    return text;
}

CKvString DeBayerPasses(std::int32_t quality, std::uint32_t order) {
    static const char* const kOrders[] = {"GRBG", "GBRG", "RGGB", "BGGR"};
    if (order > 3) return CKvString();
    CKvString text;
    switch (quality) {
        case 1:
            text.Format("=LQDeBayer%s", kOrders[order]);
            break;
        case 2:
            text.Format("=SQDeBayer%s", kOrders[order]);
            break;
        case 3:
        case 4: {
            // Green where both parities agree (GRBG, GBRG) or differ (RGGB, BGGR); then red and blue by the row of
            // the red sites.
            static const char* const kPairs[] = {"HQDeBayerGC|HQDeBayerRB", "HQDeBayerGC|HQDeBayerBR",
                                                 "HQDeBayerCG|HQDeBayerRB", "HQDeBayerCG|HQDeBayerBR"};
            text.Format("=%s", kPairs[order]);
            break;
        }
        default:
            text = "=DeBayerNONE";
            break;
    }
    return text;
}
