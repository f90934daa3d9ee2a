#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Clock.h"
#include "core/Logger.h"
#include "core/settings/Settings.h"
#include "core/undo/UndoManager.h"
#include "media/cache/PlaceholderFrameCache.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"

/// A clock that moves only when the test moves it.
class FakeClock final : public CKvClock {
public:
    [[nodiscard]] std::uint64_t Now() override { return now; }
    std::uint64_t now = 1'000'000'000;
};

/// A display without a screen: a refresh of `period` ns, no measured phase, no SDI unless asked.
class FakeDisplay final : public IKvPlaybackDisplay {
public:
    [[nodiscard]] std::uint32_t GetStereoMode() const override { return stereoMode; }
    bool SetStereoMode(std::uint32_t mode) override {
        if (mode == 2 && !quadBuffer) return false;
        stereoMode = mode;
        return true;
    }
    [[nodiscard]] bool HasQuadBufferStereo() const override { return quadBuffer; }
    void SetStereoForced(bool forced) override { stereoForced = forced; }
    void SetLayout(const CKvScreenLayout* shown) override { layout = shown; }
    void SetChannelMatching(bool) override {}
    void SetDynamicZoom(std::int32_t) override {}
    void ResetZoom() override { ++zoomResets; }
    [[nodiscard]] CKvRect GetDisplayArea() const override { return area; }
    [[nodiscard]] std::uint64_t GetRefreshPeriod() const override { return period; }
    [[nodiscard]] double GetRefreshRate() const override { return 1e9 / static_cast<double>(period); }
    /// A whole number of ten-thousandths of periods, as the refresh timing computes it.
    [[nodiscard]] std::uint64_t FrameDurationForRate(double rate) const override {
        const auto k = static_cast<std::uint64_t>(std::floor(GetRefreshRate() / rate * 10000 + 0.5));
        return k * period / 10000;
    }
    [[nodiscard]] std::uint64_t AlignToRefresh(std::uint64_t elapsed, std::uint64_t) override { return elapsed; }
    void WaitForRefresh() override { ++refreshWaits; }
    void SetFallbackRate(double rate) override { fallbackRate = rate; }
    [[nodiscard]] float GetFadeLevel() const override { return fade; }
    void SetFadeLevel(float level) override { fade = level; }
    void SetNotPlaying(bool on) override { notPlaying = on; }
    void SetReadout(bool on) override { readout = on; }
    void ResetViews() override { ++viewResets; }
    [[nodiscard]] bool IsSdiRunning() const override { return sdiRunning; }
    [[nodiscard]] double GetSdiRate() const override { return sdiRate; }
    [[nodiscard]] std::uint32_t GetSdiQueuedFrames() const override { return sdiQueued; }
    [[nodiscard]] std::uint32_t GetSdiMaxQueuedFrames() const override { return sdiMaxQueued; }

    std::uint64_t period = 10'000'000;  // 100 Hz
    std::uint32_t stereoMode = 0;
    bool quadBuffer = false;
    bool stereoForced = false;
    const CKvScreenLayout* layout = nullptr;
    int zoomResets = 0;
    int refreshWaits = 0;
    int viewResets = 0;
    CKvRect area{0, 0, 1920, 1080};
    double fallbackRate = 0;
    float fade = 0;
    bool notPlaying = true;
    bool readout = false;
    bool sdiRunning = false;
    double sdiRate = 24;
    std::uint32_t sdiQueued = 0;
    std::uint32_t sdiMaxQueued = 3;
};

/// What the engine told the sound output; `Record` lists the calls in order.
class FakeSound final : public IKvPlaybackSound {
public:
    struct State {
        CKvTimeline* timeline = nullptr;
        bool generator = false;
        bool running = false;
        double position = 0;
        double speed = 0;
        double deviation = 0;
        std::uint64_t stopDelay = 0;
        int stops = 0;
    };
    explicit FakeSound(State& state) : m_state(state) {}
    [[nodiscard]] bool HasSource() const override { return m_state.timeline || m_state.generator; }
    void AttachTimeline(CKvTimeline* timeline) override {
        m_state.timeline = timeline;
        m_state.generator = false;
    }
    void AttachLtcGenerator() override {
        m_state.generator = true;
        m_state.timeline = nullptr;
    }
    void Start() override { m_state.running = true; }
    void StopAfter(std::uint64_t delay) override {
        m_state.stopDelay = delay;
        ++m_state.stops;
        if (delay == 0) m_state.running = false;
    }
    void SetPosition(double seconds) override { m_state.position = seconds; }
    void SetSpeed(double speed) override { m_state.speed = speed; }
    void SetMinSyncDeviation(double seconds) override { m_state.deviation = seconds; }

private:
    State& m_state;
};

