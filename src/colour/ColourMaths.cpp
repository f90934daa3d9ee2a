#include "colour/ColourMaths.h"

#include <algorithm>
#include <cmath>

namespace {

struct LumaRow {
    double kr, kg, kb, cbScale, crScale;
};

// Cb scale 0.5/(1 - Kb), Cr scale 0.5/(1 - Kr); the last row keeps the plain differences.
constexpr LumaRow kLumaRows[5] = {
    {0.299, 0.587, 0.114, 0.5643340857787811, 0.7132667617689016},
    {0.212, 0.701, 0.087, 0.547645125958379, 0.6345177664974619},
    {0.2125, 0.7154, 0.0721, 0.5388511693070375, 0.6349206349206349},
    {0.30, 0.59, 0.11, 0.5617977528089888, 0.7142857142857143},
    {0.299, 0.587, 0.114, 1.0, 1.0},
};

const LumaRow& Row(int standard) {
    return kLumaRows[standard >= 0 && standard < 5 ? standard : 0];
}

// The D65 white of the RGB-to-XYZ matrix.
constexpr double kWhiteX = 0.950456;
constexpr double kWhiteZ = 0.019334 + 0.119193 + 0.950227;

// The composite video scale: 7.14 mV a unit, luma 660 mV, set-up 7.5 units.
constexpr double kChromaUnits = 185.232;

// Hue in degrees from the channel that holds the maximum, tested in the order R, G, B.
template <class T>
T Hue(T r, T g, T b, T max, T delta, T epsilon) {
    T h;
    if (max - r < epsilon)
        h = (g - b) * T(60) / delta;
    else if (max - g < epsilon)
        h = (b - r) * T(60) / delta + T(120);
    else
        h = (r - g) * T(60) / delta + T(240);
    if (h >= T(360)) h -= T(360);
    if (h < T(0)) h += T(360);
    return h;
}

template <class T>
void HlsFromRgb(T r, T g, T b, T epsilon, T& h, T& l, T& s) {
    const T max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
    l = (max + min) * T(0.5);
    if (!(delta > epsilon)) {
        h = s = T(0);
        return;
    }
    s = l <= T(0.5) ? delta / (max + min) : delta / (T(2) - max - min);
    h = Hue(r, g, b, max, delta, epsilon);
}

template <class T>
T Component(T m1, T m2, T hue) {
    T h = std::fmod(hue, T(360));
    if (h < T(0)) h += T(360);
    if (h < T(60)) return m1 + (m2 - m1) * h / T(60);
    if (h < T(180)) return m2;
    if (h < T(240)) return m1 + (m2 - m1) * (T(240) - h) / T(60);
    return m1;
}

template <class T>
void RgbFromHls(T h, T l, T s, T& r, T& g, T& b) {
    const T m2 = l <= T(0.5) ? l * (T(1) + s) : l + s - l * s;
    if (s == T(0)) {
        r = g = b = l;
        return;
    }
    const T m1 = T(2) * l - m2;
    r = Component(m1, m2, h + T(120));
    g = Component(m1, m2, h);
    b = Component(m1, m2, h - T(120));
}

// Not greater than 0 (or not a number) gives 0, not below 1 gives 1.
float Unit(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v >= 1.0f ? 1.0f : v;
}

int LegalRange(double luma, double chroma, double setup) {
    if (chroma > 120) return 2;
    const double level = (660 * luma + setup) / 7.14, half = chroma / 2;
    if (level + half > 120 || level - half < -40) return 2;
    if (chroma > 100 || level + half > 100 || level - half < -20) return 1;
    return 0;
}

}  // namespace

void RgbToXyz(double r, double g, double b, double& x, double& y, double& z) {
    x = RgbToXyzX(r, g, b);
    y = RgbToXyzY(r, g, b);
    z = RgbToXyzZ(r, g, b);
}
double RgbToXyzX(double r, double g, double b) {
    return 0.412453 * r + 0.35758 * g + 0.180423 * b;
}
double RgbToXyzY(double r, double g, double b) {
    return 0.212671 * r + 0.71516 * g + 0.072169 * b;
}
double RgbToXyzZ(double r, double g, double b) {
    return 0.019334 * r + 0.119193 * g + 0.950227 * b;
}

void XyzToLab(double x, double y, double z, double& l, double& a, double& bStar) {
    if (y <= 0)
        l = 0;
    else if (y <= 0.008856)
        l = 903.3 * y;
    else if (y <= 1)
        l = 116 * std::cbrt(y) - 16;
    else
        l = 100;
    auto f = [](double t, double white) {
        const double ratio = t / white;
        return t > 0.008856 * white ? std::cbrt(ratio) : 7.787 * ratio + 16.0 / 116;
    };
    const double fy = f(y, 1), fx = f(x, kWhiteX), fz = f(z, kWhiteZ);
    a = 500 * (fx - fy);
    bStar = 200 * (fy - fz);
}

void RgbToHls(double r, double g, double b, double& h, double& l, double& s) {
    HlsFromRgb(r, g, b, 1e-9, h, l, s);
}
double RgbHue(double r, double g, double b) {
    double h, l, s;
    RgbToHls(r, g, b, h, l, s);
    return h;
}
double RgbLightness(double r, double g, double b) {
    return (std::max({r, g, b}) + std::min({r, g, b})) * 0.5;
}
double RgbHlsSaturation(double r, double g, double b) {
    double h, l, s;
    RgbToHls(r, g, b, h, l, s);
    return s;
}
double HueComponent(double m1, double m2, double hue) {
    return Component(m1, m2, hue);
}
void HlsToRgb(double h, double l, double s, double& r, double& g, double& b) {
    RgbFromHls(h, l, s, r, g, b);
}

