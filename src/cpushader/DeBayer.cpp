#include "cpushader/DeBayer.h"

#include <cmath>
#include <span>
#include <vector>

#include "core/Metadata.h"
#include "core/ScriptInterpreter.h"
#include "cpushader/AlexaLogC.h"
#include "cpushader/CpuShaderMachine.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarFormat.h"
#include "imaging/PlanarImage.h"
#include "imaging/ScaleSpec.h"

namespace {

const char* PatternName(std::int32_t pattern) {
    static const char* const kNames[] = {"NONE", "GBRG", "BGGR", "RGGB", "GRBG"};
    return pattern >= 1 && pattern <= 4 ? kNames[pattern] : kNames[0];
}

double Gain(const CKvMetadata& metadata, const CKvString& family, const char* member) {
    CKvString name = family;
    name.Append(member);
    const std::unique_ptr<CKvProperty> property = metadata.Find(name);
    return property ? property->GetDouble(1.0) : 1.0;
}

CKvPixelFormat FloatRgbaFormat(std::uint32_t width) {
    CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    format.AlignStride(width);
    return format;
}

/// The mosaic with the gains of its cell applied ("RAWGain"), as one float channel: the gain pass writes every
/// channel alike, and the site value is taken from red rather than through a luma weighting.
std::unique_ptr<CKvImageBuffer> BalancedMosaic(CKvCpuShaderMachine& machine, CKvImageBuffer& source,
                                               const double gain4[4]) {
    const std::uint32_t width = source.GetWidth(), height = source.GetHeight();
    auto gained = CKvImageBuffer::Create(width, height, FloatRgbaFormat(width));
    const CKvPixelFormat single(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    auto balanced = CKvImageBuffer::Create(width, height, single);
    CKvScriptInterpreter gains;
    const CKvString rawGain("RAWGain");
    if (!gained || !balanced || !gains.SetVector(CKvString("gain4"), std::span(gain4, 4)) ||
        !machine.Run(gained.get(), &source, &rawGain, 1, &gains, {}))
        return nullptr;
    std::vector<float> row(std::size_t(width) * 4);
    std::uint8_t* const* rows = balanced->GetWritableRows();
    if (!rows) return nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        gained->ReadRowRgbaF(y, 0, width, row.data());
        auto* out = reinterpret_cast<float*>(rows[y]);
        for (std::uint32_t x = 0; x < width; ++x) out[x] = row[std::size_t(x) * 4];
    }
    return balanced;
}

}  // namespace

CKvDeBayerQuality ChooseDeBayerQuality(const CKvScaleSpec* shownAt, std::uint32_t width, std::uint32_t height) {
    CKvDeBayerQuality quality;
    if (!shownAt) return quality;
    std::uint32_t w = width, h = height;
    shownAt->Apply(width, height, w, h);
    // Products in single precision, truncated, as the thresholds have always been taken.
    const auto scaled = [](std::uint32_t v, float factor) {
        return static_cast<std::uint32_t>(static_cast<float>(v) * factor);
    };
    if (scaled(w, 2.5f) < width && scaled(h, 2.5f) < height) {
        quality = {"LQ", false};
    } else if (scaled(w, 1.5f) < width && scaled(h, 1.5f) < height) {
        quality = {"SQ", false};
    } else if (scaled(w, 1.1f) < width && scaled(h, 1.1f) < height) {
        quality.artifactRemoval = false;
    }
    return quality;
}

std::uint32_t DeBayerPasses(std::int32_t pattern, const char* prefix, CKvString names[2]) {
    if (pattern < 1 || pattern > 4) {
        names[0] = CKvString("DeBayerNONE");
        return 1;
    }
    if (CKvString(prefix) == CKvString("HQ")) {
        // Green at the red and blue sites first ("GC" where the cell starts with green), then the colour
        // differences ("RB" where red shares the first line with green).
        static const char* const kPairs[5][2] = {{nullptr, nullptr},
                                                 {"HQDeBayerGC", "HQDeBayerBR"},
                                                 {"HQDeBayerCG", "HQDeBayerBR"},
                                                 {"HQDeBayerCG", "HQDeBayerRB"},
                                                 {"HQDeBayerGC", "HQDeBayerRB"}};
        names[0] = CKvString(kPairs[pattern][0]);
        names[1] = CKvString(kPairs[pattern][1]);
        return 2;
    }
    names[0] = CKvString(prefix) + CKvString("DeBayer") + CKvString(PatternName(pattern));
    return 1;
}

