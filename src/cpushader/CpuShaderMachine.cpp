#include "cpushader/CpuShaderMachine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/CpuFeatures.h"
#include "core/PooledAllocator.h"
#include "core/ScriptInterpreter.h"
#include "cpushader/DeBayer.h"
#include "cpushader/EffectCatalogue.h"
#include "cpushader/RowKernels.h"
#include "cpushader/ShaderProgram.h"
#include "cpushader/ShaderWorkers.h"
#include "cpushader/StripProgram.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarImage.h"

namespace {

template <class... Args>
CKvString Text(const char* format, Args... args) {
    CKvString text;
    text.Format(format, args...);
    return text;
}

constexpr auto kRectangle = static_cast<std::int32_t>(ETextureTarget::Rectangle);

/// What a fetch needs of its unit; a message when the unit cannot serve it, else null.
const char* UnsuitableUnit(EShaderOp op, const CKvCpuTextureUnit& unit) {
    if (!unit.IsBound()) return "is not bound";
    const bool fourChannels = unit.channels == 4;
    switch (op) {
        case EShaderOp::Tex:
        case EShaderOp::Tex1:
            if (unit.target == static_cast<std::int32_t>(ETextureTarget::Texture2D))
                return "holds a 2D table where a picture is sampled";
            if (unit.width == 0 || unit.height == 0) return "holds no texels";
            if ((op == EShaderOp::Tex) != fourChannels) return "has the wrong channel count";
            // Nearest fetches address texels by 32-bit offsets.
            if (std::uint64_t{unit.width} * unit.channels +
                    static_cast<std::uint64_t>(unit.rowStride < 0 ? -unit.rowStride : unit.rowStride) * unit.height >
                std::uint64_t{0x7FFFFFFF})
                return "holds more texels than a fetch can address";
            return nullptr;
        case EShaderOp::Tex1D:
            if (!fourChannels) return "has the wrong channel count";
            return unit.width < 2 ? "holds fewer than two texels to interpolate" : nullptr;
        case EShaderOp::Tex2DX:
            if (unit.target != static_cast<std::int32_t>(ETextureTarget::Texture2D)) return "holds no 2D table";
            if (!fourChannels) return "has the wrong channel count";
            if (unit.height == 0) return "holds no rows";
            return unit.width < 2 ? "holds fewer than two texels to interpolate" : nullptr;
        case EShaderOp::Tex3D:
            if (unit.target != static_cast<std::int32_t>(ETextureTarget::Texture3D)) return "holds no 3D table";
            if (!fourChannels) return "has the wrong channel count";
            if (unit.width < 2 || unit.height < 2 || unit.depth < 2)
                return "holds fewer than two texels to interpolate";
            return nullptr;
        default:
            return nullptr;
    }
}

/// One pass of a run: the effect's program and the units it sees.
struct Pass {
    CKvStripProgram program;
    std::array<const CKvCpuTextureUnit*, CKvCpuShaderMachine::kUnitCount> units{};
};

/// A worker's planes and result row, kept between runs of the thread.
struct Scratch {
    std::vector<float> planes;
    std::vector<float> row;
    std::uint64_t filledFor = 0;  // the pass whose uniforms the planes hold
};

/// Numbers every pass of every run in the process, so that a worker fills a pass's uniform planes once.
std::uint64_t NextPassSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

bool CanSampleInPlace(const CKvImageBuffer& image) {
    const CKvPixelFormat& format = image.GetFormat();
    if (format.GetPrecision() != EPixelPrecision::Float || format.IsBigEndian()) return false;
    const bool rgba = format.GetLayout() == EPixelLayout::Rgba && format.GetChannelOrder() == EChannelOrder::Rgb;
    if (!rgba && !format.IsIntensity()) return false;
    const std::uint8_t* const* rows = image.GetRows();
    if (!rows || !rows[0]) return false;
    for (std::uint32_t y = 0; y < std::min<std::uint32_t>(image.GetHeight(), 2); ++y)
        if (reinterpret_cast<std::uintptr_t>(rows[y]) % alignof(float) != 0) return false;
    return true;
}

/// The planar source as a picture of float RGBA (or one float channel). One that cannot be wrapped as it lies
/// is converted: in place when it is also the destination, else through a copy that the picture keeps alive.
std::unique_ptr<CKvImageBuffer> WrapPlanarSource(CKvPlanarImage& source, bool inPlace) {
    const bool single = source.GetChannelCount() < 3;
    const bool wrappable = source.GetSampleType() == EPlanarSample::Float &&
                           (single ? source.IsPlanar() && source.GetChannelCount() == 1
                                   : !source.IsPlanar() && source.GetColourModel() == EColourModel::Rgba);
    if (wrappable)
        if (auto wrapped = source.ToFrameBuffer(true)) return wrapped;
    std::unique_ptr<CKvPlanarImage> copy;
    CKvPlanarImage* image = &source;
    if (!inPlace) {
        copy = source.Clone(CKvPlanarImage::ECloneMode::CopyPlanes);
        if (!copy) return nullptr;
        image = copy.get();
    }
    if (image->IsMirrored() && !image->Flip(0, 3)) return nullptr;
    const bool converted =
        single ? image->ConvertFormat(EPlanarSample::Float, EColourModel::Grey, arrangement::kSingle, true)
               : image->ConvertFormat(EPlanarSample::Float, EColourModel::Rgba, arrangement::kRgba, false);
    return converted ? image->ToFrameBuffer(true) : nullptr;
}

}  // namespace

