#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/Thread.h"
#include "playback/display/ScopeKernels.h"

class CKvDisplayBlitter;
class CKvImageAnalysis;
class CKvImageBuffer;
class CKvPlaybackEngine;
class IKvCompositingEngine;

/// What a scope window hears when a pass has new data of its kind. Called on the analysis thread, after the
/// section's mutex is released: the listener only takes note and lets the main thread redraw.
class IKvAnalysisListener {
public:
    virtual ~IKvAnalysisListener() = default;
    virtual void OnAnalysisDone(CKvImageAnalysis& analysis) = 0;
};

/// The three computations of the scopes; each has its mutex, its listener and its active flag.
enum class EAnalysisScope : std::uint32_t { Histogram = 0, Vectorscope = 1, Waveform = 2 };

/// What a pass reads of the preferences: the wheel's orientation and the vectorscope's subsampling.
struct SKvAnalysisOptions {
    bool redPointsUp = true;       ///< `Application.ColorWheel.RedPointsUp`: hue 0 straight up
    std::int32_t subsampling = 1;  ///< `Vectorscope.Subsampling`: rounded up to 1, 2 or 4
};

/// The histogram of the last pass, as the histogram window copies it under `GetMutex(Histogram)`.
struct SKvHistogramData {
    static constexpr std::uint32_t kMaxBins = 65536;
    std::vector<std::uint32_t> bins = std::vector<std::uint32_t>(3 * kMaxBins);  ///< R, then G, then B counters
    std::uint32_t binCount = 0;  ///< 256 for 8-bit pictures, else 65536; 0 before the first pass
    std::uint32_t pixelCount = 0;
    std::array<float, 3> minimum{0.0f, 0.0f, 0.0f};  ///< lowest finite value per channel (0..1 for integers)
    std::array<float, 3> maximum{1.0f, 1.0f, 1.0f};
    bool floatData = false;  ///< bins are indexed by half-float codes
};

/// The waveform of the last pass: w x h intensities 0..255, row 0 the lowest value, three bands of w / 3
/// columns (R, G, B).
struct SKvWaveformData {
    std::uint32_t width = 0, height = 0;
    std::uint32_t bandWidth = 0;  ///< w / 3
    std::uint32_t zeroRow = 0, oneRow = 0;
    std::vector<std::uint32_t> grid;  ///< empty until a pass fills it for this size
};

/// The vectorscope of the last pass: n x n intensities 0..255, row 0 at the top.
struct SKvVectorscopeData {
    std::uint32_t size = 0;
    std::vector<std::uint32_t> grid;  ///< empty until a pass fills it for this size
};

/// The image-analysis worker of one eye ("ImageAnalysis"). The compositing engine fills its readout image when it
/// meets "*readout" and starts it for one pass: the histogram, the waveform (an RGB parade) and the vectorscope of
/// the picture, each only while a scope of its kind is active. Two instances exist: the first serves readout slot
/// 0 (the picture, the left eye), the second slot 1 (the right eye). While two views are analysed together the
/// instances are partners: their histograms are announced once per pair and their waveforms share one range.
///
/// Threads: the display raises the frame serials; the main thread sets flags, sizes, listeners and partners and
/// reads the data under the section's mutex; the pass runs on the worker. Every field shared between them is
/// atomic or guarded. No wait of the pass is unbounded: a partner whose pass never comes (its render failed) is
/// waited for `kPartnerWaitMs` at most (unless `SetPartnerWait` says otherwise), and a stop request ends the wait
/// at once.
///
/// A pass spreads its picture over the kept workers of the CPU effects: bands of rows for the codes, the histogram
/// and the vectorscope, each worker counting into counters of its own that are added up at the end, and blocks of
/// columns for the waveform. Counts add exactly, so any number of threads gives the same data.
class CKvImageAnalysis : public CKvThread {
public:
    static constexpr std::uint32_t kPartnerWaitMs = 250;
    /// Threads a pass uses unless told otherwise: every processor, at most 8 (as many as a CPU effect takes).
    [[nodiscard]] static std::uint32_t DefaultThreadCount();