CKvBayerGains ReadBayerGains(const CKvMetadata& metadata) {
    const std::unique_ptr<CKvProperty> clip = metadata.Find(CKvString("Internal.UseClipBayerWB"));
    const CKvString family(clip && clip->GetBool(false) ? "Internal.Clip.BayerWB." : "Internal.Format.BayerWB.");
    CKvBayerGains gains;
    gains.red = Gain(metadata, family, "Red");
    gains.green1 = Gain(metadata, family, "Green1");
    gains.green2 = Gain(metadata, family, "Green2");
    gains.blue = Gain(metadata, family, "Blue");
    gains.redGiven = metadata.Contains(family + CKvString("Red"));
    return gains;
}

bool BayerWhiteBalance(const CKvMetadata& metadata, std::int32_t pattern, double gain4[4]) {
    const CKvBayerGains gains = ReadBayerGains(metadata);
    const double r = gains.red, g1 = gains.green1, g2 = gains.green2, b = gains.blue;
    if (std::fabs(r - 1) <= 1e-9 && std::fabs(g1 - 1) <= 1e-9 && std::fabs(g2 - 1) <= 1e-9 && std::fabs(b - 1) <= 1e-9)
        return false;
    const double cells[5][4] = {{1, 1, 1, 1}, {g1, b, r, g2}, {b, g1, g2, r}, {r, g1, g2, b}, {g1, r, b, g2}};
    const double* cell = cells[pattern >= 1 && pattern <= 4 ? pattern : 0];
    std::copy_n(cell, 4, gain4);
    return true;
}

std::unique_ptr<CKvImageBuffer> DeBayerImage(const CKvImageBuffer& mosaic, const CKvScaleSpec* shownAt,
                                             const CKvMetadata* metadata) {
    if (!mosaic.Attributes().isBayer) return nullptr;
    std::int32_t pattern = static_cast<std::int32_t>(mosaic.Attributes().bayerPattern);
    if (pattern < 0 || pattern > 4) pattern = 0;
    const CKvDeBayerQuality quality = ChooseDeBayerQuality(shownAt, mosaic.GetWidth(), mosaic.GetHeight());
    CKvString passes[2];
    const std::uint32_t count = DeBayerPasses(pattern, quality.prefix, passes);

    auto result = CKvImageBuffer::Create(mosaic.GetWidth(), mosaic.GetHeight(), FloatRgbaFormat(mosaic.GetWidth()));
    if (!result) return nullptr;
    CKvCpuShaderMachine machine;
    // The machine reads the mosaic; its Bayer flag stays with the source.
    CKvImageBuffer source(mosaic);
    source.Attributes().isBayer = false;
    std::unique_ptr<CKvImageBuffer> balanced;
    double gain4[4];
    if (metadata && pattern != 0 && BayerWhiteBalance(*metadata, pattern, gain4)) {
        balanced = BalancedMosaic(machine, source, gain4);
        if (!balanced) return nullptr;
    }
    if (!machine.Run(result.get(), balanced ? balanced.get() : &source, passes, count, nullptr, {})) return nullptr;
    CKvFrameBuffer::CopyAttributes(*result, mosaic, false);
    CKvString line("CPU deBayer (");
    line.Append(passes[0].GetText());
    if (count > 1) {
        line.Append("/");
        line.Append(passes[1].GetText());
    }
    line.Append(")");
    result->GetPipeline().AddText(line);
    return result;
}

bool DeBayerInPlace(CKvImageBuffer& buffer, const CKvScaleSpec* shownAt, const CKvMetadata* metadata) {
    if (!buffer.Attributes().isBayer) return true;
    std::unique_ptr<CKvImageBuffer> result = DeBayerImage(buffer, shownAt, metadata);
    if (!result) return false;
    buffer.Swap(*result);
    return true;
}