CKvCpuShaderMachine::CKvCpuShaderMachine()
    : m_threads(std::clamp<std::uint32_t>(CKvCpuFeatures::Instance().ProcessorCount(), 1, 8)) {}

bool CKvCpuShaderMachine::SetTexture(std::uint32_t unit, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                     std::int32_t target, std::uint32_t channels, const float* texels, bool flip) {
    if (unit >= kUnitCount) return false;
    if (unit == 0 && target != kRectangle) return false;
    return BindTextureUnit(m_units[unit], width, height, depth, target, channels, texels, flip);
}

std::array<float, 4> CKvCpuShaderMachine::FetchVector(const CKvString& name) const {
    std::array<float, 4> value{};
    if (!m_parameters) return value;
    static const char* const kSuffixes[] = {".x", ".y", ".z", ".w"};
    for (int k = 0; k < 4; ++k) {
        CKvString component = name;
        component.Append(kSuffixes[k]);
        value[k] = static_cast<float>(m_parameters->GetVariable(component, 0.0));
    }
    return value;
}

bool CKvCpuShaderMachine::Fail(CKvString message) {
    m_lastError = std::move(message);
    return false;
}

bool CKvCpuShaderMachine::CheckRun(const CKvImageBuffer* destination, const CKvImageBuffer* source, const void* effects,
                                   std::uint32_t count) {
    if (!destination || !source) return Fail("CPU effect run without a source or a destination image");
    const std::uint32_t width = source->GetWidth();
    const std::uint32_t height = source->GetHeight();
    if (destination->GetWidth() != width || destination->GetHeight() != height)
        return Fail(Text("CPU effect run from %ux%u into %ux%u: the sizes differ", width, height,
                         destination->GetWidth(), destination->GetHeight()));
    if (count == 0 || count > kMaxEffects || !effects)
        return Fail(Text("CPU effect run of %u effects: 1 to 4 are possible", count));
    return true;
}

bool CKvCpuShaderMachine::Run(CKvImageBuffer* destination, CKvImageBuffer* source, const CKvString* names,
                              std::uint32_t count, const CKvScriptInterpreter* parameters, const Mix& mix,
                              const std::uint8_t* options, std::uint32_t mode) {
    m_lastError = CKvString();
    if (!CheckRun(destination, source, names, count)) return false;

    // Every name is known before any effect runs.
    std::array<CKvShaderProgram, kMaxEffects> programs;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CKvCpuEffect* effect = FindCpuEffect(names[i]);
        if (!effect) return Fail(Text("unknown CPU effect \"%s\"", names[i].GetText()));
        try {
            programs[i] = BuildCpuEffect(*effect, options, mode);
        } catch (const std::logic_error& error) {
            return Fail(Text("CPU effect \"%s\" builds no program: %s", names[i].GetText(), error.what()));
        }
    }
    // A raw mosaic is de-Bayered first (at full quality, without white balance), unless the chain itself starts
    // with a raw stage.
    std::unique_ptr<CKvImageBuffer> deBayered;
    if (source->Attributes().isBayer && names[0].Find("DeBayer", 0, true) < 0 && names[0].Find("RAW", 0, true) < 0) {
        deBayered = DeBayerForRun(*source);
        if (!deBayered) {
            CKvString message("CPU effect run could not de-Bayer the source: ");
            message.Append(m_lastError.GetText());
            return Fail(std::move(message));
        }
        source = deBayered.get();
    }
    return RunPrograms(destination, source, programs.data(), count, parameters, mix);
}

std::unique_ptr<CKvImageBuffer> CKvCpuShaderMachine::DeBayerForRun(CKvImageBuffer& mosaic) {
    // The high-quality pair of the mosaic's pattern, as the image buffers' own de-Bayer runs it.
    std::unique_ptr<CKvImageBuffer> result = DeBayerImage(mosaic, nullptr, nullptr);
    if (!result) (void)Fail("the mosaic could not be interpolated");
    return result;
}

