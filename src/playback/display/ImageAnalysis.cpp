#include "playback/display/ImageAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>

#include "compositing/CompositingEngine.h"
#include "core/CpuFeatures.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "cpushader/ShaderWorkers.h"
#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/ScopeKernels.h"
#include "playback/display/WaveformCount.h"

namespace {

// The serials of both instances change together under this mutex; the condition wakes a pass that waits for its
// partner's waveform range.
std::mutex& SerialMutex() {
    static std::mutex mutex;
    return mutex;
}
std::condition_variable& RangeReady() {
    static std::condition_variable ready;
    return ready;
}

constexpr bool IsNonFiniteHalf(std::uint32_t code) {
    return (code & 0x7c00u) == 0x7c00u;
}

// Half codes turned into floats once; infinities and NaN count as 0.
const std::vector<float>& FiniteHalfValues() {
    static const std::vector<float> values = [] {
        std::vector<float> table(65536);
        for (std::uint32_t code = 0; code < 65536; ++code)
            table[code] = IsNonFiniteHalf(code) ? 0.0f : HalfToFloat(static_cast<std::uint16_t>(code));
        return table;
    }();
    return values;
}

std::uint16_t HalfCodeOf(float value) {
    return value == 0.0f ? std::uint16_t{0} : HalfFromFloat(value);
}

std::uint16_t Swap16(std::uint16_t word) {
    return static_cast<std::uint16_t>((word >> 8) | (word << 8));
}

// One base-10 logarithmic intensity scale: maps `a` (the logarithm of a cell) onto 0..255 given `b` (that of the
// largest cell), so that the largest cell gives 255.
std::uint32_t LogIntensity(double a, double b) {
    const double value = ((a - 1.0) / (b - 1.0) * (255.0 / b - 1.0) + 1.0) * a;
    if (!(value > 0.0)) return 0;
    return value >= 255.0 ? 255u : static_cast<std::uint32_t>(value);
}

// The intensities of one pass's small keys, each worked out once: most cells of a grid share a handful of counts.
template <typename Intensity>
class CKvIntensityMemo {
public:
    explicit CKvIntensityMemo(Intensity intensity) : m_intensity(intensity) { m_known.fill(kUnknown); }
    std::uint32_t operator()(std::uint32_t key) {
        if (key >= kKeys) return m_intensity(key);
        if (m_known[key] == kUnknown) m_known[key] = static_cast<std::uint16_t>(m_intensity(key));
        return m_known[key];
    }

private:
    static constexpr std::uint32_t kKeys = 4096;
    static constexpr std::uint16_t kUnknown = 0xFFFF;  // intensities are 0 to 255
    Intensity m_intensity;
    std::array<std::uint16_t, kKeys> m_known;
};

}  // namespace

// The picture's samples as codes: bytes for 8-bit pictures, 16-bit words for 16-bit integers, half codes for
// float pictures; R, G, B per pixel whatever the picture's channel order.
struct CKvImageAnalysis::Codes {
    enum class EKind { Bits8, Int16, Half };
    EKind kind = EKind::Bits8;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint16_t> samples;  // 3 per pixel, row after row from the top

    /// What one thread needs to read rows.
    struct Scratch {
        std::vector<float> rgba;              // one row through the buffer's own reader
        std::vector<std::uint16_t> rowCodes;  // one row of four-channel or BGR float codes
    };

    [[nodiscard]] std::uint32_t CodeCount() const { return kind == EKind::Bits8 ? 256u : 65536u; }
    [[nodiscard]] bool IsFloat() const { return kind == EKind::Half; }

