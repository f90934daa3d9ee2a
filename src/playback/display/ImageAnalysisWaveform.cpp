// The waveform (RGB parade) of an analysis pass: its value range shared with the partner, its scale and table, the
// counting of its cells and their logarithmic intensities.
#include <chrono>
#include <cmath>

#include "playback/display/ImageAnalysis.h"
#include "playback/display/ImageAnalysisPass.h"

using namespace kvanalysis;

bool CKvImageAnalysis::AwaitPartnerRange(const CKvImageAnalysis& partner, std::uint32_t serial) const {
    std::unique_lock<std::mutex> lock(SerialMutex());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_partnerWaitMs.load(std::memory_order_acquire));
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

bool CKvImageAnalysis::PrepareWaveform(const Codes& codes, float low, float high, std::uint32_t blocks) {
    WaveformPass& pass = *m_waveformPass;
    {
        CKvMutexLock lock(&GetMutex(EAnalysisScope::Waveform));
        pass.width = m_waveform.width;
        pass.height = m_waveform.height;
        pass.bandWidth = m_waveform.bandWidth;
    }
    const std::uint32_t w = pass.width, h = pass.height, s = pass.bandWidth;
    if (s == 0 || h <= 20 || w == 0) return false;
    const std::uint32_t imageWidth = codes.width;
    // Columns a cache line and an odd word longer than the plot is high: at a stride of a power of two the same
    // row of every column would fall into a handful of cache sets, and at a multiple of 64 bytes the same row of
    // columns 64 apart would lie a multiple of 4 KiB apart, where the processor takes a load for one of the store
    // before it and waits. The bands lie a third of 4 KiB apart from each other for the same reason: a grey's
    // three samples add to the same row of each.
    const std::size_t stride = (std::size_t(h) + 8) | 1;
    constexpr std::size_t kAliasWords = 512;  // 4 KiB
    const std::size_t bandStride =
        std::size_t(s) * stride + (kAliasWords / 3 + kAliasWords - std::size_t(s) * stride % kAliasWords) % kAliasWords;
    try {
        if (m_columns.size() < imageWidth) m_columns.resize(imageWidth);
        m_waveformCounts.assign(std::size_t(w) * h, 0u);
        m_waveformSums.assign(3 * bandStride, 0u);
    } catch (const std::bad_alloc&) {
        return false;
    }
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
    pass.low = low;
    pass.high = high;
    pass.zeroRow = zero;
    pass.oneRow = static_cast<std::uint32_t>(std::floor(scale + double(zero)));

    const std::uint32_t entries = codes.CodeCount();
    const float tableScale = static_cast<float>(scale), tableOffset = static_cast<float>(zero) * 256.0f;
    if (m_tableEntries != entries || m_tableHeight != h || m_tableScale != tableScale || m_tableOffset != tableOffset) {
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
        m_tableHeight = h;
        m_tableScale = tableScale;
        m_tableOffset = tableOffset;
    }

    // Counted in strips of rows short enough that no sum of f overflows its half.
    std::uint32_t widestColumn = 0;
    for (std::uint32_t x = 0, run = 0; x < imageWidth; ++x) {
        run = x > 0 && m_columns[x] == m_columns[x - 1] ? run + 1 : 1;
        widestColumn = std::max(widestColumn, run);
    }
    const std::uint64_t samplesPerCellRow = std::uint64_t(widestColumn) * 255u;
    const std::uint32_t stripRows =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(codes.height, 0xFFFFFFFFu / samplesPerCellRow));
    // The plot's columns in blocks, one to a thread: a block's cells, and the image columns that fall into them,
    // are its own.
    blocks = std::max(1u, std::min(blocks, s));
    std::vector<std::uint32_t>& firstColumns = m_blockStarts;
    firstColumns.assign(blocks + 1, imageWidth);
    for (std::uint32_t block = 0; block < blocks; ++block) {
        const auto plotColumn = static_cast<std::int32_t>(std::uint64_t(s) * block / blocks);
        firstColumns[block] = static_cast<std::uint32_t>(
            std::lower_bound(m_columns.begin(), m_columns.begin() + imageWidth, plotColumn) - m_columns.begin());
    }
    for (std::uint32_t x = 0; x < imageWidth; ++x) m_columns[x] *= static_cast<std::int32_t>(stride);
    pass.count = {codes.samples.data(),
                  m_columns.data(),
                  m_table.data(),
                  m_waveformSums.data(),
                  m_waveformCounts.data(),
                  imageWidth,
                  codes.height,
                  w,
                  h,
                  s,
                  stride,
                  bandStride,
                  stripRows};
    pass.rowsInSums = 0;
    return true;
}