void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
    const double max = std::max({r, g, b}), delta = max - std::min({r, g, b});
    v = max;
    if (delta > 1e-9) {
        s = delta / max;
        h = Hue(r, g, b, max, delta, 1e-9);
    } else {
        s = h = 0;
    }
}
double RgbHsvSaturation(double r, double g, double b) {
    const double max = std::max({r, g, b});
    return max > 1e-9 ? (max - std::min({r, g, b})) / max : 0;
}
double Max3(double a, double b, double c) {
    return std::max({a, b, c});
}

void RgbToYCbCr(double r, double g, double b, int standard, double& y, double& cb, double& cr) {
    const LumaRow& row = Row(standard);
    y = row.kr * r + row.kg * g + row.kb * b;
    cb = (b - y) * row.cbScale;
    cr = (r - y) * row.crScale;
}
double RgbLuma(double r, double g, double b, int standard) {
    const LumaRow& row = Row(standard);
    return row.kr * r + row.kg * g + row.kb * b;
}
double RgbCb(double r, double g, double b, int standard) {
    return (b - RgbLuma(r, g, b, standard)) * Row(standard).cbScale;
}
double RgbCr(double r, double g, double b, int standard) {
    return (r - RgbLuma(r, g, b, standard)) * Row(standard).crScale;
}

void RgbToYiq(double r, double g, double b, double& y, double& i, double& q) {
    y = RgbYiqY(r, g, b);
    i = RgbYiqI(r, g, b);
    q = RgbYiqQ(r, g, b);
}
double RgbYiqY(double r, double g, double b) {
    return 0.2989 * r + 0.5866 * g + 0.1144 * b;
}
double RgbYiqI(double r, double g, double b) {
    return 0.5959 * r - 0.2741 * g - 0.3218 * b;
}
double RgbYiqQ(double r, double g, double b) {
    return 0.2113 * r - 0.5227 * g + 0.3113 * b;
}

void RgbToLms(double r, double g, double b, double& l, double& m, double& s) {
    l = 0.3811 * r + 0.5783 * g + 0.0402 * b;
    m = 0.1967 * r + 0.7244 * g + 0.0782 * b;
    s = 0.0241 * r + 0.1288 * g + 0.8444 * b;
}
void LmsToRgb(double l, double m, double s, double& r, double& g, double& b) {
    r = 4.4679 * l - 3.5873 * m + 0.1193 * s;
    g = -1.2186 * l + 2.3809 * m - 0.1624 * s;
    b = 0.0497 * l - 0.2439 * m + 1.2045 * s;
}

void RgbToLogOpponent(double r, double g, double b, double& l, double& alpha, double& beta) {
    double lc, mc, sc;
    RgbToLms(r, g, b, lc, mc, sc);
    lc = std::log10(lc + 1e-5);
    mc = std::log10(mc + 1e-5);
    sc = std::log10(sc + 1e-5);
    l = (lc + mc + sc) / std::sqrt(3.0);
    alpha = (lc + mc - 2 * sc) / std::sqrt(6.0);
    beta = (lc - mc) / std::sqrt(2.0);
}
void LogOpponentToRgb(double l, double alpha, double beta, double& r, double& g, double& b) {
    const double a = l * std::sqrt(3.0) / 3, bb = alpha * std::sqrt(6.0) / 6, c = beta * std::sqrt(2.0) / 2;
    LmsToRgb(std::pow(10.0, a + bb + c) - 1e-5, std::pow(10.0, a + bb - c) - 1e-5, std::pow(10.0, a - 2 * bb) - 1e-5, r,
             g, b);
}

int LegalRangeYiq(double r, double g, double b) {
    double y, i, q;
    RgbToYiq(r, g, b, y, i, q);
    return LegalRange(y, kChromaUnits * std::sqrt(i * i + q * q), 53.55);
}
int LegalRangeYCbCr(double r, double g, double b) {
    double y, cb, cr;
    RgbToYCbCr(r, g, b, 0, y, cb, cr);
    return LegalRange(y, kChromaUnits * std::sqrt(cr * cr + cb * cb), 0);
}

void RgbToHlsF(const CKvColorF& colour, float& h, float& l, float& s) {
    HlsFromRgb(Unit(colour.red), Unit(colour.green), Unit(colour.blue), 1e-6f, h, l, s);
}
float HueComponentF(float m1, float m2, float hue) {
    return Component(m1, m2, hue);
}
void HlsToRgbF(float h, float l, float s, CKvColorF& colour) {
    RgbFromHls(h, l, s, colour.red, colour.green, colour.blue);
}

bool LimitToLegalChromaF(CKvColorF& colour) {
    const float r = colour.red, g = colour.green, b = colour.blue;
    const float y = 0.2989f * r + 0.5866f * g + 0.1144f * b;
    const float i = 0.5959f * r - 0.2741f * g - 0.3218f * b;
    const float q = 0.2113f * r - 0.5227f * g + 0.3113f * b;
    const float chroma = 185.232f * std::sqrt(i * i + q * q);
    const float level2 = 2 * (660 * y + 53.55f) / 7.14f;
    const float limit = std::min({level2 + 40, 200 - level2, 100.0f});
    if (chroma <= limit) return true;
    const float k = limit / chroma, i2 = k * i, q2 = k * q;
    colour.red = Unit(y + 0.9564f * i2 + 0.6211f * q2);
    colour.green = Unit(y - 0.2717f * i2 - 0.6484f * q2);
    colour.blue = Unit(y - 1.1052f * i2 + 1.7024f * q2);
    colour.alpha = Unit(colour.alpha);
    return false;
}
