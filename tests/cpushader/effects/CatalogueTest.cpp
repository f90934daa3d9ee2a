#include <limits>

#include "cpushader/EffectCatalogue.h"
#include "cpushader/effects/EffectHarness.h"

using effecttest::Harness;
using effecttest::Pixel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// Tables for every unit an effect samples, bound by the kind of fetch it makes there.
struct Tables {
    std::vector<float> line = std::vector<float>(16 * 4), grid = std::vector<float>(1024 * 4 * 4),
                       cube = std::vector<float>(4 * 4 * 4 * 4), picture, raw;

    Tables(std::uint32_t width, std::uint32_t height) : picture(width * height * 4, 0.5f), raw(width * height, 0.25f) {
        for (std::size_t i = 0; i < line.size(); ++i) line[i] = float(i % 16) / 15;
        for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = 0.75f;
        for (std::size_t i = 0; i < cube.size(); ++i) cube[i] = float(i % 7) / 6;
    }

    void Bind(CKvCpuShaderMachine& machine, const CKvShaderProgram& program, std::uint32_t width,
              std::uint32_t height) {
        for (const CKvShaderInstruction& instruction : program.code) {
            if (instruction.unit == 0 || !IsTextureFetch(instruction.op)) continue;
            const auto target = [](ETextureTarget t) { return static_cast<std::int32_t>(t); };
            bool bound = false;
            switch (instruction.op) {
                case EShaderOp::Tex1D:
                    bound = machine.SetTexture(instruction.unit, 16, 1, 1, target(ETextureTarget::Texture1D), 4,
                                               line.data(), false);
                    break;
                case EShaderOp::Tex2DX:
                    bound = machine.SetTexture(instruction.unit, 1024, 4, 1, target(ETextureTarget::Texture2D), 4,
                                               grid.data(), false);
                    break;
                case EShaderOp::Tex3D:
                    bound = machine.SetTexture(instruction.unit, 4, 4, 4, target(ETextureTarget::Texture3D), 4,
                                               cube.data(), false);
                    break;
                case EShaderOp::Tex1:
                    bound = machine.SetTexture(instruction.unit, width, height, 1, target(ETextureTarget::Rectangle), 1,
                                               raw.data(), false);
                    break;
                default:
                    bound = machine.SetTexture(instruction.unit, width, height, 1, target(ETextureTarget::Rectangle), 4,
                                               picture.data(), false);
            }
            ASSERT_TRUE(bound) << program.name.GetText() << " unit " << int(instruction.unit);
        }
    }
};

/// Reads unit 0 with one channel.
bool SamplesRaw(const CKvShaderProgram& program) {
    for (const CKvShaderInstruction& instruction : program.code)
        if (instruction.op == EShaderOp::Tex1 && instruction.unit == 0) return true;
    return false;
}

}  // namespace

// Every effect of the catalogue is found by its name in any case, runs over pixels that are not numbers,
// infinite, negative and far out of range (the tables bound by what it samples), and writes every pixel.
TEST(EffectCatalogue, EveryEffectRunsOverBadPixelsWithEveryOptionAndMode) {
    ASSERT_EQ(CpuEffectTable().size(), 101u);
    const float bad[] = {kNaN, kInf, -kInf, -0.5f, 3.0e38f, -3.0e38f, 0.0f, 1.0f, 0.25f, 1.0e-40f};
    constexpr std::uint32_t kWidth = 23, kHeight = 5;
    const auto value = [&](std::uint32_t x, std::uint32_t y, int k) {
        return bad[(x * 3 + y * 7 + k * 5) % std::size(bad)];
    };
    const CKvPixelFormat grey(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::None, false, true);
    const std::uint8_t allOptions[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const std::uint8_t noOptions[16] = {};
    Tables tables(kWidth, kHeight);
    for (const CKvCpuEffect& effect : CpuEffectTable()) {
        CKvString upper(effect.name);
        upper.MakeUpper();
        ASSERT_EQ(FindCpuEffect(upper), &effect) << effect.name;
        for (const std::uint8_t* options : {noOptions, allOptions})
            for (std::uint32_t mode : {0u, 2u, 3u, 9u}) {
                const CKvShaderProgram program = BuildCpuEffect(effect, options, mode);
                Harness h;
                tables.Bind(h.machine, program, kWidth, kHeight);
                // Parameters at awkward values too: huge, negative and tiny components.
                for (std::size_t i = 0; i < program.parameters.size(); ++i)
                    h.Set(program.parameters[i].GetText(), 1e30, -2, 0.5, -1e-30);
                std::unique_ptr<CKvImageBuffer> source;
                if (SamplesRaw(program)) {
                    source = CKvImageBuffer::Create(kWidth, kHeight, grey);
                    for (std::uint32_t y = 0; y < kHeight; ++y)
                        for (std::uint32_t x = 0; x < kWidth; ++x)
                            reinterpret_cast<float*>(source->GetWritableRows()[y])[x] = value(x, y, 0);
                } else {
                    source = shadertest::MakePicture(kWidth, kHeight, [&](std::uint32_t x, std::uint32_t y) {
                        return Pixel{value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3)};
                    });
                }
                // Every pixel of the destination is written: none keeps the value it had before the run.
                auto destination = shadertest::MakePicture(kWidth, kHeight, [](std::uint32_t, std::uint32_t) {
                    return Pixel{12345, 12345, 12345, 12345};
                });
                const CKvString name(effect.name);
                ASSERT_TRUE(h.machine.Run(destination.get(), source.get(), &name, 1, &h.parameters, {}, options, mode))
                    << effect.name << " mode " << mode << ": " << h.machine.LastError().GetText();
                for (std::uint32_t y = 0; y < kHeight; ++y)
                    for (std::uint32_t x = 0; x < kWidth; ++x)
                        ASSERT_NE(shadertest::PixelAt(*destination, x, y), (Pixel{12345, 12345, 12345, 12345}))
                            << effect.name << " " << x << " " << y;
            }
    }
}
