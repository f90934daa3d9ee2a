#include "panels/grading/MatrixEstimation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "colour/TransferCurves.h"
#include "core/Progress.h"
#include "core/settings/Property.h"
#include "imaging/ImageBuffer.h"
#include "imaging/Matrix4.h"
#include "imaging/PixelRows.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/IFrameCache.h"
#include "panels/grading/ColourMatrixSolver.h"

namespace {

constexpr std::uint32_t kLargestSearchedSide = 2048;
// A frame the cache does not deliver within this long counts as not loadable.
constexpr auto kLoadPatience = std::chrono::seconds(30);

/// The key of the frame at full resolution in 32-bit float, whatever quality the shown one was loaded at.
CKvString FullQualityKey(const CKvString& key) {
    const int at = key.ReverseFind("::{");
    const CKvString base = at > 0 ? key.Left(at) : key;
    return MakeQualityKey(base, CKvRenderQuality(0, EDepthKind::Float32, CKvString(), false));
}

CKvString MatrixName(int row, int column) {
    static constexpr char kRows[] = "RGB";
    static constexpr char kColumns[] = "XYZW";
    return CKvString("matrix") + CKvString(std::string(1, kRows[row]).c_str()) + "." +
           CKvString(std::string(1, kColumns[column]).c_str());
}

CKvString ChannelName(const char* prefix, int channel) {
    static constexpr char kChannels[] = "XYZ";
    return CKvString(prefix) + CKvString(std::string(1, kChannels[channel]).c_str());
}

/// The parameter's number, created with `fallback` and `text` when missing.
double ReadOrCreate(CKvParameterSet& parameters, const CKvString& name, double fallback, const char* text) {
    if (const CKvProperty* property = parameters.Find(name)) return property->GetDouble(fallback);
    (void)parameters.SetNumber(name, fallback, CKvString(text));
    return fallback;
}

CKvColourMatrixSolver::Measured Linearised(const std::array<std::array<float, 3>, 24>& patches,
                                           const CKvTransferCurve* curve) {
    CKvColourMatrixSolver::Measured measured{};
    for (std::size_t j = 0; j < 24; ++j) {
        float rgb[3] = {patches[j][0], patches[j][1], patches[j][2]};
        if (curve != nullptr) curve->ToLinear(rgb);
        measured[j] = {rgb[0], rgb[1], rgb[2], 0.0f};
    }
    return measured;
}

std::array<std::array<float, 3>, 24> Colours(const CKvColourMatrixSolver::Measured& measured,
                                             const CKvMatrix4* matrix) {
    std::array<std::array<float, 3>, 24> colours{};
    for (std::size_t j = 0; j < 24; ++j) {
        CKvVector3 c{measured[j][0], measured[j][1], measured[j][2]};
        if (matrix != nullptr) c = matrix->Transform(c);
        colours[j] = {float(c.x), float(c.y), float(c.z)};
    }
    return colours;
}

std::uint32_t ChooseCurve(const std::array<std::array<float, 3>, 24>& patches, IKvColourReport* report) {
    const CKvTransferCurveRegistry& curves = GetTransferCurves();
    float best = 1000000.0f;
    std::uint32_t chosen = 0;
    CKvMatrix4 matrix;
    for (std::uint32_t k = 0; k < curves.GetCount(); ++k) {
        const CKvColourMatrixSolver::Measured measured = Linearised(patches, curves.Get(k));
        if (report != nullptr)
            report->ShowColours(curves.Get(k)->GetName() + " (pre-matrix)", Colours(measured, nullptr));
        if (!CKvColourMatrixSolver::SolveMatrix(measured, matrix, 10)) continue;
        if (report != nullptr)
            report->ShowColours(curves.Get(k)->GetName() + " (post-matrix)", Colours(measured, &matrix));
        float residual = 0.0f;
        for (std::size_t j = 0; j < 24; ++j) {
            const CKvVector3 out = matrix.Transform({measured[j][0], measured[j][1], measured[j][2]});
            const double distance = DistanceToReference(j, {out.x, out.y, out.z});
            residual += float(distance * distance);
        }
        if (residual < best) {
            best = residual;
            chosen = k;
        }
    }
    return chosen;
}

/// Only the parameters an estimation writes, out of the whole copy it fitted in: the layer's other parameters
/// (its LUT paths among them) are none of the estimate's business and go back untouched.
std::unique_ptr<CKvParameterSet> EstimatedOnly(const CKvParameterSet& fitted) {
    auto estimated = std::make_unique<CKvParameterSet>();
    const auto take = [&](const CKvString& name) {
        if (const CKvProperty* property = fitted.Find(name))
            (void)estimated->SetNumber(name, property->GetDouble(0.0), property->GetDefaultString());
    };
    take(CKvString("InputCurve"));
    for (int c = 0; c < 3; ++c) {
        take(ChannelName("BlackLevel.", c));
        take(ChannelName("Exposure.", c));
    }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) take(MatrixName(row, column));
    return estimated;
}

