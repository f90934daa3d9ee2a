#include "output/OutputCalibration.h"

#include <cmath>

#include "colour/Lut.h"
#include "compositing/software/SoftwareSurface.h"
#include "core/ScriptInterpreter.h"
#include "cpushader/CpuShaderMachine.h"

namespace kvcalibration {

namespace {

constexpr std::uint32_t kPatch = kFrameSide / kLevels;  // 16 pixels

[[nodiscard]] std::size_t Index(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (std::size_t{b} * kLevels + g) * kLevels + r;
}

// M(X): the measured table at X by trilinear interpolation; a cell above 30 is 30 with fraction 1.
std::array<float, 3> Measured(const Table& table, const std::array<float, 3>& x) {
    std::uint32_t cell[3];
    float fraction[3];
    for (int c = 0; c < 3; ++c) {
        const float s = x[c] * (kLevels - 1);
        auto n = static_cast<std::uint32_t>(s);
        float f = s - static_cast<float>(n);
        if (n > kLevels - 2) {
            n = kLevels - 2;
            f = 1.0f;
        }
        cell[c] = n;
        fraction[c] = f;
    }
    std::array<float, 3> result{};
    for (int corner = 0; corner < 8; ++corner) {
        const std::uint32_t dr = corner & 1, dg = (corner >> 1) & 1, db = corner >> 2;
        const float weight = (dr ? fraction[0] : 1 - fraction[0]) * (dg ? fraction[1] : 1 - fraction[1]) *
                             (db ? fraction[2] : 1 - fraction[2]);
        const auto& m = table[Index(cell[0] + dr, cell[1] + dg, cell[2] + db)];
        for (int c = 0; c < 3; ++c) result[c] += weight * m[c];
    }
    return result;
}

float Distance2(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float sum = 0;
    for (int c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
    return sum;
}

}  // namespace

std::uint8_t Level(std::uint32_t n) {
    return static_cast<std::uint8_t>(std::floor(n / 31.0 * 255 + 0.5));
}

void DrawPattern(CKvImageBuffer& picture, std::uint32_t k) {
    const bool bgr = picture.GetChannelOrder() == EChannelOrder::Bgr;
    for (std::uint32_t y = 0; y < kFrameSide; ++y) {
        std::uint8_t* row = picture.GetWritableRows()[y];
        const std::uint8_t green = Level(y / kPatch), blue = Level(k);
        for (std::uint32_t x = 0; x < kFrameSide; ++x) {
            const std::uint8_t red = Level(x / kPatch);
            row[4 * x] = bgr ? blue : red;
            row[4 * x + 1] = green;
            row[4 * x + 2] = bgr ? red : blue;
            row[4 * x + 3] = 255;
        }
    }
}

bool Measure(const CKvImageBuffer& frame, std::uint32_t k, Table& table) {
    if (frame.GetWidth() != kFrameSide || frame.GetHeight() != kFrameSide) return false;
    table.resize(std::size_t{kLevels} * kLevels * kLevels);
    float rgba[8 * 4];
    for (std::uint32_t r = 0; r < kLevels; ++r)
        for (std::uint32_t c = 0; c < kLevels; ++c) {
            std::array<float, 4> sum{};
            for (std::uint32_t y = 0; y < 8; ++y) {
                frame.ReadRowRgbaF(r * kPatch + 4 + y, c * kPatch + 4, 8, rgba);
                for (std::uint32_t x = 0; x < 8; ++x)
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += rgba[4 * x + ch];
            }
            for (float& value : sum) value *= 1.0f / 64;
            table[Index(c, r, k)] = sum;
        }
    return true;
}

double Error(const Table& table) {
    double sum = 0;
    for (std::uint32_t b = 0; b < kLevels; ++b)
        for (std::uint32_t g = 0; g < kLevels; ++g)
            for (std::uint32_t r = 0; r < kLevels; ++r) {
                const auto& m = table[Index(r, g, b)];
                const double ideal[3] = {r / 31.0, g / 31.0, b / 31.0};
                for (int c = 0; c < 3; ++c) sum += (m[c] - ideal[c]) * (m[c] - ideal[c]);
            }
    return std::sqrt(sum / table.size());
}

std::unique_ptr<CKvLut> Invert(const Table& table, double& after, const std::function<void(std::uint32_t)>& progress) {
    auto lut = std::make_unique<CKvLut>();
    if (!lut->Resize(kLevels, true)) return nullptr;
    double sum = 0;
    for (std::uint32_t l = 0; l < kLevels; ++l) {
        for (std::uint32_t j = 0; j < kLevels; ++j)
            for (std::uint32_t i = 0; i < kLevels; ++i) {
                const std::array<float, 3> target{i / 31.0f, j / 31.0f, l / 31.0f};
                std::array<float, 3> x = target;
                float best = Distance2(Measured(table, x), target);
                // Steps of 1/32, 1/64 and 1/128: a step that improves nothing is halved.
                for (float step = 1.0f / 32; step > 1.0f / 256;) {
                    std::array<float, 3> chosen = x;
                    bool improved = false;
                    for (int k = 0; k < 27; ++k) {
                        if (k == 13) continue;
                        const std::array<float, 3> n{x[0] + step * static_cast<float>(k % 3 - 1),
                                                     x[1] + step * static_cast<float>(k % 9 / 3 - 1),
                                                     x[2] + step * static_cast<float>(k / 9 - 1)};
                        if (n[0] < 0 || n[0] > 1 || n[1] < 0 || n[1] > 1 || n[2] < 0 || n[2] > 1) continue;
                        const float error = Distance2(Measured(table, n), target);
                        if (error < best) {  // ties keep the earlier neighbour
                            best = error;
                            chosen = n;
                            improved = true;
                        }
                    }
                    if (improved)
                        x = chosen;
                    else
                        step *= 0.5f;
                }
                float* entry = lut->GetEntry(i, j, l);
                entry[0] = x[0];
                entry[1] = x[1];
                entry[2] = x[2];
                sum += best;
            }
        if (progress) progress(l);
    }
    after = std::sqrt(sum / table.size());
    return lut;
}

bool Apply(const CKvLut& lut, std::unique_ptr<CKvImageBuffer>& picture) {
    CKvCpuShaderMachine machine;
    CKvScriptInterpreter parameters;
    if (!BindLutToMachine(machine, parameters, lut, 1)) return false;
    const CKvPixelFormat working(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> source = picture->ConvertCopy(working);
    auto result = source ? CKvImageBuffer::Create(picture->GetWidth(), picture->GetHeight(), working) : nullptr;
    const CKvString stage("Korvex.LUT.3D");
    if (!result || !machine.Run(result.get(), source.get(), &stage, 1, &parameters, {})) return false;
    result->Attributes() = picture->Attributes();
    result->GetMetadata() = picture->GetMetadata();
    picture = std::move(result);
    return true;
}

}  // namespace kvcalibration