    /// The worker of the first eye (and of mono pictures), built on first use.
    [[nodiscard]] static CKvImageAnalysis& FirstInstance();
    /// The worker of the second eye.
    [[nodiscard]] static CKvImageAnalysis& SecondInstance();

    explicit CKvImageAnalysis(std::uint8_t clientIndex);
    ~CKvImageAnalysis() override;

    // The display's side.
    /// The requested serial: raised by the display for every new picture of this eye.
    [[nodiscard]] std::uint32_t GetFrameSerial() const { return m_requestedSerial.load(std::memory_order_acquire); }
    void SetFrameSerial(std::uint32_t serial) { m_requestedSerial.store(serial, std::memory_order_release); }
    /// The picture of the current serial will not come (its render failed): a partner waiting for this eye's
    /// range goes on at once. Nothing while a pass runs.
    void AbandonPicture();
    /// The serial of the running or last pass: two eyes hold the same frame when their generations agree.
    [[nodiscard]] std::uint32_t GetGeneration() const { return m_currentSerial.load(std::memory_order_acquire); }

    // The scopes' side; main thread.
    /// Registers this instance as the readout client of its slot with the display's compositing engine, and lets
    /// the engine know whether readouts are wanted. Null detaches.
    void AttachEngine(CKvPlaybackEngine* engine, CKvDisplayBlitter* display);
    void SetActive(EAnalysisScope scope, bool active);
    [[nodiscard]] bool IsActive(EAnalysisScope scope) const;
    void SetPartner(CKvImageAnalysis* partner) { m_partner.store(partner, std::memory_order_release); }
    /// How long this eye's passes wait for the partner's range, in milliseconds: `kPartnerWaitMs` unless set.
    void SetPartnerWait(std::uint32_t ms) { m_partnerWaitMs.store(ms, std::memory_order_release); }
    [[nodiscard]] CKvImageAnalysis* GetPartner() const { return m_partner.load(std::memory_order_acquire); }
    /// Sets or clears the listener of a kind. Returns only when no pass is inside the old listener's call, so a
    /// window may go right after clearing its slot.
    void SetListener(EAnalysisScope scope, IKvAnalysisListener* listener);
    void ResetHistogram();
    void SetVectorscopeSize(std::uint32_t size);
    void SetWaveformSize(std::uint32_t width, std::uint32_t height);
    [[nodiscard]] std::uint32_t GetVectorscopeSize() const;
    /// The wheel's orientation for the next passes (the vectorscope window passes the preference on).
    void SetRedPointsUp(bool up) { m_redPointsUp.store(up, std::memory_order_release); }
    /// The threads of the next passes, the calling one included; at least 1.
    void SetThreadCount(std::uint32_t threads) { m_threads.store(threads < 1 ? 1 : threads); }
    /// While the picture plays the passes run on one thread: more, in bursts every frame, take the processors
    /// from the driver's drawing threads and frames are dropped. Paused, they run on `SetThreadCount`'s. Any
    /// thread; the display sets it with each picture it has analysed.
    void SetPlaying(bool playing) { m_playing.store(playing, std::memory_order_release); }

    /// The data of a kind; read them only while holding `GetMutex` of that kind.
    [[nodiscard]] CKvMutex& GetMutex(EAnalysisScope scope) { return m_sections[Index(scope)].mutex; }
    [[nodiscard]] const SKvHistogramData& GetHistogram() const { return m_histogram; }
    [[nodiscard]] const SKvWaveformData& GetWaveform() const { return m_waveform; }
    [[nodiscard]] const SKvVectorscopeData& GetVectorscope() const { return m_vectorscope; }