/// Keeps the lines written to it.
class CapturingLogger final : public CKvLogger {
public:
    void WriteText(const char* text) override { text_ += text; }
    [[nodiscard]] bool Contains(const char* part) const { return text_.find(part) != std::string::npos; }
    [[nodiscard]] const std::string& Text() const { return text_; }

private:
    std::string text_;
};

/// An engine on a test clock, display, sound and settings, with the player's playheads installed.
struct PlaybackRig {
    explicit PlaybackRig(CKvString settingsText = CKvString(), std::uint64_t physicalMemoryMB = 4096,
                         std::unique_ptr<IKvFrameCache> cache = std::make_unique<CKvPlaceholderFrameCache>(),
                         const std::function<void(SKvPlaybackServices&)>& customise = {})
        : settingsText(std::move(settingsText)) {
        static CKvPlayheadFactory factory;
        KvSetPlayheadFactory(&factory);
        undo.Enable(CKvString("Start"));
        (void)settings.Load();
        SKvPlaybackServices services;
        services.display = &display;
        services.settings = &settings;
        services.sound = std::make_unique<FakeSound>(sound);
        services.clock = &clock;
        services.frameCache = std::move(cache);
        services.undo = &undo;
        services.physicalMemoryMB = physicalMemoryMB;
        services.logger = &log;
        // What other threads hand to the main thread waits for RunPostedTasks, as the program's run loop would
        // have it wait, rather than running on the thread that posted it.
        services.postToMainThread = [this](std::function<void()> task) {
            const std::lock_guard lock(postedMutex);
            posted.push_back(std::move(task));
        };
        if (customise) customise(services);
        engine = std::make_unique<CKvPlaybackEngine>(std::move(services));
    }
    ~PlaybackRig() {
        DropPostedTasks();
        engine.reset();
        DropPostedTasks();
        undo.Disable();
    }

    /// Runs on this thread the tasks that other threads posted to the main thread so far.
    void RunPostedTasks() {
        std::vector<std::function<void()>> tasks;
        {
            const std::lock_guard lock(postedMutex);
            tasks.swap(posted);
        }
        for (auto& task : tasks) task();
    }

    /// Adds a timeline of one shot over [start, end) and sets the in and out points (INT_MAX: none).
    void AddSpan(std::int32_t start, std::int32_t end, std::int32_t in = CKvComposition::kNone,
                 std::int32_t out = CKvComposition::kNone, int playheads = 1) {
        CKvPlaybackEditLock edit(*engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        track->InsertClip(start, TestShot(0, end - start));
        timeline->AddTrack(std::move(track));
        for (int i = 1; i < playheads; ++i) timeline->AddPlayhead(KvGetPlayheadFactory().Create());
        engine->GetComposition()->AddTimeline(std::move(timeline));
        engine->GetComposition()->SetInOutPoints(in, out);
    }

    /// Moves the clock by `frames` frame intervals of the engine's rate and advances once.
    bool Tick(double frames = 1) {
        clock.now += static_cast<std::uint64_t>(
            std::llround(frames * static_cast<double>(display.FrameDurationForRate(engine->GetPlaybackRate()))));
        engine->ClearDirty();  // so that a tick without a move answers false
        return engine->Advance();
    }

    void DropPostedTasks() {
        std::vector<std::function<void()>> tasks;
        const std::lock_guard lock(postedMutex);
        tasks.swap(posted);
    }

    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    CKvString settingsText;
    CKvSettings settings{&settingsText, CKvString("values"), false};
    FakeClock clock;
    FakeDisplay display;
    FakeSound::State sound;
    CKvUndoManager undo;
    CapturingLogger log;
    std::unique_ptr<CKvPlaybackEngine> engine;
};