    /// Takes the picture's size and kind and makes room for its codes; false for an empty picture.
    bool Prepare(const CKvImageBuffer& image) {
        width = image.GetWidth();
        height = image.GetHeight();
        switch (image.GetFormat().GetPrecision()) {
            case EPixelPrecision::Bits8:
                kind = EKind::Bits8;
                break;
            case EPixelPrecision::Half:
            case EPixelPrecision::Float:
                kind = EKind::Half;
                break;
            default:
                kind = EKind::Int16;
                break;
        }
        const std::size_t pixels = std::size_t(width) * height;
        if (pixels == 0 || image.GetRows() == nullptr) return false;
        try {
            samples.resize(pixels * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    /// The codes of rows `first` to `end` (exclusive), after `Prepare`. Threads may read different rows at once,
    /// each with its own scratch.
    void ReadRows(const CKvImageBuffer& image, std::uint32_t first, std::uint32_t end, Scratch& scratch) {
        std::vector<float>& rgba = scratch.rgba;
        std::vector<std::uint16_t>& rowCodes = scratch.rowCodes;
        const CKvPixelFormat& format = image.GetFormat();
        const std::uint32_t layout = static_cast<std::uint32_t>(format.GetLayout());
        const std::uint32_t elements = layout / 256;
        const bool direct = elements == 3 || elements == 4;
        const bool bgr = format.GetChannelOrder() == EChannelOrder::Bgr;
        const bool swap = format.IsBigEndian();
        const std::size_t r = bgr ? 2 : 0, b = bgr ? 0 : 2;
        for (std::uint32_t y = first; y < end; ++y) {
            std::uint16_t* out = samples.data() + std::size_t(y) * width * 3;
            const std::uint8_t* row = image.GetRows()[y];
            const EPixelPrecision precision = format.GetPrecision();
            if (direct && precision == EPixelPrecision::Bits8) {
                for (std::uint32_t x = 0; x < width; ++x, row += elements, out += 3) {
                    out[0] = row[r];
                    out[1] = row[1];
                    out[2] = row[b];
                }
            } else if (direct && (precision == EPixelPrecision::Int16 || precision == EPixelPrecision::Half)) {
                for (std::uint32_t x = 0; x < width; ++x, row += 2 * elements, out += 3) {
                    std::uint16_t words[3];
                    std::memcpy(words, row, sizeof words);
                    if (swap)
                        for (std::uint16_t& word : words) word = Swap16(word);
                    out[0] = words[r];
                    out[1] = words[1];
                    out[2] = words[b];
                }
            } else if (direct && precision == EPixelPrecision::Float && !swap) {
                const std::size_t count = std::size_t(width) * elements;
                if (elements == 3 && !bgr) {
                    KvHalfCodes(reinterpret_cast<const float*>(row), out, count);
                } else {
                    rowCodes.resize(count);
                    KvHalfCodes(reinterpret_cast<const float*>(row), rowCodes.data(), count);
                    const std::uint16_t* in = rowCodes.data();
                    for (std::uint32_t x = 0; x < width; ++x, in += elements, out += 3) {
                        out[0] = in[r];
                        out[1] = in[1];
                        out[2] = in[b];
                    }
                }
            } else {
                // Packed and other formats: through the buffer's own reader, as floats.
                rgba.resize(std::size_t(width) * 4);
                image.ReadRowRgbaF(y, 0, width, rgba.data());
                for (std::uint32_t x = 0; x < width; ++x, out += 3) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        const float value = rgba[x * 4 + c];
                        out[c] = kind == EKind::Half
                                     ? HalfCodeOf(value)
                                     : static_cast<std::uint16_t>(std::clamp(value, 0.0f, 1.0f) * 65535.0f + 0.5f);
                    }
                }
            }
        }
    }
};

// One thread's share of a pass: the counters it adds to (the first lane's are the pass's own; the others are added
// into them at the end) and its scratch.
struct CKvImageAnalysis::Lane {
    std::uint32_t* bins = nullptr;               // 3 x the code count: R, G, B
    std::uint32_t* vectorscopeCounts = nullptr;  // two grids, even and odd blocks
    std::vector<std::uint32_t> ownBins, ownCounts;
    std::vector<float> blockSums;      // one block row: R, then G, then B
    std::vector<std::uint32_t> cells;  // one block row's cells
    Codes::Scratch scratch;
};

std::uint32_t CKvImageAnalysis::DefaultThreadCount() {
    return std::clamp<std::uint32_t>(CKvCpuFeatures::Instance().ProcessorCount(), 1, 8);
}

CKvImageAnalysis& CKvImageAnalysis::FirstInstance() {
    static CKvImageAnalysis first{0};
    return first;
}

CKvImageAnalysis& CKvImageAnalysis::SecondInstance() {
    static CKvImageAnalysis second{1};
    return second;
}

CKvImageAnalysis::CKvImageAnalysis(std::uint8_t clientIndex)
    : CKvThread("ImageAnalysis"), m_clientIndex(clientIndex), m_codes(std::make_unique<Codes>()) {
    // Built before this instance, so that it is gone only after this instance's last pass.
    (void)CKvShaderWorkers::Shared();
}

CKvImageAnalysis::~CKvImageAnalysis() {
    RequestStop();
    (void)Wait();
}

// The scopes' side --------------------------------------------------------------------------------------------------

void CKvImageAnalysis::AttachEngine(CKvPlaybackEngine* engine, CKvDisplayBlitter* display) {
    if (IKvCompositingEngine* old = m_compositing.load(std::memory_order_acquire); old && display != m_display)
        (void)old->SetReadoutClient(nullptr, m_clientIndex);
    (void)Wait(kPartnerWaitMs * 4);  // a pass still reading the old engine's image
    m_engine = engine;
    m_display = display;
    IKvCompositingEngine* compositing = display ? display->GetCompositingEngine() : nullptr;
    if (compositing) (void)compositing->SetReadoutClient(this, m_clientIndex);
    m_compositing.store(compositing, std::memory_order_release);
    UpdateReadoutRequest();
}

void CKvImageAnalysis::UpdateReadoutRequest() {
    if (!m_engine) return;
    const bool any = IsActive(EAnalysisScope::Histogram) || IsActive(EAnalysisScope::Vectorscope) ||
                     IsActive(EAnalysisScope::Waveform);
    m_engine->SetReadoutActive(m_clientIndex, any);
}

void CKvImageAnalysis::SetActive(EAnalysisScope scope, bool active) {
    if (m_sections[Index(scope)].active.exchange(active, std::memory_order_acq_rel) != active) UpdateReadoutRequest();
}

bool CKvImageAnalysis::IsActive(EAnalysisScope scope) const {
    return m_sections[Index(scope)].active.load(std::memory_order_acquire);
}

void CKvImageAnalysis::SetListener(EAnalysisScope scope, IKvAnalysisListener* listener) {
    Section& section = m_sections[Index(scope)];
    const std::lock_guard<std::mutex> lock(section.listenerMutex);
    section.listener = listener;
}

void CKvImageAnalysis::ResetHistogram() {
    CKvMutexLock lock(&GetMutex(EAnalysisScope::Histogram));
    m_histogram.binCount = 0;
    m_histogram.pixelCount = 0;
    m_histogram.minimum = {0.0f, 0.0f, 0.0f};
    m_histogram.maximum = {1.0f, 1.0f, 1.0f};
}

void CKvImageAnalysis::SetVectorscopeSize(std::uint32_t size) {
    CKvMutexLock lock(&GetMutex(EAnalysisScope::Vectorscope));
    if (size == m_vectorscope.size) return;
    m_vectorscope.grid = {};
    m_vectorscope.size = size;
}

std::uint32_t CKvImageAnalysis::GetVectorscopeSize() const {
    CKvMutexLock lock(&m_sections[Index(EAnalysisScope::Vectorscope)].mutex);
    return m_vectorscope.size;
}

void CKvImageAnalysis::SetWaveformSize(std::uint32_t width, std::uint32_t height) {
    CKvMutexLock lock(&GetMutex(EAnalysisScope::Waveform));
    if (width == m_waveform.width && height == m_waveform.height) return;
    m_waveform.grid = {};
    m_waveform.width = width;
    m_waveform.height = height;
    m_waveform.bandWidth = width / 3;
    m_tableEntries = 0;
}

std::uint32_t CKvImageAnalysis::SubsamplingFactor(std::int32_t setting, std::uint32_t width, std::uint32_t height) {
    std::uint32_t factor = setting <= 1 ? 1u : setting == 2 ? 2u : 4u;
    if (width < factor && height < factor) factor = std::max(1u, std::min(width, height));
    // A factor that is not a power of two (3 from a 3-pixel picture) halves like 2.
    return factor >= 4 ? 4u : factor >= 2 ? 2u : 1u;
}

// The pass ------------------------------------------------------------------------------------------------------

void CKvImageAnalysis::Run() {
    IKvCompositingEngine* compositing = m_compositing.load(std::memory_order_acquire);
    CKvImageBuffer* image = compositing ? compositing->GetReadoutImage(this) : nullptr;
    SKvAnalysisOptions options;
    options.redPointsUp = m_redPointsUp.load(std::memory_order_acquire);
    options.subsampling = CKvEnvironment::Instance().GetUserSettings().GetInt("Vectorscope.Subsampling", 1);
    if (!image) {
        BeginPass();
        {
            const std::lock_guard<std::mutex> lock(SerialMutex());
            m_waveformRangeSerial.store(m_currentSerial.load());
        }
        RangeReady().notify_all();
        return;
    }
    Analyse(*image, options);
}

void CKvImageAnalysis::AbandonPicture() {
    if (IsRunning()) return;
    {
        const std::lock_guard<std::mutex> lock(SerialMutex());
        m_currentSerial.store(m_requestedSerial.load());
        m_waveformRangeSerial.store(m_currentSerial.load());
    }
    RangeReady().notify_all();
}

void CKvImageAnalysis::BeginPass() {
    const std::lock_guard<std::mutex> lock(SerialMutex());
    const std::uint32_t requested = m_requestedSerial.load();
    if (requested == m_currentSerial.load()) return;
    m_currentSerial.store(requested);
    CKvImageAnalysis* partner = GetPartner();
    if (partner && partner->m_requestedSerial.load() == requested) partner->m_currentSerial.store(requested);
}

void CKvImageAnalysis::Analyse(const CKvImageBuffer& image, const SKvAnalysisOptions& options) {
    BeginPass();
    Codes& codes = *m_codes;
    bool read = codes.Prepare(image);
    bool histogram = read && IsActive(EAnalysisScope::Histogram);
    const bool vectorscope = read && IsActive(EAnalysisScope::Vectorscope) && BeginVectorscope(codes, options);
    // The histogram and the vectorscope count a band of rows while its codes are still in the cache; the
    // waveform needs the whole picture's range first. Each lane takes the next band that no other has taken.
    constexpr std::uint32_t kBandRows = 16;  // a multiple of every subsampling factor
    const std::uint32_t bands = read ? (codes.height + kBandRows - 1) / kBandRows : 0;
    const std::size_t across = vectorscope ? codes.width / m_vectorscopePass.subsampling : 0;
    if (read && !PrepareLanes(std::min(m_threads.load(), bands), histogram, across)) read = histogram = false;
    const std::size_t binCounters = 3 * std::size_t(codes.CodeCount());
    const std::size_t cellCounters = 2 * std::size_t(m_vectorscopePass.size) * m_vectorscopePass.size;
    std::atomic<std::uint32_t> nextBand{0};
    RunTasks(read ? m_laneCount : 0, m_laneCount, [&](std::uint32_t index) {
        Lane& lane = *m_lanes[index];
        if (histogram) std::fill_n(lane.bins, binCounters, 0u);
        if (vectorscope) std::fill_n(lane.vectorscopeCounts, cellCounters, 0u);
        for (std::uint32_t band; (band = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;) {
            const std::uint32_t first = band * kBandRows, end = std::min(codes.height, first + kBandRows);
            codes.ReadRows(image, first, end, lane.scratch);
            if (histogram) CountHistogramRows(codes, first, end, lane.bins);
            if (vectorscope) AddVectorscopeRows(codes, first, end, lane);
        }
    });
    if (histogram) {
        AddLaneCounters(&Lane::bins, binCounters);
        FinishHistogram(codes);
        PublishHistogram();
    }
    if (read && IsActive(EAnalysisScope::Waveform)) ComputeWaveform(codes);
    {
        // Also when the waveform is off, so that a waiting partner goes on.
        const std::lock_guard<std::mutex> lock(SerialMutex());
        m_waveformRangeSerial.store(m_currentSerial.load());
    }
    RangeReady().notify_all();
    if (vectorscope && read) {
        AddLaneCounters(&Lane::vectorscopeCounts, cellCounters);
        FinishVectorscope();
    }
}

bool CKvImageAnalysis::PrepareLanes(std::uint32_t threads, bool histogram, std::size_t blocksAcross) {
    threads = std::max(threads, 1u);
    m_laneCount = 0;
    try {
        for (; m_laneCount < threads; ++m_laneCount) {
            if (m_lanes.size() == m_laneCount) m_lanes.push_back(std::make_unique<Lane>());
            Lane& lane = *m_lanes[m_laneCount];
            const bool first = m_laneCount == 0;
            if (histogram && !first && lane.ownBins.size() < m_binCounts.size())
                lane.ownBins.resize(m_binCounts.size());
            if (blocksAcross > 0 && !first && lane.ownCounts.size() < m_vectorscopeCounts.size())
                lane.ownCounts.resize(m_vectorscopeCounts.size());
            lane.bins = first ? m_binCounts.data() : lane.ownBins.data();
            lane.vectorscopeCounts = first ? m_vectorscopeCounts.data() : lane.ownCounts.data();
            lane.blockSums.resize(3 * blocksAcross);
            lane.cells.resize(blocksAcross);
        }
    } catch (const std::bad_alloc&) {
        // The lanes that have their counters count the whole picture between them.
    }
    return m_laneCount > 0;
}

void CKvImageAnalysis::RunTasks(std::uint32_t count, std::uint32_t threads,
                                const std::function<void(std::uint32_t)>& task) {
    CKvShaderWorkers::Shared().Run(count, threads, task);
}

void CKvImageAnalysis::AddLaneCounters(std::uint32_t* Lane::*counters, std::size_t count) {
    if (m_laneCount < 2) return;
    // In slices of the counters, so that the threads add different ones.
    constexpr std::size_t kSlice = 16384;
    const auto slices = static_cast<std::uint32_t>((count + kSlice - 1) / kSlice);
    std::uint32_t* total = (*m_lanes[0]).*counters;
    RunTasks(slices, m_laneCount, [&](std::uint32_t slice) {
        const std::size_t begin = std::size_t(slice) * kSlice, end = std::min(count, begin + kSlice);
        for (std::uint32_t lane = 1; lane < m_laneCount; ++lane) {
            const std::uint32_t* part = (*m_lanes[lane]).*counters;
            for (std::size_t i = begin; i < end; ++i) total[i] += part[i];
        }
    });
}

void CKvImageAnalysis::Notify(EAnalysisScope scope) {
    Section& section = m_sections[Index(scope)];
    const std::lock_guard<std::mutex> lock(section.listenerMutex);
    if (section.listener) section.listener->OnAnalysisDone(*this);
}

// Histogram -------------------------------------------------------------------------------------------------------

void CKvImageAnalysis::CountHistogramRows(const Codes& codes, std::uint32_t first, std::uint32_t end,
                                          std::uint32_t* counters) {
    const std::uint32_t bins = codes.CodeCount();
    std::uint32_t* red = counters;
    std::uint32_t* green = red + bins;
    std::uint32_t* blue = green + bins;
    const std::uint16_t* sample = codes.samples.data() + std::size_t(first) * codes.width * 3;
    const std::size_t pixels = std::size_t(end - first) * codes.width;
    // Neighbouring pixels mostly share their codes, and each count would wait for the one before it: the two
    // halves of the band are counted side by side.
    const std::size_t half = pixels / 2;
    const std::uint16_t* second = sample + half * 3;
    for (std::size_t i = 0; i < half; ++i, sample += 3, second += 3) {
        ++red[sample[0]];
        ++green[sample[1]];
        ++blue[sample[2]];
        ++red[second[0]];
        ++green[second[1]];
        ++blue[second[2]];
    }
    if (pixels % 2 != 0) {
        ++red[second[0]];
        ++green[second[1]];
        ++blue[second[2]];
    }
}

void CKvImageAnalysis::FinishHistogram(const Codes& codes) {
    CKvMutexLock lock(&GetMutex(EAnalysisScope::Histogram));
    SKvHistogramData& data = m_histogram;
    const std::uint32_t bins = codes.CodeCount();
    data.binCount = bins;
    data.pixelCount = codes.width * codes.height;
    data.floatData = codes.IsFloat();
    // Both hold 3 x 65536 counters; the pass's own become the published ones, and the old ones are cleared
    // before the next pass counts into them.
    data.bins.swap(m_binCounts);
    data.minimum = {1e15f, 1e15f, 1e15f};
    data.maximum = {-1e15f, -1e15f, -1e15f};
    const std::vector<float>& halves = FiniteHalfValues();
    for (std::uint32_t k = 0; k < bins; ++k) {
        if (data.floatData && IsNonFiniteHalf(k)) continue;
        const float value = data.floatData ? halves[k] : static_cast<float>(k) / static_cast<float>(bins - 1);
        for (std::size_t c = 0; c < 3; ++c) {
            if (data.bins[c * bins + k] == 0) continue;
            data.minimum[c] = std::min(data.minimum[c], value);
            data.maximum[c] = std::max(data.maximum[c], value);
        }
    }
}

void CKvImageAnalysis::PublishHistogram() {
    bool announce = true;
    {
        const std::lock_guard<std::mutex> lock(SerialMutex());
        const std::uint32_t serial = m_currentSerial.load();
        m_histogramSerial.store(serial);
        // Of a pair, the instance that finishes last announces; a partner that is not running (its render
        // failed) is not waited for.
        const CKvImageAnalysis* partner = GetPartner();
        if (partner && partner->IsActive(EAnalysisScope::Histogram) && partner->IsRunning() &&
            partner->m_currentSerial.load() == serial && partner->m_histogramSerial.load() != serial)
            announce = false;
    }
    if (announce) Notify(EAnalysisScope::Histogram);
}

// Waveform --------------------------------------------------------------------------------------------------------

bool CKvImageAnalysis::AwaitPartnerRange(const CKvImageAnalysis& partner, std::uint32_t serial) const {
    std::unique_lock<std::mutex> lock(SerialMutex());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPartnerWaitMs);
    while (partner.m_waveformRangeSerial.load() != serial) {
        if (IsStopRequested() || partner.m_currentSerial.load() != serial) return false;
        if (RangeReady().wait_until(
                lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return partner.m_waveformRangeSerial.load() == serial;
    }
    return true;
}

void CKvImageAnalysis::ComputeWaveform(const Codes& codes) {
    // The value range first, outside the section's mutex: [0, 1], widened for float pictures to their finite
    // values, and shared with the partner so that both eyes use one scale.
    float low = 0.0f, high = 1.0f;
    if (codes.IsFloat()) {
        if (IsActive(EAnalysisScope::Histogram)) {
            CKvMutexLock histogram(&GetMutex(EAnalysisScope::Histogram));
            for (std::size_t c = 0; c < 3; ++c) {
                if (m_histogram.minimum[c] <= m_histogram.maximum[c]) {
                    low = std::min(low, m_histogram.minimum[c]);
                    high = std::max(high, m_histogram.maximum[c]);
                }
            }
        } else {
            m_present.fill(false);
            for (const std::uint16_t code : codes.samples) m_present[code] = true;
            const std::vector<float>& halves = FiniteHalfValues();
            for (std::uint32_t code = 0; code < 65536; ++code) {
                if (!m_present[code] || IsNonFiniteHalf(code)) continue;
                low = std::min(low, halves[code]);
                high = std::max(high, halves[code]);
            }
        }
    }
    m_rangeMin.store(low);
    m_rangeMax.store(high);
    std::uint32_t serial = 0;
    CKvImageAnalysis* partner = nullptr;
    {
        const std::lock_guard<std::mutex> serials(SerialMutex());
        serial = m_currentSerial.load();
        m_waveformRangeSerial.store(serial);
        partner = GetPartner();
        if (partner && partner->m_currentSerial.load() != serial) partner = nullptr;
    }
    RangeReady().notify_all();
    if (partner && AwaitPartnerRange(*partner, serial)) {
        low = std::min(low, partner->m_rangeMin.load());
        high = std::max(high, partner->m_rangeMax.load());
    }

    CKvMutexLock lock(&GetMutex(EAnalysisScope::Waveform));
    SKvWaveformData& data = m_waveform;
    const std::uint32_t w = data.width, h = data.height, s = data.bandWidth;
    if (s == 0 || h <= 20 || w == 0) return;
    try {
        if (data.grid.size() != std::size_t(w) * h) data.grid.assign(std::size_t(w) * h, 0u);
        if (m_columns.size() < codes.width) m_columns.resize(codes.width);
    } catch (const std::bad_alloc&) {
        data.grid = {};
        return;
    }
    const std::uint32_t imageWidth = codes.width;
    for (std::uint32_t x = 0; x < imageWidth; ++x) {
        m_columns[x] =
            imageWidth > 1
                ? static_cast<std::int32_t>(std::floor(double(s - 1) / double(imageWidth - 1) * double(x) + 0.5))
                : 0;
    }

    double scale = double(h - 1) / (double(high) - double(low));
    scale = std::min(scale, double(h - 11) / (1.0 - double(low)));
    scale = std::min(scale, double(h - 11) / double(high));
    scale = std::min(scale, double(h - 21));
    const std::uint32_t zero =
        std::max<std::uint32_t>(10u, static_cast<std::uint32_t>(std::max(0.0, std::floor(-double(low) * scale))));
    data.zeroRow = zero;
    data.oneRow = static_cast<std::uint32_t>(std::floor(scale + double(zero)));

    const std::uint32_t entries = codes.CodeCount();
    const float tableScale = static_cast<float>(scale), tableOffset = static_cast<float>(zero) * 256.0f;
    if (m_tableEntries != entries || m_tableScale != tableScale || m_tableOffset != tableOffset) {
        const std::vector<float>& halves = FiniteHalfValues();
        const std::int64_t top = std::int64_t(256) * h - 257;
        for (std::uint32_t code = 0; code < entries; ++code) {
            const double value = codes.kind == Codes::EKind::Bits8   ? code / 256.0
                                 : codes.kind == Codes::EKind::Int16 ? code / 65536.0
                                                                     : double(halves[code]);
            const double position = value * scale * 256.0 + double(zero) * 256.0;
            const std::int64_t p = std::clamp<std::int64_t>(static_cast<std::int64_t>(position), 0, top);
            m_table[code] = static_cast<std::uint32_t>(p);
        }
        m_tableEntries = entries;
        m_tableScale = tableScale;
        m_tableOffset = tableOffset;
    }

    // Counted column by column (SKvWaveformCount), in strips of rows short enough that no sum of f overflows its
    // half.
    // Columns one cache line longer than the plot is high: at a stride of a power of two the same row of every
    // column would fall into a handful of cache sets.
    const std::size_t stride = std::size_t(h) + 8;
    std::uint32_t widestColumn = 0;
    for (std::uint32_t x = 0, run = 0; x < imageWidth; ++x) {
        run = x > 0 && m_columns[x] == m_columns[x - 1] ? run + 1 : 1;
        widestColumn = std::max(widestColumn, run);
    }
    const std::uint64_t samplesPerCellRow = std::uint64_t(widestColumn) * 255u;
    const std::uint32_t stripRows =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(codes.height, 0xFFFFFFFFu / samplesPerCellRow));
    try {
        m_waveformSums.resize(std::size_t(w) * stride);
    } catch (const std::bad_alloc&) {
        data.grid = {};
        return;
    }
    std::fill(data.grid.begin(), data.grid.end(), 0u);
    // The plot's columns in blocks, one to a thread: a block's cells, and the image columns that fall into them,
    // are its own.
    const std::uint32_t blocks = std::min(m_threads.load(), s);
    std::vector<std::uint32_t>& firstColumns = m_blockStarts;
    firstColumns.assign(blocks + 1, imageWidth);
    for (std::uint32_t block = 0; block < blocks; ++block) {
        const auto plotColumn = static_cast<std::int32_t>(std::uint64_t(s) * block / blocks);
        firstColumns[block] = static_cast<std::uint32_t>(
            std::lower_bound(m_columns.begin(), m_columns.begin() + imageWidth, plotColumn) - m_columns.begin());
    }
    for (std::uint32_t x = 0; x < imageWidth; ++x) m_columns[x] *= static_cast<std::int32_t>(stride);
    const SKvWaveformCount count{codes.samples.data(),
                                 m_columns.data(),
                                 m_table.data(),
                                 m_waveformSums.data(),
                                 data.grid.data(),
                                 imageWidth,
                                 codes.height,
                                 w,
                                 h,
                                 s,
                                 stride,
                                 stripRows};
    RunTasks(blocks, blocks, [&](std::uint32_t block) {
        count.Run(std::uint64_t(s) * block / blocks, std::uint64_t(s) * (block + 1) / blocks, firstColumns[block],
                  firstColumns[block + 1]);
    });
    // Logarithmic intensities; below 64 a cell rounds to nothing.
    const std::uint32_t largest = *std::max_element(data.grid.begin(), data.grid.end());
    const double b = std::log10(double(largest / 64) * 10.0 + 1.0);
    CKvIntensityMemo intensity(
        [b](std::uint32_t sixtyFourths) { return LogIntensity(std::log10(double(sixtyFourths) * 10.0 + 1.0), b); });
    for (std::uint32_t& cell : data.grid) {
        if (cell == 0) continue;
        cell = b > 0.0 ? intensity(cell / 64) : 0u;
    }
    lock.Unlock();
    Notify(EAnalysisScope::Waveform);
}

// Vectorscope -----------------------------------------------------------------------------------------------------

bool CKvImageAnalysis::BeginVectorscope(const Codes& codes, const SKvAnalysisOptions& options) {
    const std::uint32_t n = GetVectorscopeSize();
    if (n == 0) return false;
    const std::size_t cells = std::size_t(n) * n;
    try {
        m_vectorscopeCounts.resize(2 * cells);  // each lane clears its own
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::uint32_t u = SubsamplingFactor(options.subsampling, codes.width, codes.height);
    const double rotation = options.redPointsUp ? std::acos(0.0) : 0.0;

    // Code to value, and hue (in 1/65536 turns) to the unit circle, once per pass.
    const float* values = KvHalfValueTable();
    if (!codes.IsFloat()) {
        const float full = codes.kind == Codes::EKind::Bits8 ? 255.0f : 65535.0f;
        m_codeValues.resize(codes.CodeCount());
        for (std::size_t k = 0; k < m_codeValues.size(); ++k) m_codeValues[k] = static_cast<float>(k) / full;
        values = m_codeValues.data();
    }
    constexpr std::uint32_t kTurnSteps = 65536;
    if (m_tableRotation != rotation) {
        m_cosines.resize(kTurnSteps);
        m_sines.resize(kTurnSteps);
        const double turn = 4.0 * std::acos(0.0);
        for (std::uint32_t i = 0; i < kTurnSteps; ++i) {
            const double angle = turn * i / kTurnSteps + rotation;
            m_cosines[i] = static_cast<float>(std::cos(angle));
            m_sines[i] = static_cast<float>(std::sin(angle));
        }
        m_tableRotation = rotation;
    }
    const float centre = static_cast<float>(n) / 2.0f, radius = centre - 1.0f;
    m_vectorscopePass = {n, u, values};
    m_wheel = {centre, radius, static_cast<float>(n - 1), static_cast<float>(u * u), m_cosines.data(), m_sines.data()};
    return true;
}

void CKvImageAnalysis::AddVectorscopeRows(const Codes& codes, std::uint32_t first, std::uint32_t end,
                                          Lane& lane) const {
    const std::uint32_t n = m_vectorscopePass.size, u = m_vectorscopePass.subsampling;
    const std::size_t cells = std::size_t(n) * n;
    std::uint32_t* even = lane.vectorscopeCounts;
    std::uint32_t* odd = even + cells;
    const std::uint32_t across = codes.width / u, down = codes.height / u;
    // One block row at a time, in three plain loops: sum the blocks, place them on the wheel, count them. The
    // rows come in bands whose first row starts a block row.
    float* sumR = lane.blockSums.data();
    float* sumG = sumR + across;
    float* sumB = sumG + across;
    std::uint32_t* placed = lane.cells.data();
    const float* value = m_vectorscopePass.values;
    for (std::uint32_t by = first / u; by < std::min(down, end / u); ++by) {
        if (u == 1 && codes.IsFloat()) {
            // One pixel a block: its sum is 0 + its value, as below; the values hold no -0 to turn into 0.
            KvHalfValues(codes.samples.data() + std::size_t(by) * codes.width * 3, across, sumR, sumG, sumB);
        } else if (u == 1) {
            const std::uint16_t* sample = codes.samples.data() + std::size_t(by) * codes.width * 3;
            for (std::uint32_t bx = 0; bx < across; ++bx, sample += 3) {
                sumR[bx] = value[sample[0]];
                sumG[bx] = value[sample[1]];
                sumB[bx] = value[sample[2]];
            }
        } else {
            std::fill_n(sumR, 3 * std::size_t(across), 0.0f);
        }
        for (std::uint32_t dy = 0; dy < u && u > 1; ++dy) {
            const std::uint16_t* line = codes.samples.data() + std::size_t(by * u + dy) * codes.width * 3;
            for (std::uint32_t bx = 0; bx < across; ++bx) {
                const std::uint16_t* sample = line + std::size_t(bx) * u * 3;
                for (std::uint32_t dx = 0; dx < u; ++dx, sample += 3) {
                    sumR[bx] += value[sample[0]];
                    sumG[bx] += value[sample[1]];
                    sumB[bx] += value[sample[2]];
                }
            }
        }
        KvPlaceOnWheel(m_wheel, sumR, across, placed);
        // Neighbouring blocks often share a cell: counting them alternately into two grids keeps one count from
        // waiting for the one before it.
        std::uint32_t bx = 0;
        for (; bx + 1 < across; bx += 2) {
            ++even[placed[bx]];
            ++odd[placed[bx + 1]];
        }
        if (bx < across) ++even[placed[bx]];
    }
}

void CKvImageAnalysis::FinishVectorscope() {
    CKvMutexLock lock(&GetMutex(EAnalysisScope::Vectorscope));
    SKvVectorscopeData& data = m_vectorscope;
    const std::uint32_t n = m_vectorscopePass.size, u = m_vectorscopePass.subsampling;
    // A new size while the pass counted: its grid is dropped, and the next pass fills it.
    if (data.size != n) return;
    const std::size_t cells = std::size_t(n) * n;
    try {
        if (data.grid.size() != cells) data.grid.assign(cells, 0u);
    } catch (const std::bad_alloc&) {
        data.grid = {};
        return;
    }
    const std::uint32_t* even = m_vectorscopeCounts.data();
    std::transform(even, even + cells, even + cells, data.grid.begin(), std::plus<>());

    const std::uint32_t largest = *std::max_element(data.grid.begin(), data.grid.end());
    if (largest > 0) {
        const double weight = 40.0 * u * u;
        const double b = std::log10(weight * largest);
        CKvIntensityMemo intensity(
            [weight, b](std::uint32_t count) { return LogIntensity(std::log10(weight * count), b); });
        for (std::uint32_t& cell : data.grid) {
            if (cell != 0) cell = intensity(cell);
        }
    }
    // Glow, in place in raster order: a cell takes a quarter of its edge neighbours and an eighth of its corners.
    for (std::uint32_t y = 1; y + 1 < n; ++y) {
        for (std::uint32_t x = 1; x + 1 < n; ++x) {
            std::uint32_t* cell = &data.grid[std::size_t(y) * n + x];
            const std::uint32_t edges = std::max({cell[-1], cell[1], cell[-std::ptrdiff_t(n)], cell[n]}) / 4;
            const std::uint32_t corners =
                std::max({cell[-std::ptrdiff_t(n) - 1], cell[-std::ptrdiff_t(n) + 1], cell[n - 1], cell[n + 1]}) / 8;
            *cell = std::max({*cell, edges, corners});
        }
    }
    lock.Unlock();
    Notify(EAnalysisScope::Vectorscope);
}
