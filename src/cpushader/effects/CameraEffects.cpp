#include "cpushader/effects/CameraEffects.h"

#include "cpushader/effects/EffectMaths.h"

using namespace fx;

namespace {

// ---- Log C ----

struct LogCParameters {
    V cutPoint, blackSignal, blackOffset, linSlope, linOffset, encodingGain, encodingOffset, graySignalRcp, maxValueM08,
        negMaxValueM08, maxValueM08Rcp, maxValueGT1, dSqr;
};

LogCParameters FetchLogC(B& b) {
    LogCParameters p;
    p.cutPoint = b.Parameter("cutPointParam");
    p.blackSignal = b.Parameter("blackSignalParam");
    p.blackOffset = b.Parameter("blackOffset");
    p.linSlope = b.Parameter("linSlope");
    p.linOffset = b.Parameter("linOffset");
    p.encodingGain = b.Parameter("encodingGain");
    p.encodingOffset = b.Parameter("encodingOffset");
    p.graySignalRcp = b.Parameter("graySignalRcp");
    p.maxValueM08 = b.Parameter("maxValueM08");
    p.negMaxValueM08 = b.Parameter("negMaxValueM08");
    p.maxValueM08Rcp = b.Parameter("maxValueM08Rcp");
    p.maxValueGT1 = b.Parameter("maxValueGT1");
    p.dSqr = b.Parameter("dSqr");
    return p;
}

/// The default black offset (not exactly 1/256) added before the black level comes off.
constexpr float kBlackOffset = 0.0039063096f;

/// Log C code values of v (all four components), with the highlight roll-off where it is switched on.
V EncodeLogC(B& b, V v, const LogCParameters& p) {
    v = b.Mad(b.Sub(v, p.blackSignal), p.graySignalRcp, p.blackOffset);
    const V log10Of2 = b.Constant(0.30102999566397776f);
    const V logPart = b.Mul(b.Vector(b.Lg2(v.x()), b.Lg2(v.y()), b.Lg2(v.z()), b.Lg2(v.w())), log10Of2);
    const V linPart = b.Mad(v, p.linSlope, p.linOffset);
    V e = b.Cmp(b.Sub(p.cutPoint, v), logPart, linPart);
    e = b.Max(b.Mad(e, p.encodingGain, p.encodingOffset), b.Constant(0.0f));
    // A cubic Hermite segment from the knee at 0.8 up to 1 at 0.8 + maxValueM08.
    const V knee = b.Constant(0.8f);
    const V t = b.Mul(b.Sub(e, knee), p.maxValueM08Rcp);
    const V u = OneMinus(b, t);
    const V uu = b.Mul(u, u), tt = b.Mul(t, t);
    const V start = b.Mul(b.Mul(b.Mad(t, b.Constant(2.0f), b.Constant(1.0f)), uu), knee);
    const V end = b.Mul(b.Mad(t, b.Constant(-2.0f), b.Constant(3.0f)), tt);
    const V startTangent = b.Mul(b.Mul(p.maxValueM08, t), uu);
    const V endTangent = b.Mul(b.Mul(b.Mul(p.negMaxValueM08, tt), u), p.dSqr);
    const V rolled = b.Add(start, b.Add(b.Add(end, startTangent), endTangent));
    const V above = b.Cmp(b.Sub(knee, e), b.Constant(1.0f), b.Constant(0.0f));
    const V s = b.Sub(b.Mul(above, p.maxValueGT1), b.Constant(0.5f));
    return b.Cmp(s, e, rolled);
}

// ---- Bayer sites ----

/// Parities of the pixel's column and row: 0 on even, 0.5 on odd.
struct Parity {
    V px, py;
};
Parity SiteParity(B& b) {
    const V p = b.Frc(b.Mul(b.Flr(b.PixelCentre()), b.Constant(0.5f)));
    return {p.x(), p.y()};
}

/// values[row parity][column parity] chosen for the pixel's site.
V BySite(B& b, const Parity& parity, const V (&values)[2][2]) {
    const V quarter = b.Constant(0.25f);
    const V evenColumn = b.Sub(parity.px, quarter);
    const V evenRow = b.Sub(parity.py, quarter);
    return b.Cmp(evenColumn, b.Cmp(evenRow, values[0][0], values[1][0]), b.Cmp(evenRow, values[0][1], values[1][1]));
}

/// The raw value dx columns right and dy rows down.
V Raw(B& b, int dx, int dy) {
    if (dx == 0 && dy == 0) return b.Texel1(0, b.PixelCentre());
    return b.Texel1(0, b.Add(b.PixelCentre(), b.Constant(float(dx), float(dy), 0.0f, 0.0f)));
}

/// The estimates a de-Bayer quality makes at every site; the pattern picks among them.
struct Estimates {
    V native;      ///< the site's own colour
    V greenAtRb;   ///< green at a red or blue site
    V rowAtGreen;  ///< at a green site, the colour of its row neighbours
    V columnAtGreen;
    V opposite;  ///< at a red or blue site, the other of the two
};

Estimates LowQuality(B& b) {
    const V half = b.Constant(0.5f), quarter = b.Constant(0.25f);
    const V across = b.Add(Raw(b, -1, 0), Raw(b, 1, 0));
    const V along = b.Add(Raw(b, 0, -1), Raw(b, 0, 1));
    const V diagonal = b.Add(b.Add(b.Add(Raw(b, -1, -1), Raw(b, 1, -1)), Raw(b, -1, 1)), Raw(b, 1, 1));
    return {Raw(b, 0, 0), b.Mad(along, quarter, b.Mul(across, quarter)), b.Mul(across, half), b.Mul(along, half),
            b.Mul(diagonal, quarter)};
}

/// Gradient-corrected linear interpolation (Malvar, He and Cutler).
Estimates StandardQuality(B& b) {
    const V c = Raw(b, 0, 0);
    const V across1 = b.Add(Raw(b, -1, 0), Raw(b, 1, 0));
    const V along1 = b.Add(Raw(b, 0, -1), Raw(b, 0, 1));
    const V across2 = b.Add(Raw(b, -2, 0), Raw(b, 2, 0));
    const V along2 = b.Add(Raw(b, 0, -2), Raw(b, 0, 2));
    const V diagonal = b.Add(b.Add(b.Add(Raw(b, -1, -1), Raw(b, 1, -1)), Raw(b, -1, 1)), Raw(b, 1, 1));
    const auto k = [&](float v) { return b.Constant(v); };
    const V cross1 = b.Add(across1, along1);
    const V cross2 = b.Add(across2, along2);
    const V green = b.Mad(cross2, k(-0.125f), b.Mad(cross1, k(0.25f), b.Mul(c, k(0.5f))));
    const V row =
        b.Mad(along2, k(0.0625f),
              b.Mad(diagonal, k(-0.125f), b.Mad(across2, k(-0.125f), b.Mad(across1, k(0.5f), b.Mul(c, k(0.625f))))));
    const V column =
        b.Mad(across2, k(0.0625f),
              b.Mad(diagonal, k(-0.125f), b.Mad(along2, k(-0.125f), b.Mad(along1, k(0.5f), b.Mul(c, k(0.625f))))));
    const V opposite = b.Mad(cross2, k(-0.1875f), b.Mad(diagonal, k(0.25f), b.Mul(c, k(0.75f))));
    return {c, green, row, column, opposite};
}

/// The colour of each site from the four letters of the pattern (row 0's two sites, then row 1's).
void BuildDeBayer(B& b, const Estimates& e, const char* pattern) {
    const Parity parity = SiteParity(b);
    V red[2][2], green[2][2], blue[2][2];
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const char site = pattern[row * 2 + column];
            if (site == 'G') {
                // The other colour of this row lies left and right.
                const char rowColour = pattern[row * 2 + (1 - column)];
                green[row][column] = e.native;
                red[row][column] = rowColour == 'R' ? e.rowAtGreen : e.columnAtGreen;
                blue[row][column] = rowColour == 'B' ? e.rowAtGreen : e.columnAtGreen;
            } else {
                green[row][column] = e.greenAtRb;
                red[row][column] = site == 'R' ? e.native : e.opposite;
                blue[row][column] = site == 'B' ? e.native : e.opposite;
            }
        }
    b.SetResult(b.Vector(BySite(b, parity, red), BySite(b, parity, green), BySite(b, parity, blue), b.Constant(1.0f)));
}

