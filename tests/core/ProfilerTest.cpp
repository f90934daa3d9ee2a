#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/Profiler.h"
#include "support/TempFolder.h"

namespace {

// A serialised record of n items: the header's first byte tags it, its second holds n; items carry their index.
std::vector<std::uint8_t> Record(std::uint8_t tag, std::uint8_t items) {
    std::vector<std::uint8_t> record(CKvProfiler::kRecordHeaderBytes + CKvProfiler::kRecordItemBytes * items, 0);
    record[0] = tag;
    record[1] = items;
    for (std::size_t i = 0; i < items; ++i)
        record[CKvProfiler::kRecordHeaderBytes + i * 12] = static_cast<std::uint8_t>(i);
    return record;
}

TEST(Profiler, ThreadNamesCountTheirRegistrations) {
    CKvProfiler profiler;
    EXPECT_TRUE(CKvProfiler::IsActive());
    EXPECT_EQ(profiler.GetThreadName(), nullptr);
    EXPECT_EQ(profiler.GetThreadIndex(), -1);
    std::vector<std::string> names;
    const auto registerOn = [&](const char* name) {
        std::thread([&] {
            profiler.RegisterThread(name);
            names.push_back(profiler.GetThreadName()->Str());
        }).join();
    };
    registerOn("Worker");
    registerOn("Worker");
    registerOn("Worker");
    registerOn("Main");
    EXPECT_EQ(names, (std::vector<std::string>{"Worker (1)", "Worker (2)", "Worker (3)", "Main (1)"}));
    profiler.RegisterThread("Main");
    EXPECT_EQ(*profiler.GetThreadName(), "Main (2)");
    EXPECT_EQ(profiler.GetThreadIndex(), 4);

    const auto& first = profiler.DefineInterval(1, 2, 3);
    const auto& second = profiler.DefineInterval(4, 5, 6);
    EXPECT_EQ(first.id + 1, second.id);
    EXPECT_EQ(first.third, 3u);
}

TEST(Profiler, RecordsFillBlocksAndDestructionWritesThemInOrder) {
    TempFolder folder;
    std::string expected;
    {
        CKvProfiler profiler;
        profiler.SetFileBase(CKvString(folder.File("run")));
        const auto add = [&](std::uint8_t tag, std::uint8_t items, bool beep) {
            const auto record = Record(tag, items);
            profiler.AddRecord(record.data(), beep);
            expected.append(record.begin(), record.end());
        };
        add(1, 0, false);
        EXPECT_EQ(profiler.GetQueuedBytes(), 28u);
        add(2, 255, false);
        EXPECT_EQ(profiler.GetQueuedBytes(), 28u + 3088u);
        // A block takes the first 28 bytes and 21 records of 3088; the next record starts a second block.
        for (std::uint8_t tag = 3; tag < 30; ++tag) add(tag, 255, tag == 29);
        EXPECT_FALSE(std::filesystem::exists(folder.File("run.intervals")));  // the writer waits for 10 MiB
    }
    EXPECT_EQ(folder.ReadFile("run.intervals"), expected);
}

TEST(Profiler, TheWriterStreamsOnceTenMebibytesArePending) {
    TempFolder folder;
    CKvProfiler profiler;
    profiler.SetFileBase(CKvString(folder.File("big")));
    ASSERT_TRUE(profiler.Start());
    const auto record = Record(7, 255);
    const std::uint32_t count = CKvProfiler::kPendingLimit / 3088 + 50;
    for (std::uint32_t i = 0; i < count; ++i) profiler.AddRecord(record.data(), false);
    // The recorder was held back while 10 MiB were pending; the writer has taken blocks to the file.
    EXPECT_LT(profiler.GetQueuedBytes(), CKvProfiler::kPendingLimit);
    profiler.RequestStop();
    (void)profiler.Wait();
    EXPECT_EQ(std::filesystem::file_size(folder.File("big.intervals")), std::uintmax_t{count} * 3088);
}

}  // namespace