bool CKvCpuShaderMachine::RunPrograms(CKvImageBuffer* destination, CKvImageBuffer* source,
                                      const CKvShaderProgram* programs, std::uint32_t count,
                                      const CKvScriptInterpreter* parameters, const Mix& mix) {
    try {
        return RunPasses(destination, source, programs, count, parameters, mix);
    } catch (const std::bad_alloc&) {
        return Fail(Text("CPU effect run over %ux%u pixels: no memory for its buffers", source->GetWidth(),
                         source->GetHeight()));
    }
}

bool CKvCpuShaderMachine::RunPasses(CKvImageBuffer* destination, CKvImageBuffer* source,
                                    const CKvShaderProgram* programs, std::uint32_t count,
                                    const CKvScriptInterpreter* parameters, const Mix& mix) {
    const std::uint32_t width = source->GetWidth();
    const std::uint32_t height = source->GetHeight();
    std::array<Pass, kMaxEffects> passes;
    m_parameters = parameters;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CKvShaderProgram& program = programs[i];
        passes[i].program = CompileStripProgram(program);
        for (std::size_t u = 0; u < program.uniforms.size(); ++u) {
            const CKvShaderUniform& uniform = program.uniforms[u];
            if (uniform.kind == EUniformKind::Parameter)
                passes[i].program.uniformValues[u] =
                    FetchVector(program.parameters[uniform.parameter])[uniform.component];
        }
    }
    m_parameters = nullptr;
    if (width == 0 || height == 0) return true;

    // Unit 0: the source, sampled where it lies when it is float RGBA (or one float channel) that no pass
    // overwrites, else a float copy. Taps clamp at the picture's real width.
    const std::uint32_t channels = source->GetFormat().IsIntensity() ? 1 : 4;
    // Both from the pool and left uninitialised: every float is written before it is read, and a picture's worth
    // of fresh pages would be faulted in and zeroed on every frame.
    std::vector<float, KvDefaultInitAllocator<float>> inputCopy;
    CKvCpuTextureUnit input;
    if (source != destination && CanSampleInPlace(*source)) {
        const std::uint8_t* const* rows = source->GetRows();
        (void)BindTextureUnit(input, width, height, 1, kRectangle, channels, reinterpret_cast<const float*>(rows[0]),
                              false);
        if (height > 1) input.rowStride = (rows[1] - rows[0]) / static_cast<std::ptrdiff_t>(sizeof(float));
    } else {
        const std::size_t rowFloats = static_cast<std::size_t>(width) * channels;
        inputCopy.resize(rowFloats * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            float* row = inputCopy.data() + rowFloats * y;
            if (channels == 4) {
                source->ReadRowRgbaF(y, 0, width, row);
            } else if (!source->ReadIntensityRow(y, 0, width, row)) {
                return Fail(Text("CPU effect run cannot read a one-channel source of format %s",
                                 source->GetFormat().ToText().GetText()));
            }
        }
        (void)BindTextureUnit(input, width, height, 1, kRectangle, channels, inputCopy.data(), false);
    }

    // Intermediate results of a chain: pass i writes buffer i % 2 and reads the other as unit 0.
    std::array<std::vector<float, KvDefaultInitAllocator<float>>, 2> intermediate;
    std::array<CKvCpuTextureUnit, 2> intermediateUnits;
    const std::size_t passFloats = static_cast<std::size_t>(width) * height * 4;
    for (std::uint32_t b = 0; b < std::min<std::uint32_t>(count - 1, 2); ++b) {
        intermediate[b].resize(passFloats);
        (void)BindTextureUnit(intermediateUnits[b], width, height, 1, kRectangle, 4, intermediate[b].data(), false);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t u = 0; u < kUnitCount; ++u) passes[i].units[u] = &m_units[u];
        passes[i].units[0] = i == 0 ? &input : &intermediateUnits[(i - 1) % 2];
        if (i > 0) passes[i].units[1] = &input;
        // Every fetch that the effect states, also one whose texels nothing reads (the compiled pass leaves it out).
        for (const CKvShaderInstruction& instruction : programs[i].code) {
            if (!IsTextureFetch(instruction.op)) continue;
            if (const char* why = UnsuitableUnit(instruction.op, *passes[i].units[instruction.unit]))
                return Fail(Text("CPU effect \"%s\" samples texture unit %u, which %s", programs[i].name.GetText(),
                                 instruction.unit, why));
        }
    }
    if (!m_keepShared && !destination->MakeUnique())
        return Fail("CPU effect run: no memory to make the destination's pixels its own");

    const bool mixes = !mix.noBlend && channels == 4;  // a one-channel input has no colour to mix with
    // A float RGBA destination takes the last pass's strips where its rows lie, as writing a row would copy them.
    const bool direct = CanSampleInPlace(*destination) && !destination->GetFormat().IsIntensity();
    const StripRunner runner = ChooseStripRunner();
    const std::uint32_t strips = (width + kShaderStrip - 1) / kShaderStrip;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Pass& pass = passes[i];
        const bool last = i + 1 == count;
        float* passOutput = last ? nullptr : intermediate[i % 2].data();
        const std::uint64_t serial = NextPassSerial();
        const auto task = [&](std::uint32_t row) {
            Scratch& scratch = ThreadScratch();
            if (scratch.filledFor != serial) {
                scratch.planes.resize(static_cast<std::size_t>(pass.program.planeCount) * kShaderStrip);
                for (std::uint32_t u = 0; u < pass.program.uniformCount; ++u)
                    std::fill_n(scratch.planes.data() + static_cast<std::size_t>(u) * kShaderStrip, kShaderStrip,
                                pass.program.uniformValues[u]);
                scratch.filledFor = serial;
            }
            float* planes = scratch.planes.data();
            float* out = passOutput ? passOutput + static_cast<std::size_t>(row) * width * 4 : nullptr;
            if (!out && direct) out = reinterpret_cast<float*>(const_cast<std::uint8_t*>(destination->GetRows()[row]));
            if (!out) {
                scratch.row.resize(static_cast<std::size_t>(width) * 4);
                out = scratch.row.data();
            }
            for (std::uint32_t s = 0; s < strips; ++s) {
                const std::uint32_t column = s * kShaderStrip;
                const int pixels = static_cast<int>(std::min<std::uint32_t>(kShaderStrip, width - column));
                runner(pass.program, planes, pass.units.data(), column, row, pixels, out + column * 4);
            }
            if (!last) return;
            if (mixes) {
                const float* inputRow = input.base + static_cast<std::ptrdiff_t>(row) * input.rowStride;
                const float* maskRow = mix.mask ? mix.mask + static_cast<std::size_t>(row) * width : nullptr;
                BlendRowRgbaF(out, inputRow, maskRow, width, mix.opacity, mix.blendMode, mix.maskMode);
            }
            if (!direct) (void)destination->WriteRowRgbaF(row, 0, width, out, true);
        };
        CKvShaderWorkers::Shared().Run(height, m_threads, task);
    }
    return true;
}