/// Pass 1 of high quality: the raw value, the green chosen along the smoother direction, and the site's senses.
void BuildHighQualityGreen(B& b, bool greenOnEqualParities) {
    const auto k = [&](float v) { return b.Constant(v); };
    const V c = Raw(b, 0, 0);
    const V up1 = Raw(b, 0, -1), down1 = Raw(b, 0, 1), left1 = Raw(b, -1, 0), right1 = Raw(b, 1, 0);
    const V up2 = Raw(b, 0, -2), down2 = Raw(b, 0, 2), left2 = Raw(b, -2, 0), right2 = Raw(b, 2, 0);
    const V dV2 = b.Add(b.Sub(c, down2), b.Sub(c, up2));
    const V dH2 = b.Add(b.Sub(c, left2), b.Sub(c, right2));
    const V half = k(0.5f), quarter = k(0.25f);
    const V gV = b.Mad(dV2, quarter, b.Mad(up1, half, b.Mul(down1, half)));
    const V gH = b.Mad(dH2, quarter, b.Mad(right1, half, b.Mul(left1, half)));
    const V threshold = b.Mul(k(0.0125f), b.Add(b.Add(b.Add(b.Add(down2, down1), b.Add(left2, left1)), b.Add(up2, up1)),
                                                b.Add(right2, right1)));
    const V gradV = b.Add(b.Abs(b.Sub(down1, up1)), b.Abs(dV2));
    const V gradH = b.Add(b.Abs(b.Sub(left1, right1)), b.Abs(dH2));
    const V diff = b.Sub(gradV, gradH);
    V estimate = b.Cmp(diff, gV, gH);
    estimate = b.Cmp(b.Sub(b.Abs(diff), threshold), b.Mad(gH, half, b.Mul(gV, half)), estimate);
    const Parity parity = SiteParity(b);
    const V unequal = b.Sub(parity.px, parity.py);
    const V q = b.Sub(b.Mul(unequal, unequal), k(0.125f));  // below 0 where the parities are equal
    const V g = greenOnEqualParities ? b.Cmp(q, c, estimate) : b.Cmp(q, estimate, c);
    const V columnSense = greenOnEqualParities ? b.Sub(parity.px, quarter) : b.Sub(quarter, parity.px);
    b.SetResult(b.Vector(c, g, columnSense, b.Sub(parity.py, quarter)));
}

