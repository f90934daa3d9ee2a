#pragma once

// Conversions between RGB and the colour models that the panels show, and the legal-range tests of composite
// broadcast video (levels in units of 7.14 mV, 100 = peak white). No state, no allocation, no failure.
// Hue is in degrees in [0, 360); lightness, saturation and value in 0..1; XYZ relative to a white of Y = 1.

/// A colour of four 32-bit floats, nominally 0..1.
struct CKvColorF {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

/// The luma standards of the YCbCr functions; any other index selects BT.601.
enum class ELumaStandard : int { Bt601 = 0, Smpte240M = 1, Bt709 = 2, Fcc = 3, Bt601Unscaled = 4 };

// Double precision. The double functions do not clamp.
void RgbToXyz(double r, double g, double b, double& x, double& y, double& z);
[[nodiscard]] double RgbToXyzX(double r, double g, double b);
[[nodiscard]] double RgbToXyzY(double r, double g, double b);
[[nodiscard]] double RgbToXyzZ(double r, double g, double b);
/// CIE L*a*b* against the white of the RGB-to-XYZ matrix (D65).
void XyzToLab(double x, double y, double z, double& l, double& a, double& bStar);

void RgbToHls(double r, double g, double b, double& h, double& l, double& s);
[[nodiscard]] double RgbHue(double r, double g, double b);
[[nodiscard]] double RgbLightness(double r, double g, double b);
[[nodiscard]] double RgbHlsSaturation(double r, double g, double b);
/// One RGB component of HLS: m1 and m2 the two levels, hue in degrees (any value).
[[nodiscard]] double HueComponent(double m1, double m2, double hue);
void HlsToRgb(double h, double l, double s, double& r, double& g, double& b);
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v);
[[nodiscard]] double RgbHsvSaturation(double r, double g, double b);
[[nodiscard]] double Max3(double a, double b, double c);

void RgbToYCbCr(double r, double g, double b, int standard, double& y, double& cb, double& cr);
[[nodiscard]] double RgbLuma(double r, double g, double b, int standard);
[[nodiscard]] double RgbCb(double r, double g, double b, int standard);
[[nodiscard]] double RgbCr(double r, double g, double b, int standard);

void RgbToYiq(double r, double g, double b, double& y, double& i, double& q);
[[nodiscard]] double RgbYiqY(double r, double g, double b);
[[nodiscard]] double RgbYiqI(double r, double g, double b);
[[nodiscard]] double RgbYiqQ(double r, double g, double b);

/// Reinhard's LMS and log-opponent (l, alpha, beta) spaces of colour transfer.
void RgbToLms(double r, double g, double b, double& l, double& m, double& s);
void LmsToRgb(double l, double m, double s, double& r, double& g, double& b);
void RgbToLogOpponent(double r, double g, double b, double& l, double& alpha, double& beta);
void LogOpponentToRgb(double l, double alpha, double beta, double& r, double& g, double& b);

/// 0 legal, 1 outside the inner range (100 / -20 / chroma 100), 2 outside the outer range (120 / -40 / chroma 120).
/// Comparisons are strict: a value exactly at a limit is legal.
[[nodiscard]] int LegalRangeYiq(double r, double g, double b);
[[nodiscard]] int LegalRangeYCbCr(double r, double g, double b);

// Single precision.
/// Components are clamped to [0, 1] first (not-a-number becomes 0); alpha is ignored.
void RgbToHlsF(const CKvColorF& colour, float& h, float& l, float& s);
[[nodiscard]] float HueComponentF(float m1, float m2, float hue);
/// Writes red, green and blue; alpha stays.
void HlsToRgbF(float h, float l, float s, CKvColorF& colour);
/// Scales the chroma of an illegal colour down to the inner legal range, keeping its luma, and clamps the result to
/// [0, 1]; false when it changed the colour. A legal colour is left untouched, even out-of-range alpha.
bool LimitToLegalChromaF(CKvColorF& colour);