    /// One pass over `image` on the calling thread, as `Run` makes over the readout image: for tests and the
    /// benchmark. The serial handshake is the same.
    void Analyse(const CKvImageBuffer& image, const SKvAnalysisOptions& options);

    /// `Vectorscope.Subsampling` as a factor of 1, 2 or 4, limited by a picture smaller than it.
    [[nodiscard]] static std::uint32_t SubsamplingFactor(std::int32_t setting, std::uint32_t width,
                                                         std::uint32_t height);

protected:
    void Run() override;

private:
    struct Section {
        CKvMutex mutex;  // guards the section's data
        std::atomic<bool> active{false};
        std::mutex listenerMutex;                 // held around the listener's call and while the slot changes
        IKvAnalysisListener* listener = nullptr;  // by listenerMutex
    };
    struct Codes;  // one picture's samples as codes, row by row
    struct Lane;   // one thread's share of a pass
    struct WaveformPass;

    [[nodiscard]] static std::size_t Index(EAnalysisScope scope) { return static_cast<std::size_t>(scope); }
    void BeginPass();
    /// Gives up to `threads` lanes their counters and scratch for this pass (`blocksAcross` vectorscope blocks
    /// to a row, 0 without the vectorscope; `bandCodes` codes of a band, 0 when the picture's are kept whole),
    /// fewer when memory is short; false when not even one can be had.
    [[nodiscard]] bool PrepareLanes(std::uint32_t threads, bool histogram, std::size_t blocksAcross,
                                    std::size_t bandCodes);
    /// `task(i)` for every i below `count`, spread over `threads`.
    static void RunTasks(std::uint32_t count, std::uint32_t threads, const std::function<void(std::uint32_t)>& task);
    /// Adds the counters of every other lane of the pass into the first lane's (`count` of them).
    void AddLaneCounters(std::uint32_t* Lane::*counters, std::size_t count);
    /// Counts `pixels` pixels of codes (R, G, B each) into `bins`.
    static void CountHistogramRows(const Codes& codes, const std::uint16_t* samples, std::size_t pixels,
                                   std::uint32_t* bins);
    /// The lowest and highest value of each channel that `bins` count, as the histogram reports them.
    static void FindExtremes(const Codes& codes, const std::uint32_t* bins, std::array<float, 3>& minimum,
                             std::array<float, 3>& maximum);
    void FinishHistogram(const Codes& codes, const std::array<float, 3>& minimum, const std::array<float, 3>& maximum);
    void PublishHistogram();
    /// The waveform's size, scale, table and columns for the value range [`low`, `high`], and cleared counts;
    /// false when there is no grid to fill. `blocks` blocks of plot columns, one to a thread.
    [[nodiscard]] bool PrepareWaveform(const Codes& codes, float low, float high, std::uint32_t blocks);
    /// Counts the rows of one band into the waveform's sums (`samples` the band's codes), adding the sums into
    /// the counts whenever more rows could overflow them.
    void CountWaveformBand(const std::uint16_t* samples, std::uint32_t rows);
    /// The waveform's value range (shared with the partner), then its counts: those of the bands when they were
    /// counted for this range, else counted afresh from the picture's codes (`whole`) or its rows.
    void ComputeWaveform(const CKvImageBuffer& image, const Codes& codes, bool counted, bool whole,
                         const std::array<float, 3>& minimum, const std::array<float, 3>& maximum);
    /// False when there is no grid to fill.
    [[nodiscard]] bool BeginVectorscope(const Codes& codes, const SKvAnalysisOptions& options);
    /// Counts rows [`first`, `end`) into the lane's grids; `samples` holds the codes of row `first` on.
    void AddVectorscopeRows(const Codes& codes, const std::uint16_t* samples, std::uint32_t first, std::uint32_t end,
                            Lane& lane) const;
    void FinishVectorscope();
    void Notify(EAnalysisScope scope);
    void UpdateReadoutRequest();
    /// Waits, bounded and stoppable, until the partner has published its waveform range for `serial`.
    [[nodiscard]] bool AwaitPartnerRange(const CKvImageAnalysis& partner, std::uint32_t serial) const;