/// Pass 2 of high quality: red and blue from colour-minus-green differences of the neighbours.
void BuildHighQualityColour(B& b, bool redInRowSense) {
    const auto difference = [&](int dx, int dy) {
        const V p = b.Neighbour(0, float(dx), float(dy));
        return b.Sub(p.x(), p.y());
    };
    const V half = b.Constant(0.5f);
    const V dH = b.Mad(difference(1, 0), half, b.Mul(difference(-1, 0), half));
    const V dV = b.Mad(difference(0, 1), half, b.Mul(difference(0, -1), half));
    const V dD = b.Mul(b.Constant(0.25f),
                       b.Add(b.Add(b.Add(difference(-1, -1), difference(1, -1)), difference(-1, 1)), difference(1, 1)));
    const V p = Centre(b);
    const V g = p.y();
    const V cH = b.Sat(b.Add(g, dH)), cV = b.Sat(b.Add(g, dV)), cD = b.Sat(b.Add(g, dD));
    const V raw = p.x();
    const V ec = p.z(), er = p.w();
    // Sites in the order (column sense, row sense): both set, column only, row only, neither.
    const V first = b.Cmp(ec, b.Cmp(er, cH, cD), b.Cmp(er, raw, cV));
    const V second = b.Cmp(ec, b.Cmp(er, cV, raw), b.Cmp(er, cD, cH));
    const V red = redInRowSense ? first : second;
    const V blue = redInRowSense ? second : first;
    b.SetResult(b.Vector(red, g, blue, b.Constant(1.0f)));
}

}  // namespace

