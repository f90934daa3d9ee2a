#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "core/Thread.h"

namespace {

using namespace std::chrono_literals;

/// A worker whose body is a lambda; it stops its body before its members go, as every worker must.
template <class Body>
class CTestThread final : public CKvThread {
public:
    explicit CTestThread(Body body, int processor = 0) : CKvThread("Test", processor), m_body(std::move(body)) {}
    ~CTestThread() override {
        RequestStop();
        Wait();
    }
    using CKvThread::IsStopRequested;

private:
    void Run() override { m_body(*this); }
    Body m_body;
};

template <class Body>
CTestThread(Body, int = 0) -> CTestThread<Body>;

void SpinUntil(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

TEST(Thread, StartOnARunningThreadRunsNoSecondBody) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    CTestThread thread([&](CKvThread&) {
        ++runs;
        SpinUntil(release);
    });
    EXPECT_TRUE(thread.Wait(0)) << "never started";
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Wait(20)) << "the body still runs";
    release = true;
    EXPECT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(runs, 1);
}

TEST(Thread, WaitFromTheBodyReturnsAtOnce) {
    std::atomic<bool> waited{false};
    std::atomic<bool> current{false};
    CTestThread thread([&](CKvThread& self) {
        current = self.IsCurrentThread();
        waited = self.Wait();
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Wait());
    EXPECT_TRUE(waited);
    EXPECT_TRUE(current);
    EXPECT_FALSE(thread.IsCurrentThread());
}

TEST(Thread, TriggersDuringARunGiveOneFurtherRunUnlessStopped) {
    for (const bool stop : {false, true}) {
        std::atomic<int> runs{0};
        std::atomic<bool> inBody{false};
        std::atomic<bool> release{false};
        CTestThread thread([&](CKvThread&) {
            if (++runs == 1) {
                inBody = true;
                SpinUntil(release);
            }
        });
        ASSERT_TRUE(thread.Trigger());
        SpinUntil(inBody);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(thread.Trigger());
        if (stop) thread.RequestStop();
        release = true;
        ASSERT_TRUE(thread.Wait());
        EXPECT_EQ(runs, stop ? 1 : 2) << "stop " << stop;
    }
}

TEST(Thread, ATriggerAtTheEndOfARunIsNeverLost) {
    // Each round triggers once more while the previous run ends; the run it asks for must see its round.
    std::atomic<int> round{0};
    std::atomic<int> seen{0};
    CTestThread thread([&](CKvThread&) { seen = round.load(); });
    for (int i = 1; i <= 3000; ++i) {
        ASSERT_TRUE(thread.Trigger());
        for (int spin = 0; spin < i % 64; ++spin) std::this_thread::yield();
        round = i;
        ASSERT_TRUE(thread.Trigger());
        ASSERT_TRUE(thread.Wait());
        ASSERT_EQ(seen, i) << "the trigger of round " << i << " was lost";
    }
}

TEST(Thread, AStopRequestEndsOneRunOnly) {
    std::atomic<int> runs{0};
    std::atomic<bool> stoppedAtStart{false};
    std::atomic<bool> inBody{false};
    CTestThread thread([&](CKvThread& self) {
        ++runs;
        if (self.IsStopRequested()) stoppedAtStart = true;
        inBody = true;
        while (!self.IsStopRequested()) std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(thread.Start());
    SpinUntil(inBody);
    thread.RequestStop();
    ASSERT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.IsStopRequested());
    inBody = false;
    ASSERT_TRUE(thread.Start());
    SpinUntil(inBody);
    EXPECT_TRUE(thread.IsRunning());
    thread.RequestStop();
    ASSERT_TRUE(thread.Wait());
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(stoppedAtStart);
}

TEST(Thread, ProcessorNumberPinsTheWorker) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;

    cpu_set_t affinity;
    CTestThread pinned([&](CKvThread&) { sched_getaffinity(0, sizeof(affinity), &affinity); }, first + 1);
    ASSERT_TRUE(pinned.Start());
    ASSERT_TRUE(pinned.Wait());
    EXPECT_EQ(CPU_COUNT(&affinity), 1);
    EXPECT_TRUE(CPU_ISSET(first, &affinity));

    CTestThread free([&](CKvThread&) { sched_getaffinity(0, sizeof(affinity), &affinity); });
    ASSERT_TRUE(free.Start());
    ASSERT_TRUE(free.Wait());
    EXPECT_TRUE(CPU_EQUAL(&affinity, &allowed)) << "processor 0 leaves the affinity alone";
}

/// A worker that, unlike a well-behaved one, leaves the stopping to the base destructor.
class CSlowToStop final : public CKvThread {
public:
    CSlowToStop(std::atomic<bool>& started, std::atomic<bool>& finished)
        : CKvThread("SlowToStop"), m_started(started), m_finished(finished) {}

private:
    void Run() override {
        // Once the derived part is destroyed its members are gone: keep only what outlives it.
        std::atomic<bool>& finished = m_finished;
        m_started = true;
        while (!IsStopRequested()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(700ms);  // longer than any fixed grace period
        finished = true;
    }
    std::atomic<bool>& m_started;
    std::atomic<bool>& m_finished;
};

TEST(Thread, DestructionWaitsForTheBodyHoweverLong) {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    {
        CSlowToStop thread(started, finished);
        ASSERT_TRUE(thread.Start());
        SpinUntil(started);
    }
    EXPECT_TRUE(finished);
}

class CCountedOwner final : public CKvSharedObject {
public:
    explicit CCountedOwner(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
    ~CCountedOwner() override { ++m_destroyed; }

private:
    std::atomic<int>& m_destroyed;
};

/// A fire-and-forget job: its thread keeps it alive while it runs.
class CJob final : public CKvSharedObject {
public:
    explicit CJob(std::atomic<int>& destroyed) : m_destroyed(destroyed), m_thread([](CKvThread&) {}) {}
    ~CJob() override { ++m_destroyed; }
    [[nodiscard]] bool Launch() {
        m_thread.SetOwner(CKvRef<CKvSharedObject>::Retain(this));
        return m_thread.Start();
    }

private:
    std::atomic<int>& m_destroyed;
    CTestThread<void (*)(CKvThread&)> m_thread;
};

TEST(Thread, TheWorkerLetsGoOfItsOwnerWhenFinished) {
    std::atomic<int> destroyed{0};
    {
        auto job = MakeRef<CJob>(destroyed);
        ASSERT_TRUE(job->Launch());
    }
    // The last reference goes on the worker, which then deletes the job and the thread inside it.
    for (int i = 0; i < 60000 && destroyed == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(destroyed, 1);

    // An owner that outlives the run is only released once.
    auto owner = MakeRef<CCountedOwner>(destroyed);
    CTestThread thread([](CKvThread&) {});
    thread.SetOwner(owner);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Wait());
    for (int i = 0; i < 60000 && owner->GetRefCount() != 1; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(owner->GetRefCount(), 1);
    ASSERT_TRUE(thread.Start()) << "a worker that let go of its owner can run again";
    ASSERT_TRUE(thread.Wait());
}

TEST(Thread, DeleteWhenFinishedFreesTheThreadObject) {
    std::atomic<bool> destroyed{false};
    class CSelfDeleting final : public CKvThread {
    public:
        explicit CSelfDeleting(std::atomic<bool>& destroyed) : CKvThread("SelfDeleting"), m_destroyed(destroyed) {}
        ~CSelfDeleting() override { m_destroyed = true; }

    private:
        void Run() override {}
        std::atomic<bool>& m_destroyed;
    };
    auto* thread = new CSelfDeleting(destroyed);
    thread->SetDeleteWhenFinished(true);
    ASSERT_TRUE(thread->Start());
    for (int i = 0; i < 60000 && !destroyed; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(destroyed);
}

TEST(Mutex, IsReentrantAndHeldUntilTheLastUnlock) {
    CKvMutex mutex;
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock(0)) << "the owner locks again without blocking";
    const auto tryFromOtherThread = [&](std::uint32_t timeoutMs) {
        bool acquired = false;
        std::thread([&] {
            acquired = mutex.Lock(timeoutMs);
            if (acquired) mutex.Unlock();
        }).join();
        return acquired;
    };
    EXPECT_FALSE(tryFromOtherThread(0));
    mutex.Unlock();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(tryFromOtherThread(50)) << "one level of ownership is left";
    EXPECT_GE(std::chrono::steady_clock::now() - before, 45ms);
    mutex.Unlock();
    EXPECT_TRUE(tryFromOtherThread(50));
}

TEST(Mutex, AMutexAbandonedByADeadOwnerIsAcquired) {
    CKvMutex mutex;
    std::thread([&] { ASSERT_TRUE(mutex.Lock()); }).join();
    ASSERT_TRUE(mutex.Lock());
    mutex.Unlock();
    EXPECT_TRUE(mutex.Lock(0)) << "usable again afterwards";
    mutex.Unlock();
}

TEST(MutexLock, GuardsTheBlockAndToleratesANullMutex) {
    CKvMutex mutex;
    const auto heldElsewhere = [&] {
        bool acquired = false;
        std::thread([&] {
            acquired = mutex.Lock(0);
            if (acquired) mutex.Unlock();
        }).join();
        return !acquired;
    };
    {
        CKvMutexLock lock(&mutex);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(heldElsewhere());
        lock.Unlock();
        EXPECT_FALSE(heldElsewhere());
        EXPECT_TRUE(lock.Lock(100));
        EXPECT_TRUE(lock.Lock(100)) << "a guard holds at most one level";
    }
    EXPECT_FALSE(heldElsewhere());
    {
        CKvMutexLock deferred(&mutex, kKvDeferLock);
        EXPECT_FALSE(deferred.IsLocked());
        EXPECT_FALSE(heldElsewhere());
    }
    CKvMutexLock none(nullptr);
    EXPECT_FALSE(none.IsLocked());
    EXPECT_FALSE(none.Lock(0));
    none.Unlock();
}

TEST(Mutex, SerialisesWorkers) {
    // Run under the thread sanitizer too: the counter is plain, only the mutex orders the increments.
    CKvMutex mutex;
    long counter = 0;
    constexpr int kWorkers = 4;
    constexpr int kIncrements = 20000;
    const auto body = [&](CKvThread&) {
        for (int i = 0; i < kIncrements; ++i) {
            CKvMutexLock outer(&mutex);
            CKvMutexLock inner(&mutex);  // re-entry, as nested calls of one guarded object do
            ++counter;
        }
    };
    std::vector<std::unique_ptr<CTestThread<decltype(body)>>> workers;
    for (int i = 0; i < kWorkers; ++i) workers.push_back(std::make_unique<CTestThread<decltype(body)>>(body));
    for (auto& worker : workers) ASSERT_TRUE(worker->Start());
    for (auto& worker : workers) ASSERT_TRUE(worker->Wait());
    EXPECT_EQ(counter, long{kWorkers} * kIncrements);
}

}  // namespace