bool ApplyAlexaLogC(CKvImageBuffer& buffer, bool prescale, bool rgba) {
    if (!buffer.Attributes().isLogC) return true;
    double exposureIndex = 400, kelvin = 4300;
    ReadAlexaSettings(buffer.GetMetadata(), exposureIndex, kelvin);
    CKvAlexaLogC curve;
    AlexaLogCCurve(curve, exposureIndex);
    CKvScriptInterpreter script;
    const int components = rgba ? 4 : 3;
    for (const auto& [name, value] : LogCParameters(curve)) {
        const double all[4] = {value, value, value, value};
        if (!script.SetVector(CKvString(name), std::span(all, components))) return false;
    }
    if (!rgba) {
        const std::array<double, 9> matrix = AlexaWhiteBalanceMatrix(kelvin);
        const double pre = prescale ? 0.05 : 1.0;
        const double invPrescale[3] = {pre, pre, pre};
        const std::span<const double> rows(matrix);
        if (!script.SetVector(CKvString("wgMatrixR0"), rows.subspan(0, 3)) ||
            !script.SetVector(CKvString("wgMatrixR1"), rows.subspan(3, 3)) ||
            !script.SetVector(CKvString("wgMatrixR2"), rows.subspan(6, 3)) ||
            !script.SetVector(CKvString("invPrescale"), invPrescale))
            return false;
    }
    CKvCpuShaderMachine machine;
    const CKvString effect(rgba ? "AlexaLogC.RGBA" : "AlexaLogC.RGB");
    if (!machine.Run(&buffer, &buffer, &effect, 1, &script, {})) return false;
    buffer.Attributes().isLogC = false;
    return true;
}

// ---- Planar mosaics ----

namespace {

/// The colour of each site of a cell, top line then bottom line, as planes 0 red, 1 green, 2 blue.
constexpr int kCellColours[5][4] = {{1, 1, 1, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}, {0, 1, 1, 2}, {1, 0, 2, 1}};

template <class TSample>
void HalveCells(const CKvPlanarImage& source, CKvPlanarImage& half, std::int32_t pattern) {
    const int* cell = kCellColours[pattern];
    for (std::uint32_t y = 0; y < half.GetHeight(); ++y) {
        const auto* rows0 = reinterpret_cast<const TSample*>(source.GetRow(0, 2 * y));
        const auto* rows1 = reinterpret_cast<const TSample*>(source.GetRow(0, 2 * y + 1));
        TSample* out[3] = {reinterpret_cast<TSample*>(half.GetRow(0, y)), reinterpret_cast<TSample*>(half.GetRow(1, y)),
                           reinterpret_cast<TSample*>(half.GetRow(2, y))};
        for (std::uint32_t x = 0; x < half.GetWidth(); ++x) {
            const std::uint32_t sites[4] = {rows0[2 * x], rows0[2 * x + 1], rows1[2 * x], rows1[2 * x + 1]};
            std::uint32_t green = 0;
            for (int i = 0; i < 4; ++i) {
                if (cell[i] == 1)
                    green += sites[i];
                else
                    out[cell[i]][x] = static_cast<TSample>(sites[i]);
            }
            out[1][x] = static_cast<TSample>((green + 1) / 2);  // the mean of the two greens, rounded up
        }
    }
}

/// Brings a developed picture to `width` × `height`: by exact halving or doubling where its sides allow it, as the
/// box method asks; an odd side has no exact half or double, so the picture halves what halves and resamples
/// the rest, which only interleaved storage does.
bool ResizeDeveloped(CKvPlanarImage& image, std::uint32_t width, std::uint32_t height, bool keepFloat) {
    const auto exact = [](std::uint32_t from, std::uint32_t to) { return from == 2 * to || to == 2 * from; };
    if (exact(image.GetWidth(), width) && exact(image.GetHeight(), height))
        return image.Resize(width, height, 2, 2, keepFloat);
    const bool planar = image.IsPlanar();
    const EColourModel model = image.GetColourModel();
    if (planar && !image.SetPlanar(false)) return false;
    if (!image.Resize(width, height, 2, 4, keepFloat)) return false;
    return !planar || (image.SetPlanar(true) && image.ConvertColourModel(model));
}

}  // namespace