/// Halves the picture `times` times by averaging blocks of pixels.
std::vector<float> Reduce(const std::vector<float>& rgba, std::uint32_t width, std::uint32_t height, int times,
                          std::uint32_t& outWidth, std::uint32_t& outHeight) {
    const std::uint32_t block = 1u << times;
    outWidth = width >> times;
    outHeight = height >> times;
    std::vector<float> reduced(std::size_t(outWidth) * outHeight * 4, 0.0f);
    const float scale = 1.0f / float(block * block);
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        for (std::uint32_t by = 0; by < block; ++by) {
            const float* source = &rgba[(std::size_t(y) * block + by) * width * 4];
            float* target = &reduced[std::size_t(y) * outWidth * 4];
            for (std::uint32_t x = 0; x < outWidth; ++x)
                for (std::uint32_t bx = 0; bx < block; ++bx)
                    for (int c = 0; c < 4; ++c) target[x * 4 + c] += source[(x * block + bx) * 4 + c] * scale;
        }
    }
    return reduced;
}

}  // namespace

bool DeriveColourSpace(const std::array<std::array<float, 3>, 24>& patches, std::int32_t mode,
                       CKvParameterSet& parameters, IKvColourReport* report) {
    const CKvTransferCurveRegistry& curves = GetTransferCurves();
    std::uint32_t curve = 0;
    if ((mode & EKvMatrixEstimationMode::AutoCurve) != 0) {
        curve = ChooseCurve(patches, report);
    } else if (const CKvProperty* stored = parameters.Find(CKvString("InputCurve"))) {
        const double value = std::floor(stored->GetDouble(0.0) + 0.5);
        curve = std::uint32_t(std::clamp(value, 0.0, double(curves.GetCount() > 0 ? curves.GetCount() - 1 : 0)));
    }
    (void)parameters.SetNumber(CKvString("InputCurve"), double(curve), CKvString());

    std::array<double, 3> black{};
    std::array<double, 3> exposure{};
    for (int c = 0; c < 3; ++c) {
        black[c] = ReadOrCreate(parameters, ChannelName("BlackLevel.", c), 0.0, "0");
        exposure[c] = ReadOrCreate(parameters, ChannelName("Exposure.", c), 1.0, "1");
    }
    CKvColourMatrixSolver::Measured measured = Linearised(patches, curves.Get(curve));
    for (auto& colour : measured) {
        for (int c = 0; c < 3; ++c) {
            if ((mode & EKvMatrixEstimationMode::AutoBlack) == 0) colour[c] += float(black[c]);
            if ((mode & EKvMatrixEstimationMode::AutoExposure) == 0) colour[c] *= float(exposure[c]);
        }
    }
    if (report != nullptr)
        report->ShowColours(CKvString("Colors with chosen curve, before final matrix"), Colours(measured, nullptr));
    CKvMatrix4 matrix;
    std::uint32_t iterations = 0;
    if (!CKvColourMatrixSolver::SolveMatrix(measured, matrix, 1000, &iterations)) return false;

    if ((mode & EKvMatrixEstimationMode::AutoBlack) != 0) {
        CKvMatrix4 inverse = matrix;
        black = {};
        if (inverse.Invert()) {
            // The input that the fit maps to black becomes the black level, when it lies above zero.
            const CKvVector3 zero = inverse.TakeTranslation();
            const double levels[3] = {zero.x, zero.y, zero.z};
            bool shifted = false;
            for (int c = 0; c < 3; ++c) {
                black[c] = levels[c] > 0 ? -levels[c] : 0.0;
                shifted = shifted || black[c] < 0;
            }
            if (shifted) {
                CKvMatrix4 unshift;
                unshift.SetTranslation({-black[0], -black[1], -black[2]});
                matrix = CKvMatrix4::Product(unshift, matrix);
            }
        }
    }
    if ((mode & EKvMatrixEstimationMode::AutoExposure) != 0) {
        const CKvVector3 lengths = matrix.DecomposeScale(true);
        exposure = {lengths.x, lengths.y, lengths.z};
    } else if ((mode & EKvMatrixEstimationMode::AutoBlack) != 0) {
        // A level found after the exposure moves before it.
        for (int c = 0; c < 3; ++c) black[c] /= std::max(exposure[c], 1e-6);
    }
    if (report != nullptr) {
        // The colours as the layer will make them: the curve, the black levels, the exposures, the matrix.
        CKvColourMatrixSolver::Measured final = Linearised(patches, curves.Get(curve));
        for (auto& colour : final)
            for (int c = 0; c < 3; ++c) colour[c] = float((colour[c] + black[c]) * exposure[c]);
        report->ShowColours(CKvString("Final colors (") + CKvString::FromUInt(iterations) + " iterations)",
                            Colours(final, &matrix));
    }
    for (int c = 0; c < 3; ++c) {
        (void)parameters.SetNumber(ChannelName("BlackLevel.", c), black[c], CKvString("0"));
        (void)parameters.SetNumber(ChannelName("Exposure.", c), exposure[c], CKvString("1"));
    }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            (void)parameters.SetNumber(MatrixName(row, column), matrix.At(row, column),
                                       CKvString(row == column ? "1" : "0"));
    return true;
}

