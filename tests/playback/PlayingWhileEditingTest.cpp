#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "PlaybackFixtures.h"
#include "media/cache/FrameCache.h"
#include "timeline/mix/AudioBuffer.h"

namespace {

/// A sound output with a feeding thread of its own that mixes the attached timeline block after block, as the
/// real one does. Detaching and stopping at once wait for the block in flight.
class FeedingSound final : public IKvPlaybackSound {
public:
    FeedingSound() : m_thread([this] { Feed(); }) {}
    ~FeedingSound() override {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    [[nodiscard]] bool HasSource() const override {
        std::lock_guard lock(m_mutex);
        return m_timeline != nullptr;
    }
    void AttachTimeline(CKvTimeline* timeline) override {
        std::unique_lock lock(m_mutex);
        m_timeline = timeline;  // the next block mixes the new source
        WaitForBlockInFlight(lock);
        m_wake.notify_all();
    }
    void AttachLtcGenerator() override {}
    void Start() override {
        {
            std::lock_guard lock(m_mutex);
            m_running = true;
        }
        m_wake.notify_all();
    }
    void StopAfter(std::uint64_t delay) override {
        if (delay != 0) return;  // a blip: the block in flight ends it soon enough here
        std::unique_lock lock(m_mutex);
        m_running = false;
        WaitForBlockInFlight(lock);
    }
    void SetPosition(double seconds) override { m_position = seconds; }
    void SetSpeed(double) override {}
    void SetMinSyncDeviation(double) override {}

    /// Waits until the feeder has mixed a block after this call.
    void WaitForBlock() {
        std::unique_lock lock(m_mutex);
        const int seen = m_blocks.load();
        m_mixed.wait(lock, [&] { return m_blocks.load() > seen || !m_running || !m_timeline; });
    }

private:
    void WaitForBlockInFlight(std::unique_lock<std::mutex>& lock) {
        if (!m_inFlight) return;
        const int done = m_blocks.load() + 1;
        m_idle.wait(lock, [&] { return m_blocks.load() >= done; });
    }

    void Feed() {
        std::vector<std::int16_t> samples(2 * 256);
        CKvAudioBuffer buffer;
        buffer.frameCount = 256;
        buffer.channelData = {samples.data()};
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_running || !m_timeline) {
                m_wake.wait(lock);
                continue;
            }
            CKvTimeline* timeline = m_timeline;
            m_inFlight = true;
            lock.unlock();
            timeline->RenderAudio(buffer, m_position.load(), 1.0, true);
            lock.lock();
            ++m_blocks;
            m_inFlight = false;
            m_idle.notify_all();
            // Block after block without a pause, so that an edit is likely to meet one in flight.
            m_mixed.notify_all();
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::condition_variable m_mixed;
    CKvTimeline* m_timeline = nullptr;
    bool m_running = false;
    bool m_inFlight = false;
    bool m_quit = false;
    std::atomic<double> m_position{0};
    std::atomic<int> m_blocks{0};
    std::thread m_thread;
};

std::unique_ptr<CKvTimeline> Span(std::int32_t start, std::int32_t end) {
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(start, TestShot(0, end - start));
    timeline->AddTrack(std::move(track));
    return timeline;
}

}  // namespace

TEST(PlaybackWhilePlaying, EditingUndoingOpeningAndSeekingLeaveNoTimelineInUse) {
    static CKvPlayheadFactory factory;
    KvSetPlayheadFactory(&factory);
    CKvString settingsText;
    CKvSettings settings(&settingsText, CKvString("values"), false);
    FakeClock clock;
    FakeDisplay display;
    CKvUndoManager undo;
    undo.Enable(CKvString("Start"));
    CapturingLogger log;
    auto sound = std::make_unique<FeedingSound>();
    FeedingSound* feeder = sound.get();
    SKvPlaybackServices services;
    services.display = &display;
    services.settings = &settings;
    services.sound = std::move(sound);
    services.clock = &clock;
    services.frameCache = std::make_unique<CKvFrameCache>(true, 32, 32);
    services.undo = &undo;
    services.logger = &log;
    services.physicalMemoryMB = 1024;
    auto engine = std::make_unique<CKvPlaybackEngine>(std::move(services));
    {
        CKvPlaybackEditLock edit(*engine);
        engine->GetComposition()->AddTimeline(Span(0, 200));
    }

    // The autosave thread copies the composition while the main thread plays and edits.
    std::atomic<bool> quit{false};
    std::atomic<int> copies{0};
    std::thread autosave([&] {
        while (!quit.load()) {
            CKvRef<CKvComposition> copy = engine->CopyComposition();
            if (copy && copy->GetTimelineCount() > 0) ++copies;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    // It copies throughout the rounds, however late a loaded machine starts it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (copies.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    engine->PlayForward();
    for (int round = 0; round < 60; ++round) {
        CKvComposition& composition = *engine->GetComposition();
        CKvTimeline* mixed = composition.GetCurrentPlayhead() ? composition.GetCurrentPlayhead()->GetTimeline()
                                                              : composition.GetTimeline(0);
        engine->AttachSound(mixed);
        feeder->Start();
        feeder->WaitForBlock();
        for (int tick = 0; tick < 3; ++tick) {
            clock.now += engine->GetFramePeriod();
            if (engine->Advance()) {
                double ready = 0;
                (void)engine->RequestFrames(ready);
                std::vector<IKvCompositionSource*> sources;
                engine->CollectSources(sources);
                engine->ClearDirty();
            }
        }
        switch (round % 5) {
            case 0: {  // add a timeline, then remove the one being mixed
                {
                    CKvPlaybackEditLock edit(*engine, CKvString("Add"));
                    composition.AddTimeline(Span(0, 100 + round));
                }
                composition.RemoveTimeline(mixed);
                break;
            }
            case 1:  // undo and redo replace the composition whose timeline is mixed
                undo.Undo(false);
                if (round % 10 == 1) undo.Redo(false);
                break;
            case 2: {  // open a composition in place of this one
                CKvString text;
                composition.Save(text);
                std::unique_ptr<CKvError> report;
                EXPECT_TRUE(engine->LoadComposition(text, CKvString("round.kvcp"), report));
                break;
            }
            case 3:
                engine->Seek((round * 37) % 150);
                break;
            default: {  // replace the track that sound is mixing
                CKvPlaybackEditLock edit(*engine, CKvString("Replace track"));
                (void)mixed->RemoveTrackAt(0);
                auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
                track->InsertClip(0, TestShot(0, 50 + round));
                mixed->AddTrack(std::move(track));
                break;
            }
        }
        ASSERT_GT(engine->GetComposition()->GetTimelineCount(), 0) << round;
    }
    quit = true;
    autosave.join();
    engine.reset();
    undo.Disable();
    EXPECT_GT(copies.load(), 0);
}