bool DeBayerPlanar(CKvPlanarImage& image, const CKvPlanarDeBayerOptions* options, const CKvMetadata* metadata) {
    const EColourModel model = image.GetColourModel();
    if (model != EColourModel::Grey && model != EColourModel::GreyAlpha) return false;
    std::int32_t pattern = static_cast<std::int32_t>(image.GetBayerPattern());
    if (pattern < 1 || pattern > 4)
        return image.ConvertFormat(EPlanarSample::Float, EColourModel::Rgba, arrangement::kRgba, false);
    // The pattern names the picture's top-left cell. The machine reads a planar image as the picture (mirrored
    // back and upright), so its passes and the gains take the pattern as it stands; only the half-resolution
    // cells below read the planes as they are stored.

    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    const bool halfPath = options && options->halfResolution;
    CKvDeBayerQuality quality = ChooseDeBayerQuality(options ? options->shownAt : nullptr, width, height);
    if (options && options->noArtifactRemoval) quality.artifactRemoval = false;

    CKvCpuShaderMachine machine;
    // The mosaic as one float plane, stored as it lies, so that the machine reads the cell the pattern names.
    if (!halfPath &&
        (image.GetSampleType() != EPlanarSample::Float || !image.IsPlanar() || image.GetChannelCount() != 1) &&
        !image.ConvertFormat(EPlanarSample::Float, EColourModel::Grey, arrangement::kSingle, true))
        return false;

    // The cells are halved on 8-bit or 9- to 15-bit samples as given; the gain pass below leaves float samples,
    // which go back to that depth, and any other sample type to 8-bit.
    const EPlanarSample given = image.GetSampleType();
    const bool keepsDepth =
        given == EPlanarSample::UInt8 || (given >= EPlanarSample::Bits15 && given <= EPlanarSample::Bits9);
    const EPlanarSample cellSamples = keepsDepth ? given : EPlanarSample::UInt8;

    double gain4[4];
    if (metadata && BayerWhiteBalance(*metadata, pattern, gain4)) {
        CKvScriptInterpreter gains;
        const CKvString rawGain("RAWGain");
        if (!gains.SetVector(CKvString("gain4"), std::span(gain4, 4)) ||
            !machine.RunPlanar(&image, &image, &rawGain, 1, &gains, {}))
            return false;
    }

    CKvPlanarImage working;
    if (halfPath) {
        if (!image.ConvertSampleType(cellSamples)) return false;
        if (!working.SetFormat(width / 2, height / 2, true, image.GetSampleType(), EColourModel::Rgb, arrangement::kRgb,
                               image.IsBottomUp(), image.IsMirrored()) ||
            !working.AllocatePlanes())
            return false;
        // Stored rows start at the picture's last line and mirrored ones at its last column: the cell's lines (or
        // columns) swap when that line (or column) is an odd one. An odd side leaves the picture's first line or
        // column out of the cells, and the first stored cell is as the pattern says. The gain pass above has
        // already mirrored the planes back when it ran, so the flags are read now.
        static constexpr std::int32_t kFlipped[5] = {0, 3, 4, 1, 2};
        static constexpr std::int32_t kMirrored[5] = {0, 2, 1, 4, 3};
        std::int32_t stored = image.IsBottomUp() && height % 2 == 0 ? kFlipped[pattern] : pattern;
        if (image.IsMirrored() && width % 2 == 0) stored = kMirrored[stored];
        if (image.GetSampleType() == EPlanarSample::UInt8)
            HalveCells<std::uint8_t>(image, working, stored);
        else
            HalveCells<std::uint16_t>(image, working, stored);
        if (!(options->keepPlanar || working.SetPlanar(false))) return false;
        if (!options->halfSize && !ResizeDeveloped(working, width, height, false)) return false;
        image.Swap(working);
        return true;
    }

    // The passes read one channel and write four: they run over the planes as pictures.
    CKvString passes[2];
    const std::uint32_t count = DeBayerPasses(pattern, quality.prefix, passes);
    std::unique_ptr<CKvImageBuffer> mosaic = image.ToFrameBuffer(true);
    auto colour = CKvImageBuffer::Create(width, height, FloatRgbaFormat(width));
    if (!mosaic || !colour || !machine.Run(colour.get(), mosaic.get(), passes, count, nullptr, {})) return false;
    if (quality.artifactRemoval) {
        const CKvString removal[2] = {CKvString("ArtifactRemoverPass1"), CKvString("ArtifactRemoverPass2")};
        if (!machine.Run(colour.get(), colour.get(), removal, 2, nullptr, {})) return false;
    }
    if (!working.CopyFromFrameBuffer(*colour)) return false;
    if (options && options->halfSize && !ResizeDeveloped(working, width / 2, height / 2, true)) return false;
    if (options && options->keepPlanar && !working.SetPlanar(true)) return false;
    image.Swap(working);
    return true;
}