CKvMatrixEstimator::CKvMatrixEstimator(IKvFrameCache& cache, const CKvString& frameKey, const CKvRect& region,
                                       IKvProgress* progress, std::int32_t mode, const CKvParameterSet& parameters,
                                       std::function<void()> finished, IKvColourReport* report)
    : CKvThread("MatrixEstimator"),
      m_cache(cache),
      m_key(FullQualityKey(frameKey)),
      m_region(region),
      m_progress(progress),
      m_report(report),
      m_mode(mode),
      m_input(std::make_unique<CKvParameterSet>(parameters)),
      m_finishedCallback(std::move(finished)) {
    // A private table before the thread starts: the layer's own stays the main thread's alone.
    m_input->MakeUnique();
    (void)Start();
}

CKvMatrixEstimator::~CKvMatrixEstimator() {
    // The worker looks at the stop request between rows and while it waits for the frame, so this is short.
    RequestStop();
    (void)Wait();
}

CKvMatrixEstimator::SResult CKvMatrixEstimator::TakeResult() {
    const CKvMutexLock lock(&m_mutex);
    return std::move(m_result);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> CKvMatrixEstimator::SearchSizes(std::uint32_t width,
                                                                                     std::uint32_t height) {
    int halvings = 0;
    while (std::max(width, height) >> halvings > kLargestSearchedSide) ++halvings;
    if (halvings > 0) return {{width >> halvings, height >> halvings}};
    return {{width, height}, {width >> 1, height >> 1}};
}

bool CKvMatrixEstimator::LoadFrame(std::vector<float>& rgba, std::uint32_t& width, std::uint32_t& height) {
    const auto deadline = std::chrono::steady_clock::now() + kLoadPatience;
    CKvFrameCacheEntry* entry = nullptr;
    bool noPicture = false;
    CKvString error;
    while (entry == nullptr && !noPicture && error.IsEmpty()) {
        if (IsStopRequested() || std::chrono::steady_clock::now() > deadline) return false;
        entry = m_cache.Lock(m_key, kNoCachePosition, noPicture, error, nullptr);
        if (entry == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto* picture = entry != nullptr ? dynamic_cast<const CKvImageBuffer*>(entry->GetFrame()) : nullptr;
    const bool usable =
        picture != nullptr && entry->GetError().IsEmpty() && picture->GetWidth() > 0 && picture->GetHeight() > 0;
    if (usable) {
        width = picture->GetWidth();
        height = picture->GetHeight();
        rgba.assign(std::size_t(width) * height * 4, 0.0f);
        for (std::uint32_t y = 0; y < height; ++y)
            ReadPixelsRgbaF(picture->GetFormat(), picture->GetRows()[y], 0, width, &rgba[std::size_t(y) * width * 4]);
    }
    // Every lock is given back, a failed frame's too.
    if (entry != nullptr) (void)m_cache.Unlock(m_key);
    return usable;
}

void CKvMatrixEstimator::Run() {
    SResult result;
    std::vector<float> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (m_progress != nullptr) m_progress->SetText(CKvString("Loading frame"));
    if (!LoadFrame(rgba, width, height)) {
        if (!IsStopRequested()) result.error = CKvString("Error loading frame for matrix estimation.");
        Finish(std::move(result));
        return;
    }
    CKvRect region = m_region;
    if (!region.Intersect({0, 0, std::int32_t(width), std::int32_t(height)}))
        region = {0, 0, std::int32_t(width), std::int32_t(height)};
    if (m_progress != nullptr) m_progress->SetText(CKvString("Processing image"));
    CKvChartFinder::SControl control;
    control.stopRequested = [this] { return IsStopRequested(); };
    control.aborted = [this] { return m_progress != nullptr && m_progress->IsAborted(); };
    control.progress = [this](double fraction) {
        if (m_progress != nullptr) m_progress->SetProgress(fraction);
    };
    for (const auto& [searchWidth, searchHeight] : SearchSizes(width, height)) {
        int halvings = 0;
        while ((width >> halvings) > searchWidth) ++halvings;
        std::uint32_t w = width;
        std::uint32_t h = height;
        const std::vector<float> picture = halvings == 0 ? rgba : Reduce(rgba, width, height, halvings, w, h);
        const CKvRect scaled{region.left >> halvings, region.top >> halvings, region.right >> halvings,
                             region.bottom >> halvings};
        CKvChartFinder finder;
        const CKvChartFinder::EOutcome outcome =
            finder.Find(picture.data(), std::int32_t(w), std::int32_t(h), scaled, control);
        if (outcome == CKvChartFinder::EOutcome::Aborted) {
            result.error = CKvString("Aborted by user.");
            break;
        }
        if (outcome == CKvChartFinder::EOutcome::Stopped) break;
        if (outcome != CKvChartFinder::EOutcome::Found) continue;
        auto parameters = std::make_unique<CKvParameterSet>(*m_input);
        parameters->MakeUnique();
        const bool derived = DeriveColourSpace(finder.GetColours(), m_mode, *parameters, m_report);
        if (m_progress != nullptr && m_progress->IsAborted()) {
            // Aborted while a report was on screen.
            result.error = CKvString("Aborted by user.");
        } else if (derived) {
            result.done = true;
            result.parameters = EstimatedOnly(*parameters);
        } else {
            result.error = CKvString("The color matrix could not be determined based on the current frame");
        }
        break;
    }
    Finish(std::move(result));
}

void CKvMatrixEstimator::Finish(SResult result) {
    {
        const CKvMutexLock lock(&m_mutex);
        m_result = std::move(result);
    }
    m_finished.store(true, std::memory_order_release);
    if (m_finishedCallback) m_finishedCallback();
}
