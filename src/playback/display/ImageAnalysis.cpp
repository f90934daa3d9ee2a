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
#include "playback/display/ImageAnalysisPass.h"
#include "playback/display/ScopeKernels.h"

using namespace kvanalysis;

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
    : CKvThread("ImageAnalysis"),
      m_clientIndex(clientIndex),
      m_waveformPass(std::make_unique<WaveformPass>()),
      m_codes(std::make_unique<Codes>()) {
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
    // Each lane takes the next band of rows that no other has taken, and counts it while its codes are still in
    // the cache. The waveform needs the picture's range for its scale: on one thread it counts the bands for
    // the range of the last picture and counts again only when this one's differs; on several its blocks of
    // columns cross every band, so the picture's codes are kept whole and counted after the bands.
    const bool waveform = IsActive(EAnalysisScope::Waveform);
    const std::uint32_t bands = (image.GetHeight() + kBandRows - 1) / kBandRows;
    const std::uint32_t wanted = m_playing.load(std::memory_order_acquire) ? 1u : m_threads.load();
    const std::uint32_t threads = std::max(1u, std::min(wanted, bands));
    bool whole = waveform && threads > 1;
    bool read = codes.Prepare(image, whole);
    if (!read && whole) {
        whole = false;  // short of memory: one thread
        read = codes.Prepare(image, false);
    }
    const bool histogram = read && IsActive(EAnalysisScope::Histogram);
    const bool countBins = histogram || (read && waveform && codes.IsFloat());  // the bins give the range
    const bool vectorscope = read && IsActive(EAnalysisScope::Vectorscope) && BeginVectorscope(codes, options);
    const std::size_t across = vectorscope ? codes.width / m_vectorscopePass.subsampling : 0;
    const std::size_t bandCodes = whole ? 0 : std::size_t(kBandRows) * codes.width * 3;
    if (read && !PrepareLanes(waveform && !whole ? 1 : threads, countBins, across, bandCodes)) read = false;
    const float guessLow = codes.IsFloat() ? m_lastLow : 0.0f, guessHigh = codes.IsFloat() ? m_lastHigh : 1.0f;
    const bool fused = read && waveform && !whole && PrepareWaveform(codes, guessLow, guessHigh, 1);
    const std::size_t binCounters = 3 * std::size_t(codes.CodeCount());
    const std::size_t cells = std::size_t(m_vectorscopePass.size) * m_vectorscopePass.size;
    const std::size_t cellCounters = OddGridStart(cells) + cells;
    std::atomic<std::uint32_t> nextBand{0};
    RunTasks(read ? m_laneCount : 0, m_laneCount, [&](std::uint32_t index) {
        Lane& lane = *m_lanes[index];
        if (countBins) std::fill_n(lane.bins, binCounters, 0u);
        if (vectorscope) std::fill_n(lane.vectorscopeCounts, cellCounters, 0u);
        for (std::uint32_t band; (band = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;) {
            const std::uint32_t first = band * kBandRows, end = std::min(codes.height, first + kBandRows);
            std::uint16_t* samples =
                whole ? codes.samples.data() + std::size_t(first) * codes.width * 3 : lane.band.data();
            codes.ReadRows(image, first, end, lane.scratch, samples);
            if (countBins) CountHistogramRows(codes, samples, std::size_t(end - first) * codes.width, lane.bins);
            if (vectorscope) AddVectorscopeRows(codes, samples, first, end, lane);
            if (fused) CountWaveformBand(samples, end - first);  // one lane: the bands come in order
        }
    });
    std::array<float, 3> minimum{}, maximum{};
    if (read && countBins) {
        AddLaneCounters(&Lane::bins, binCounters);
        FindExtremes(codes, m_binCounts.data(), minimum, maximum);
    }
    if (read && histogram) {
        FinishHistogram(codes, minimum, maximum);
        PublishHistogram();
    }
    if (read && waveform) ComputeWaveform(image, codes, fused, whole, minimum, maximum);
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

bool CKvImageAnalysis::PrepareLanes(std::uint32_t threads, bool histogram, std::size_t blocksAcross,
                                    std::size_t bandCodes) {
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
            if (lane.band.size() < bandCodes) lane.band.resize(bandCodes);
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

void CKvImageAnalysis::CountHistogramRows(const Codes& codes, const std::uint16_t* sample, std::size_t pixels,
                                          std::uint32_t* counters) {
    const std::uint32_t bins = codes.CodeCount();
    std::uint32_t* red = counters;
    std::uint32_t* green = red + bins;
    std::uint32_t* blue = green + bins;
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

void CKvImageAnalysis::FindExtremes(const Codes& codes, const std::uint32_t* counters, std::array<float, 3>& minimum,
                                    std::array<float, 3>& maximum) {
    const std::uint32_t bins = codes.CodeCount();
    minimum = {1e15f, 1e15f, 1e15f};
    maximum = {-1e15f, -1e15f, -1e15f};
    const std::vector<float>& halves = FiniteHalfValues();
    for (std::uint32_t k = 0; k < bins; ++k) {
        if (codes.IsFloat() && IsNonFiniteHalf(k)) continue;
        const float value = codes.IsFloat() ? halves[k] : static_cast<float>(k) / static_cast<float>(bins - 1);
        for (std::size_t c = 0; c < 3; ++c) {
            if (counters[c * bins + k] == 0) continue;
            minimum[c] = std::min(minimum[c], value);
            maximum[c] = std::max(maximum[c], value);
        }
    }
}

void CKvImageAnalysis::FinishHistogram(const Codes& codes, const std::array<float, 3>& minimum,
                                       const std::array<float, 3>& maximum) {
    CKvMutexLock lock(&GetMutex(EAnalysisScope::Histogram));
    SKvHistogramData& data = m_histogram;
    data.binCount = codes.CodeCount();
    data.pixelCount = codes.width * codes.height;
    data.floatData = codes.IsFloat();
    // Both hold 3 x 65536 counters; the pass's own become the published ones, and the old ones are cleared
    // before the next pass counts into them.
    data.bins.swap(m_binCounts);
    data.minimum = minimum;
    data.maximum = maximum;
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

// Vectorscope -----------------------------------------------------------------------------------------------------

bool CKvImageAnalysis::BeginVectorscope(const Codes& codes, const SKvAnalysisOptions& options) {
    const std::uint32_t n = GetVectorscopeSize();
    if (n == 0) return false;
    const std::size_t cells = std::size_t(n) * n;
    try {
        m_vectorscopeCounts.resize(OddGridStart(cells) + cells);  // each lane clears its own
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
        m_turn.resize(2 * kTurnSteps);
        const double turn = 4.0 * std::acos(0.0);
        for (std::uint32_t i = 0; i < kTurnSteps; ++i) {
            const double angle = turn * i / kTurnSteps + rotation;
            m_turn[2 * i] = static_cast<float>(std::cos(angle));
            m_turn[2 * i + 1] = static_cast<float>(std::sin(angle));
        }
        m_tableRotation = rotation;
    }
    const float centre = static_cast<float>(n) / 2.0f, radius = centre - 1.0f;
    m_vectorscopePass = {n, u, values};
    m_wheel = {centre, radius, static_cast<float>(n - 1), static_cast<float>(u * u), m_turn.data()};
    return true;
}

void CKvImageAnalysis::AddVectorscopeRows(const Codes& codes, const std::uint16_t* samples, std::uint32_t first,
                                          std::uint32_t end, Lane& lane) const {
    const std::uint32_t n = m_vectorscopePass.size, u = m_vectorscopePass.subsampling;
    const std::size_t cells = std::size_t(n) * n;
    std::uint32_t* even = lane.vectorscopeCounts;
    std::uint32_t* odd = even + OddGridStart(cells);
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
            KvHalfValues(samples + std::size_t(by - first) * codes.width * 3, across, sumR, sumG, sumB);
        } else if (u == 1) {
            const std::uint16_t* sample = samples + std::size_t(by - first) * codes.width * 3;
            for (std::uint32_t bx = 0; bx < across; ++bx, sample += 3) {
                sumR[bx] = value[sample[0]];
                sumG[bx] = value[sample[1]];
                sumB[bx] = value[sample[2]];
            }
        } else {
            std::fill_n(sumR, 3 * std::size_t(across), 0.0f);
        }
        for (std::uint32_t dy = 0; dy < u && u > 1; ++dy) {
            const std::uint16_t* line = samples + std::size_t(by * u + dy - first) * codes.width * 3;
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
    std::transform(even, even + cells, even + OddGridStart(cells), data.grid.begin(), std::plus<>());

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
