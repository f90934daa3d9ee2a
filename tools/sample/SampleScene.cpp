#include "SampleScene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}
float Smooth(float edge0, float edge1, float v) {
    const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Segments a..g of each digit, as bits 0..6, in the usual seven-segment order.
constexpr std::uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr std::uint32_t kDigitWidth = 40, kDigitHeight = 72, kDigitGap = 12, kStroke = 8, kDigits = 6;

bool OnSegment(std::uint32_t digit, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t lit = kDigitSegments[digit];
    const std::uint32_t mid = kDigitHeight / 2;
    const auto horizontal = [&](std::uint32_t top) {
        return y >= top && y < top + kStroke && x >= 2 && x < kDigitWidth - 2;
    };
    const auto vertical = [&](std::uint32_t left, std::uint32_t top, std::uint32_t bottom) {
        return x >= left && x < left + kStroke && y >= top && y < bottom;
    };
    return ((lit & 0x01) && horizontal(0)) || ((lit & 0x02) && vertical(kDigitWidth - kStroke, 2, mid)) ||
           ((lit & 0x04) && vertical(kDigitWidth - kStroke, mid, kDigitHeight - 2)) ||
           ((lit & 0x08) && horizontal(kDigitHeight - kStroke)) ||
           ((lit & 0x10) && vertical(0, mid, kDigitHeight - 2)) || ((lit & 0x20) && vertical(0, 2, mid)) ||
           ((lit & 0x40) && horizontal(mid - kStroke / 2));
}

}  // namespace

bool IsFrameNumberPixel(std::uint32_t number, std::uint32_t x, std::uint32_t y, std::uint32_t height) {
    const std::uint32_t left = 48, top = height > 120 ? height - 120 : 0;
    if (y < top || y >= top + kDigitHeight || x < left) return false;
    const std::uint32_t column = (x - left) / (kDigitWidth + kDigitGap);
    const std::uint32_t within = (x - left) % (kDigitWidth + kDigitGap);
    if (column >= kDigits || within >= kDigitWidth) return false;
    std::uint32_t divisor = 1;
    for (std::uint32_t i = column + 1; i < kDigits; ++i) divisor *= 10;
    return OnSegment((number / divisor) % 10, within, y - top);
}

void SSampleScene::Shade(std::uint32_t index, std::uint32_t number, std::uint32_t x, std::uint32_t y,
                         float rgb[3]) const {
    const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;  // v = 0 at the top
    const float aspect = static_cast<float>(width) / height;
    const float t = frameCount > 1 ? static_cast<float>(index) / (frameCount - 1) : 0.0f;

    // Sky: amber at the horizon through rose to deep blue at the top; it darkens as the sun goes down.
    const float horizon = 0.62f;
    const float up = std::clamp((horizon - v) / horizon, 0.0f, 1.0f);
    float r = Mix(1.00f, 0.10f, std::pow(up, 0.55f)), g = Mix(0.58f, 0.16f, std::pow(up, 0.7f)),
          b = Mix(0.30f, 0.42f, up);
    const float dusk = 1.0f - 0.35f * t;
    r *= dusk, g *= dusk, b *= Mix(1.0f, 0.9f, t);

    // The sun sets along an arc, with a glow around it.
    const float sunX = Mix(0.30f, 0.72f, t), sunY = Mix(0.36f, 0.60f, t);
    const float dx = (u - sunX) * aspect, dy = v - sunY, distance = std::sqrt(dx * dx + dy * dy);
    const float disc = 1.0f - Smooth(0.045f, 0.05f, distance), glow = std::exp(-distance * 7.0f) * 0.55f;
    r = Mix(r, 1.0f, disc) + glow, g = Mix(g, 0.86f, disc) + glow * 0.62f, b = Mix(b, 0.55f, disc) + glow * 0.25f;

    // Three ranges of hills, the nearer ones darker and faster.
    const struct {
        float base, amplitude, frequency, speed, shade;
    } ranges[] = {
        {0.60f, 0.045f, 5.0f, 0.05f, 0.42f}, {0.70f, 0.060f, 3.2f, 0.12f, 0.22f}, {0.82f, 0.070f, 2.1f, 0.25f, 0.08f}};
    for (const auto& range : ranges) {
        const float phase = (u + range.speed * t) * range.frequency * 2 * kPi;
        const float ridge =
            range.base - range.amplitude * (0.6f * std::sin(phase) + 0.4f * std::sin(phase * 2.3f + 1.7f));
        const float cover = Smooth(ridge - 0.002f, ridge + 0.002f, v);
        r = Mix(r, range.shade * 0.55f, cover), g = Mix(g, range.shade * 0.45f, cover),
        b = Mix(b, range.shade * 0.62f, cover);
    }

    // Out-of-focus lights drifting over the nearest hills.
    for (int i = 0; i < 9; ++i) {
        const float lx = std::fmod(0.08f + i * 0.113f + t * (0.04f + 0.01f * i), 1.0f),
                    ly = 0.86f + 0.03f * std::sin(i * 1.9f);
        const float ldx = (u - lx) * aspect, ldy = v - ly, ld = std::sqrt(ldx * ldx + ldy * ldy);
        const float bokeh = (1.0f - Smooth(0.012f, 0.016f, ld)) * 0.5f;
        r += bokeh, g += bokeh * 0.75f, b += bokeh * 0.35f;
    }

    // A grey-step chart at the lower right: eight patches from black to white.
    const std::uint32_t patch = width / 40, chartLeft = width - 8 * patch - 48, chartTop = height - patch - 48;
    if (x >= chartLeft && x < chartLeft + 8 * patch && y >= chartTop && y < chartTop + patch) {
        r = g = b = static_cast<float>((x - chartLeft) / patch) / 7.0f;
    }
    if (IsFrameNumberPixel(number, x, y, height)) r = g = b = 0.95f;
    if (flashEvery > 0 && index % flashEvery == 0 && x >= 48 && x < 112 && y >= 48 && y < 112) r = g = b = 1.0f;

    rgb[0] = std::clamp(r, 0.0f, 1.0f), rgb[1] = std::clamp(g, 0.0f, 1.0f), rgb[2] = std::clamp(b, 0.0f, 1.0f);
}