void BuildAlexaLogCRgb(B& b) {
    const V rows[3] = {b.Parameter("wgMatrixR0"), b.Parameter("wgMatrixR1"), b.Parameter("wgMatrixR2")};
    const LogCParameters p = FetchLogC(b);
    const V invPrescale = b.Parameter("invPrescale");
    const V c = Centre(b);
    const V matrixed = b.Vector(b.Dp3(c, rows[0]), b.Dp3(c, rows[1]), b.Dp3(c, rows[2]), c.w());
    const V v = b.Mad(matrixed, invPrescale, b.Constant(kBlackOffset));
    b.SetResult(WithAlpha(b, EncodeLogC(b, v, p), c));
}

void BuildAlexaLogCRgba(B& b) {
    const LogCParameters p = FetchLogC(b);
    b.SetResult(EncodeLogC(b, b.Add(Centre(b), b.Constant(kBlackOffset)), p));
}

void BuildRawGain(B& b) {
    const V gain = b.Parameter("gain4");
    const V gains[2][2] = {{gain.x(), gain.y()}, {gain.z(), gain.w()}};
    b.SetResult(b.Mul(Raw(b, 0, 0), BySite(b, SiteParity(b), gains)));
}

void BuildDeBayerNone(B& b) {
    b.SetResult(Raw(b, 0, 0));
}

void BuildLQDeBayerGRBG(B& b) {
    BuildDeBayer(b, LowQuality(b), "GRBG");
}
void BuildLQDeBayerRGGB(B& b) {
    BuildDeBayer(b, LowQuality(b), "RGGB");
}
void BuildLQDeBayerGBRG(B& b) {
    BuildDeBayer(b, LowQuality(b), "GBRG");
}
void BuildLQDeBayerBGGR(B& b) {
    BuildDeBayer(b, LowQuality(b), "BGGR");
}
void BuildSQDeBayerGRBG(B& b) {
    BuildDeBayer(b, StandardQuality(b), "GRBG");
}
void BuildSQDeBayerRGGB(B& b) {
    BuildDeBayer(b, StandardQuality(b), "RGGB");
}
void BuildSQDeBayerGBRG(B& b) {
    BuildDeBayer(b, StandardQuality(b), "GBRG");
}
void BuildSQDeBayerBGGR(B& b) {
    BuildDeBayer(b, StandardQuality(b), "BGGR");
}

void BuildHQDeBayerGC(B& b) {
    BuildHighQualityGreen(b, true);
}
void BuildHQDeBayerCG(B& b) {
    BuildHighQualityGreen(b, false);
}
void BuildHQDeBayerRB(B& b) {
    BuildHighQualityColour(b, true);
}
void BuildHQDeBayerBR(B& b) {
    BuildHighQualityColour(b, false);
}

void BuildArtifactRemoverPass1(B& b) {
    const V c = Centre(b);
    b.SetResult(b.Add(OneMinus(b, c.y()), HlsSaturation(b, c)));
}

void BuildArtifactRemoverPass2(B& b) {
    const V q = Centre(b);
    const V near = b.Constant(0.08f);
    const auto within = [&](const V& own, const V& other) { return b.SetLt(b.Sub(own, other), near); };
    V n = within(q.x(), b.Neighbour(0, -1, 0).x());
    n = b.Add(n, within(q.y(), b.Neighbour(0, 0, -1).y()));
    n = b.Add(n, within(q.z(), b.Neighbour(0, 0, 1).z()));
    n = b.Add(n, within(q.w(), b.Neighbour(0, 1, 0).w()));
    const V w = b.Sat(b.Add(b.Sat(n), b.Constant(0.16666666666f)));
    const V o = Centre(b, 1);
    const V average = b.Mul(
        b.Add(b.Add(b.Neighbour(1, -1, 0), b.Neighbour(1, 0, -1)), b.Add(b.Neighbour(1, 0, 1), b.Neighbour(1, 1, 0))),
        b.Constant(0.25f));
    b.SetResult(WithAlpha(b, b.Lrp(b.Vector(w, w, w, w), o, average), o));
}

void BuildBayerMosaicGRBG(B& b) {
    const V c = Centre(b);
    const V values[2][2] = {{c.y(), c.x()}, {c.z(), c.y()}};
    const V value = BySite(b, SiteParity(b), values);
    b.SetResult(b.Vector(value, value, value, c.w()));
}