bool CKvCpuShaderMachine::RunPlanar(CKvPlanarImage* destination, CKvPlanarImage* source, const CKvString* names,
                                    std::uint32_t count, const CKvScriptInterpreter* parameters, const Mix& mix,
                                    const std::uint8_t* options, std::uint32_t mode) {
    m_lastError = CKvString();
    if (!destination || !source) return Fail("CPU effect run without a source or a destination image");
    std::unique_ptr<CKvImageBuffer> sourceBuffer = WrapPlanarSource(*source, destination == source);
    if (!sourceBuffer) return Fail("CPU effect run: the planar source cannot be converted to float pixels");
    std::unique_ptr<CKvImageBuffer> destinationBuffer;
    CKvImageBuffer* target = sourceBuffer.get();
    if (destination != source) {
        // A destination of the source's size with float samples keeps its format when it is one grey plane or
        // interleaved RGBA; any other becomes interleaved float RGBA (bottom-up when it had no format), so that
        // a colour result is never written into fewer channels than it has.
        const bool hasFormat = destination->GetState() != CKvPlanarImage::EState::Empty;
        const bool single = hasFormat && destination->GetChannelCount() == 1;
        const bool fits = hasFormat && destination->GetWidth() == source->GetWidth() &&
                          destination->GetHeight() == source->GetHeight() &&
                          destination->GetSampleType() == EPlanarSample::Float &&
                          (single ? destination->IsPlanar() && destination->GetColourModel() == EColourModel::Grey &&
                                        destination->GetArrangement() == arrangement::kSingle
                                  : !destination->IsPlanar() && destination->GetColourModel() == EColourModel::Rgba &&
                                        destination->GetArrangement() == arrangement::kRgba);
        if (!fits) {
            const bool bottomUp = !hasFormat || destination->IsBottomUp();
            if (!destination->SetFormat(source->GetWidth(), source->GetHeight(), false, EPlanarSample::Float,
                                        EColourModel::Rgba, arrangement::kRgba, bottomUp, false))
                return Fail("CPU effect run: no float planes for the planar destination");
        }
        if (destination->GetState() != CKvPlanarImage::EState::Planes && !destination->AllocatePlanes())
            return Fail("CPU effect run: no float planes for the planar destination");
        if (fits && single) (void)destination->SetBayerPattern(source->GetBayerPattern());
        destinationBuffer = destination->ToFrameBuffer(true);
        if (!destinationBuffer) return Fail("CPU effect run: the planar destination cannot be written as a picture");
        target = destinationBuffer.get();
    }
    m_keepShared = true;
    const bool ran = Run(target, sourceBuffer.get(), names, count, parameters, mix, options, mode);
    m_keepShared = false;
    return ran;
}