    const std::uint8_t m_clientIndex;
    CKvPlaybackEngine* m_engine = nullptr;   // main thread
    CKvDisplayBlitter* m_display = nullptr;  // main thread; the pass reads its engine's readout image
    std::atomic<CKvImageAnalysis*> m_partner{nullptr};

    // The serials; compound changes under the process-wide serial mutex.
    std::atomic<std::uint32_t> m_currentSerial{1};
    std::atomic<std::uint32_t> m_requestedSerial{1};
    std::atomic<std::uint32_t> m_histogramSerial{0};
    std::atomic<std::uint32_t> m_waveformRangeSerial{0};

    mutable std::array<Section, 3> m_sections;
    SKvHistogramData m_histogram;                           // by the histogram section's mutex
    SKvWaveformData m_waveform;                             // by the waveform section's mutex
    std::atomic<float> m_rangeMin{0.0f}, m_rangeMax{1.0f};  // read by the partner once its serial shows it
    // Pass only: the waveform's size, scale and counting, and the counts that become the published grid.
    std::unique_ptr<WaveformPass> m_waveformPass;
    std::vector<std::uint32_t> m_waveformCounts;
    // The value range of the last waveform of a float picture: the next pass counts its bands for it, and
    // counts again only when its own range turns out otherwise.
    float m_lastLow = 0.0f, m_lastHigh = 1.0f;
    std::vector<std::int32_t> m_columns;
    std::vector<std::uint32_t> m_blockStarts;  // pass only: the first image column of each thread's plot columns
    // Pass only: per cell, column by column, the samples that start in it (high half) and their sum of f (low).
    std::vector<std::uint64_t> m_waveformSums;
    // Each code's position in 1/256 rows from the bottom: it adds 255 - (p & 255) to row p >> 8 and p & 255 to the
    // row above.
    std::vector<std::uint32_t> m_table = std::vector<std::uint32_t>(65536);
    std::uint32_t m_tableEntries = 0;  // 0 = not built
    std::uint32_t m_tableHeight = 0;   // the grid's rows, which bound the positions
    float m_tableScale = 0.0f, m_tableOffset = 0.0f;
    SKvVectorscopeData m_vectorscope;  // by the vectorscope section's mutex
    // Pass only, kept from pass to pass so that a frame allocates nothing: the picture's codes, the value of each
    // integer code, and the lanes of the threads (the first counts into the two fields below).
    std::unique_ptr<Codes> m_codes;
    std::vector<float> m_codeValues;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::uint32_t m_laneCount = 1;                   // pass only: the lanes of this pass
    std::vector<std::uint32_t> m_vectorscopeCounts;  // pass only: the even and odd blocks' grids of counts
    struct VectorscopePass {
        std::uint32_t size = 0, subsampling = 1;
        const float* values = nullptr;  // each code's value
    } m_vectorscopePass;                // pass only
    SKvWheel m_wheel;                   // pass only
    std::vector<float> m_turn;          // 65536 steps of a turn at m_tableRotation: cosine, sine
    double m_tableRotation = -1.0;
    // Pass only: the histogram's counters, published by a swap with the histogram's own.
    std::vector<std::uint32_t> m_binCounts = std::vector<std::uint32_t>(3 * SKvHistogramData::kMaxBins);
    // The engine whose readout image the pass reads; it waits for the pass before it refills the image.
    std::atomic<IKvCompositingEngine*> m_compositing{nullptr};
    std::atomic<bool> m_redPointsUp{true};
    std::atomic<std::uint32_t> m_threads{DefaultThreadCount()};
    std::atomic<bool> m_playing{false};
    std::atomic<std::uint32_t> m_partnerWaitMs{kPartnerWaitMs};
};