void CKvImageAnalysis::CountWaveformBand(const std::uint16_t* samples, std::uint32_t rows) {
    WaveformPass& pass = *m_waveformPass;
    while (rows > 0) {
        if (pass.rowsInSums == pass.count.stripRows) {
            pass.count.AddIntoGrid(0, pass.bandWidth);
            pass.rowsInSums = 0;
        }
        const std::uint32_t part = std::min(rows, pass.count.stripRows - pass.rowsInSums);
        pass.count.CountRows(samples, part);
        pass.rowsInSums += part;
        samples += std::size_t(part) * pass.count.imageWidth * 3;
        rows -= part;
    }
}

void CKvImageAnalysis::ComputeWaveform(const CKvImageBuffer& image, const Codes& codes, bool counted, bool whole,
                                       const std::array<float, 3>& minimum, const std::array<float, 3>& maximum) {
    // The value range first: [0, 1], widened for float pictures to their finite values, and shared with the
    // partner so that both eyes use one scale.
    float low = 0.0f, high = 1.0f;
    if (codes.IsFloat()) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (minimum[c] <= maximum[c]) {
                low = std::min(low, minimum[c]);
                high = std::max(high, maximum[c]);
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
    if (codes.IsFloat()) {
        m_lastLow = low;
        m_lastHigh = high;
    }

    WaveformPass& pass = *m_waveformPass;
    if (counted && pass.low == low && pass.high == high) {
        pass.count.AddIntoGrid(0, pass.bandWidth);
    } else if (!PrepareWaveform(codes, low, high, whole ? m_laneCount : 1)) {
        CKvMutexLock lock(&GetMutex(EAnalysisScope::Waveform));
        m_waveform.grid = {};
        return;
    } else if (whole) {
        const std::uint32_t blocks = static_cast<std::uint32_t>(m_blockStarts.size() - 1), s = pass.bandWidth;
        RunTasks(blocks, blocks, [&](std::uint32_t block) {
            pass.count.Run(std::uint64_t(s) * block / blocks, std::uint64_t(s) * (block + 1) / blocks,
                           m_blockStarts[block], m_blockStarts[block + 1]);
        });
    } else {
        // The bands' codes are gone: the picture's rows are read again, on the one lane.
        Lane& lane = *m_lanes[0];
        for (std::uint32_t first = 0; first < codes.height; first += kBandRows) {
            const std::uint32_t end = std::min(codes.height, first + kBandRows);
            codes.ReadRows(image, first, end, lane.scratch, lane.band.data());
            CountWaveformBand(lane.band.data(), end - first);
        }
        pass.count.AddIntoGrid(0, pass.bandWidth);
    }

    // Logarithmic intensities; below 64 a cell rounds to nothing.
    std::vector<std::uint32_t>& cells = m_waveformCounts;
    const std::uint32_t largest = *std::max_element(cells.begin(), cells.end());
    const double b = std::log10(double(largest / 64) * 10.0 + 1.0);
    CKvIntensityMemo intensity(
        [b](std::uint32_t sixtyFourths) { return LogIntensity(std::log10(double(sixtyFourths) * 10.0 + 1.0), b); });
    for (std::uint32_t& cell : cells) {
        if (cell == 0) continue;
        cell = b > 0.0 ? intensity(cell / 64) : 0u;
    }
    {
        // A new size while the pass counted: its grid is dropped, and the next pass fills it.
        CKvMutexLock lock(&GetMutex(EAnalysisScope::Waveform));
        SKvWaveformData& data = m_waveform;
        if (data.width != pass.width || data.height != pass.height) return;
        data.grid.swap(cells);
        data.zeroRow = pass.zeroRow;
        data.oneRow = pass.oneRow;
    }
    Notify(EAnalysisScope::Waveform);
}
