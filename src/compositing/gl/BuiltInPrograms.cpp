#include "compositing/gl/BuiltInPrograms.h"

#include <iterator>

namespace {

// Fetches of the input at the fragment's coordinates.
#define KV_T0 "TEX t0, fragment.texcoord[0], texture[0], RECT;\n"
#define KV_T1 "TEX t1, fragment.texcoord[1], texture[1], RECT;\n"

// Floor and parity of the window position: p.xy = fraction of floor(position) * 0.5, 0 for even, 0.5 for odd.
#define KV_PARITY                 \
    "FLR p, fragment.position;\n" \
    "MUL p, p, 0.5;\n"            \
    "FRC p, p;\n"

constexpr CKvGLBuiltInEffect kEffects[] = {
    {"*noop", 1, true, false, 0, nullptr},
    {"*over", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, t1, w;\n" KV_T0 KV_T1
     "MUL w, t1.w, phase.x;\nLRP result.color, w.x, t1, t0;\nEND"},
    {"*overp", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, t1, p;\n" KV_T0 KV_T1
     "MUL p, t1, phase.x;\nSUB t1.w, 1, p.w;\nMAD result.color, t0, t1.w, p;\nEND"},
    {"*fade", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, t1;\n" KV_T0 KV_T1
     "LRP result.color, phase.x, t1, t0;\nEND"},
    {"*copyalpha", 2, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, t1;\n" KV_T0 KV_T1
     "MOV result.color.xyz, t1;\nMOV result.color.w, t0.w;\nEND"},
    {"*patternodd", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, p;\n" KV_PARITY
     "SUB p.x, p.x, p.y;\nMAD p.x, p.x, p.x, -0.125;\nKIL p.x;\n" KV_T0 "MOV result.color, t0;\nEND"},
    {"*patterneven", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, p;\n" KV_PARITY
     "SUB p.x, p.x, p.y;\nMAD p.x, -p.x, p.x, 0.125;\nKIL p.x;\n" KV_T0 "MOV result.color, t0;\nEND"},
    {"*scanlinesodd", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, p;\n" KV_PARITY "SUB p.y, p.y, 0.25;\nKIL p.y;\n" KV_T0
     "MOV result.color, t0;\nEND"},
    {"*scanlineseven", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, p;\n" KV_PARITY "SUB p.y, 0.25, p.y;\nKIL p.y;\n" KV_T0
     "MOV result.color, t0;\nEND"},
    {"*columnsodd", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, p;\n" KV_PARITY "SUB p.x, 0.25, p.x;\nKIL p.x;\n" KV_T0
     "MOV result.color, t0;\nEND"},
    {"*columnseven", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0, p;\n" KV_PARITY "SUB p.x, p.x, 0.25;\nKIL p.x;\n" KV_T0
     "MOV result.color, t0;\nEND"},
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
    {"*blendbg", 1, true, false, 1,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0
     "MOV result.color.xyz, t0;\nMOV result.color.w, phase.x;\nEND"},
    {"*diffmapbg", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0
     "DP3 t0.x, t0, {0.299, 0.587, 0.114};\nMAD result.color, t0.x, -0.5, 0.5;\nEND"},
    {"*diffmapfg", 1, true, false, 2,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0
     "DP3 t0.x, t0, {0.299, 0.587, 0.114};\nMUL result.color, t0.x, 0.5;\nEND"},
    {"*mesh", 1, true, false, 1,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0
     "MOV result.color.xyz, t0;\nMOV result.color.w, fragment.color.w;\nEND"},
    {"*xform", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND"},
    {"*mainctx", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND"},
    {"*rawgain", 1, false, true, 0, "=RAWGain"},
    {"*anaglyphred", 1, true, false, 0,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0 "MUL result.color, t0, {1, 0, 0, 1};\nEND"},
    {"*anaglyphcyan", 1, true, false, 2,
     "!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0;\n" KV_T0 "MUL result.color, t0, {0, 1, 1, 1};\nEND"},
    {"*debayerNONE", 1, false, false, 0, "=DeBayerNONE"},
    {"*alexalogc", 1, false, false, 0, "=AlexaLogC.RGB"},
    {"*artifactremover", 1, false, false, 0, "=ArtifactRemoverPass1|ArtifactRemoverPass2"},
    {"*colorspace", 1, false, false, 0,
     "!!ARBfp1.0\nPARAM RCoeffs = program.local[0];\nPARAM GCoeffs = program.local[1];\n"
     "PARAM BCoeffs = program.local[2];\nTEMP t0;\n" KV_T0
     "DPH result.color.x, t0, RCoeffs;\nDPH result.color.y, t0, GCoeffs;\nDPH result.color.z, t0, BCoeffs;\n"
     "MOV result.color.w, t0.w;\nEND"},
    {"*colorspace422", 1, false, false, 0,
     "!!ARBfp1.0\nPARAM RCoeffs = program.local[0];\nPARAM GCoeffs = program.local[1];\n"
     "PARAM BCoeffs = program.local[2];\nTEMP t0, c1, c2, u, m;\n" KV_T0
     "MUL u, fragment.texcoord[0], {0.5, 1, 0, 0};\nTEX c1, u, texture[0], RECT;\n"
     "ADD u.x, u.x, 1;\nTEX c2, u, texture[0], RECT;\n"
     "ADD c2, c1, c2;\nMUL c2, c2, 0.5;\n"
     // Parity of floor(u): 0 even, 0.5 odd; an odd column takes the mean of the two chroma samples.
     "FLR m.x, fragment.texcoord[0].x;\nMUL m.x, m.x, 0.5;\nFRC m.x, m.x;\nSUB m.x, -m.x, -0.25;\n"
     "CMP c1, m.x, c2, c1;\nMOV t0.yz, c1;\n"
     "DPH result.color.x, t0, RCoeffs;\nDPH result.color.y, t0, GCoeffs;\nDPH result.color.z, t0, BCoeffs;\n"
     "MOV result.color.w, t0.w;\nEND"},
    {"*fwindow", 1, false, false, 0, "=FloatingWindow"},
};

#undef KV_PARITY

// Hue, value and the Lab function of the channel views; t0 is the input.
#define KV_MAXMIN                                                         \
    "MAX mx.x, t0.x, t0.y;\nMAX mx.x, mx.x, t0.z;\nMOV_SAT mx.x, mx.x;\n" \
    "MIN mn.x, t0.x, t0.y;\nMIN mn.x, mn.x, t0.z;\nMOV_SAT mn.x, mn.x;\n" \
    "SUB c.x, mx.x, mn.x;\nMAX c.x, c.x, 1e-10;\n"
// h.x: hue, with green winning ties over red and red over blue.
#define KV_HUE                                                                                 \
    "MOV_SAT s, t0;\nMAX q.w, s.x, s.y;\nMAX q.w, q.w, s.z;\n"                                 \
    "SUB q.x, s.y, s.z;\nSUB q.y, s.z, s.x;\nSUB q.z, s.x, s.y;\nRCP c.y, c.x;\n"              \
    "MUL q.xyz, q, c.y;\nMAD q.xyz, q, 0.16666666666, {0, 0.33333333333, 0.66666666666, 0};\n" \
    "FRC q.xyz, q;\n"                                                                          \
    "SUB e.x, q.w, s.y;\nABS e.x, e.x;\nSUB e.y, q.w, s.x;\nABS e.y, e.y;\n"                   \
    "SLT e.x, e.x, 1e-12;\nSLT e.y, e.y, 1e-12;\n"                                             \
    "LRP h.x, e.y, q.x, q.z;\nLRP h.x, e.x, q.y, h.x;\n"
// sat.x: the saturation; 0 for black, whose sum is 0 (kept from 0 before its reciprocal, so no NaN is made).
#define KV_SAT                                                                                            \
    "ADD l.x, mx.x, mn.x;\nSUB l.y, 2.000001, l.x;\nRCP l.y, l.y;\nMAX l.z, l.x, 1e-10;\nRCP l.z, l.z;\n" \
    "MUL l.w, l.x, 0.5;\nSUB l.w, 0.5, l.w;\n"                                                            \
    "CMP l.w, l.w, l.y, l.z;\nMUL sat.x, c.x, l.w;\nCMP sat.x, -mx.x, sat.x, 0;\n"
// g.w: the saturation of HSV, 1 - mn / mx; 0 for black.
#define KV_HSV_SAT "MAX l.x, mx.x, 1e-10;\nRCP l.x, l.x;\nMAD g.w, -mn.x, l.x, 1;\nCMP g.w, -mx.x, g.w, 0;\n"

CKvString Wrap(const char* temps, const CKvString& body) {
    CKvString text("!!ARBfp1.0\nPARAM phase = program.local[2];\nTEMP t0");
    text.Append(temps);
    text.Append(";\n" KV_T0);
    text.Append(body.GetText());
    text.Append("END");
    return text;
}

/// f(v) of Lab for a dot product with the weights, clamped: cube root above 0.008856, else linear.
CKvString LabF(const char* out, const char* weights) {
    CKvString text;
    text.Format(
        "DP3_SAT f.x, t0, %s;\nPOW f.y, f.x, {0.33333333333}.x;\nMAD f.z, f.x, 7.787037, 0.137931;\n"
        "SUB f.w, 0.008856, f.x;\nCMP %s, f.w, f.y, f.z;\n",
        weights, out);
    return text;
}

#define KV_Y "{0.212671, 0.71516, 0.072169}"
#define KV_A "{0.4339527553, 0.3762194146, 0.2039371373}"
#define KV_B "{0.017757914, 0.109476521, 0.872765565}"
#define KV_LUMA "{0.2989, 0.5866, 0.1144}"

/// The composite-signal check: y, a in k.xy; conditions against the legal and the valid limits.
CKvString SignalCheck(const char* legal, const char* valid) {
    CKvString text;
    text.Format(
        "ADD g.x, k.x, -k.y;\nADD g.y, k.x, k.y;\n"
        "SLT r.x, g.x, %s.x;\nSLT r.y, %s.y, k.y;\nSLT r.z, %s.z, g.y;\nDP3 r.w, r, 1;\n"
        "SUB o, {0, 1, 0, 0}, t0;\nMAD o.xyz, r.w, o, t0;\nMOV o.w, t0.w;\n"
        "SLT r.x, g.x, %s.x;\nSLT r.y, %s.y, k.y;\nSLT r.z, %s.z, g.y;\nDP3 r.w, r, 1;\n"
        "SUB g, {1, 0, 0, 0}, o;\nMAD result.color.xyz, r.w, g, o;\nMOV result.color.w, t0.w;\n",
        legal, legal, legal, valid, valid, valid);
    return text;
}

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

CKvString ChannelViewProgramText(std::uint32_t index) {
    const char* temps = ", mx, mn, c, s, q, e, h, l, sat, f, k, g, r, o";
    CKvString body;
    switch (index) {
        case 1:
        case 2:
        case 3: {
            const char letter = "xyz"[index - 1];
            body.Format("MOV result.color, t0.%c;\n", letter);
            break;
        }
        case 4:
            body = "MUL result.color, t0, {1, 0, 0, 1};\n";
            break;
        case 5:
            body = "MUL result.color, t0, {0, 1, 0, 1};\n";
            break;
        case 6:
            body = "MUL result.color, t0, {0, 0, 1, 1};\n";
            break;
        case 7:
            body = "MUL result.color, t0, {0, 1, 1, 1};\n";
            break;
        case 8:
            body = "MUL result.color, t0, {1, 0, 1, 1};\n";
            break;
        case 9:
            body = "MUL result.color, t0, {1, 1, 0, 1};\n";
            break;
        case 10:
            body = "MOV result.color, t0.w;\n";
            break;
        case 11:
        case 12:
            body = "MUL o, t0, {1, 0.5, 0.5, 1};\nMUL o.x, t0.x, t0.x;\nMAD o.x, o.x, 0.25, 0.75;\n";
            body.Append(index == 11 ? "LRP result.color, t0.w, o, t0;\n" : "LRP result.color, t0.w, t0, o;\n");
            break;
        case 13:
        case 16:
            body = KV_MAXMIN KV_HUE "MOV result.color, h.x;\n";
            break;
        case 14:
            body = KV_MAXMIN KV_HSV_SAT "MOV result.color, g.w;\n";
            break;
        case 15:
            body = KV_MAXMIN "MOV result.color, mx.x;\n";
            break;
        case 17:
            body = KV_MAXMIN "ADD l.x, mx.x, mn.x;\nMUL result.color, l.x, 0.5;\n";
            break;
        case 18:
            body = KV_MAXMIN KV_SAT "MOV result.color, sat.x;\n";
            break;
        case 19:
            body = "DP3 result.color, t0, {0.412453, 0.35758, 0.180423};\n";
            break;
        case 20:
            body = "DP3 result.color, t0, " KV_Y ";\n";
            break;
        case 21:
            body = "DP3 result.color, t0, {0.019334, 0.119193, 0.950227};\n";
            break;
        case 22:
            body = LabF("k.x", KV_Y);
            body.Append("MAD result.color, k.x, 1.16, -0.16;\n");
            break;
        case 23:
            body = LabF("k.x", KV_A);
            body.Append(LabF("k.y", KV_Y).GetText());
            body.Append("SUB k.z, k.x, k.y;\nMAD result.color, k.z, 0.58, 0.5;\n");
            break;
        case 24:
            body = LabF("k.x", KV_Y);
            body.Append(LabF("k.y", KV_B).GetText());
            body.Append("SUB k.z, k.x, k.y;\nMAD result.color, k.z, 0.58, 0.5;\n");
            break;
        case 25:
        case 29:
            body = "DP3 result.color, t0, " KV_LUMA ";\n";
            break;
        case 26:
            body = "DPH result.color, t0, {-0.169, -0.331, 0.5, 0.5};\n";
            break;
        case 27:
            // V's blue weight is negative (0.5 R - 0.419 G - 0.081 B), so that white has no chroma.
            body = "DPH result.color, t0, {0.5, -0.419, -0.081, 0.5};\n";
            break;
        case 28:
            body = "DP3 k.x, t0, " KV_LUMA
                   ";\nDP3 g.x, t0, {-0.169, -0.331, 0.5};\nDP3 g.y, t0, {0.5, -0.419, -0.081};\n"
                   "MUL g, g, g;\nADD g.x, g.x, g.y;\nRSQ g.y, g.x;\nMUL k.y, g.x, g.y;\nCMP k.y, -g.x, k.y, 0;\n";
            body.Append(SignalCheck("{-0.215945409, 1.079727045, 1.079727045, 0}",
                                    "{-0.431890818, 1.295672454, 1.295672454, 0}")
                            .GetText());
            break;
        case 30:
            body = "DPH result.color, t0, {0.5, -0.22999, -0.27001, 0.5};\n";
            break;
        case 31:
            body = "DPH result.color, t0, {0.20212, -0.5, 0.29778, 0.5};\n";
            break;
        case 32:
            body = "DP3 k.x, t0, " KV_LUMA
                   ";\nDP3 g.x, t0, {0.5959, -0.2741, -0.3218};\nDP3 g.y, t0, {0.2113, -0.5227, 0.3113};\n"
                   "MUL g, g, g;\nADD g.x, g.x, g.y;\nRSQ g.y, g.x;\nMUL k.y, g.x, g.y;\nCMP k.y, -g.x, k.y, 0;\n";
            body.Append(
                SignalCheck("{-0.2972972876, 0.54, 1.0009766, 0}", "{-0.513513494, 0.6119, 1.216216216, 0}").GetText());
            break;
        case 33:
            body = KV_MAXMIN KV_HUE KV_HSV_SAT
                "MOV result.color.y, g.w;\nMOV result.color.x, h.x;\n"
                "MOV result.color.z, mx.x;\nMOV result.color.w, t0.w;\n";
            break;
        case 34:
            body = KV_MAXMIN KV_HUE KV_SAT
                "MOV result.color.x, h.x;\nMOV result.color.y, sat.x;\nADD l.x, mx.x, mn.x;\n"
                "MUL result.color.z, l.x, 0.5;\nMOV result.color.w, t0.w;\n";
            break;
        case 35:
            body = "DP3 result.color.x, t0, {0.412453, 0.35758, 0.180423};\nDP3 result.color.y, t0, " KV_Y
                   ";\nDP3 result.color.z, t0, {0.019334, 0.119193, 0.950227};\nMOV result.color.w, t0.w;\n";
            break;
        case 36:
            body = LabF("k.x", KV_Y);
            body.Append(LabF("k.y", KV_A).GetText());
            body.Append(LabF("k.z", KV_B).GetText());
            body.Append(
                "MAD result.color.x, k.x, 1.16, -0.16;\nSUB g.x, k.y, k.x;\nMAD result.color.y, g.x, 0.58, 0.5;\n"
                "SUB g.x, k.x, k.z;\nMAD result.color.z, g.x, 0.58, 0.5;\nMOV result.color.w, t0.w;\n");
            break;
        case 37:
            body = "DP3 result.color.x, t0, " KV_LUMA
                   ";\nDPH result.color.y, t0, {-0.169, -0.331, 0.5, 0.5};\n"
                   "DPH result.color.z, t0, {0.5, -0.419, -0.081, 0.5};\nMOV result.color.w, t0.w;\n";
            break;
        case 38:
            body = "DP3 result.color.x, t0, " KV_LUMA
                   ";\nDPH result.color.y, t0, {0.5, -0.22999, -0.27001, 0.5};\n"
                   "DPH result.color.z, t0, {0.20212, -0.5, 0.29778, 0.5};\nMOV result.color.w, t0.w;\n";
            break;
        default:
            return CKvString();
    }
    return Wrap(temps, body);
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
