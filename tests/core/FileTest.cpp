#include "core/File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/TempFolder.h"

namespace {

CKvString At(const TempFolder& folder, const char* name) {
    return CKvString(folder.File(name).c_str());
}

}  // namespace

TEST(File, OpenCreateAndAppend) {
    TempFolder folder;
    CKvFile file;
    EXPECT_FALSE(file.Open(At(folder, "missing"), EFileAccess::Read, EFileDisposition::OpenExisting, false));
    EXPECT_FALSE(file.Open(At(folder, ""), EFileAccess::Read, EFileDisposition::OpenExisting, false));  // a folder
    EXPECT_FALSE(file.Open("C:/media/a.dpx", EFileAccess::Read, EFileDisposition::OpenExisting, false));
    ASSERT_TRUE(file.Create(At(folder, "new"), false));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(file.WriteAll("abc", 3));
    EXPECT_EQ(file.Size(), 3u);  // the kept size follows the writes
    file.Close();

    // Reopened read-write, the position is at the end, so a write appends.
    ASSERT_TRUE(file.Open(At(folder, "new"), EFileAccess::ReadWrite, EFileDisposition::OpenExisting, false));
    EXPECT_EQ(file.Position(), 3u);
    EXPECT_TRUE(file.WriteAll("de", 2));
    EXPECT_EQ(file.Seek(-1, ESeekOrigin::End), 4u);
    EXPECT_EQ(file.Size(), 5u);
    file.Close();
    EXPECT_EQ(folder.ReadFile("new"), "abcde");

    char buffer[8] = {};
    ASSERT_TRUE(file.Open(At(folder, "new"), EFileAccess::Read, EFileDisposition::OpenExisting, false));
    EXPECT_EQ(file.Seek(1, ESeekOrigin::Start), 1u);
    EXPECT_EQ(file.Seek(2, ESeekOrigin::Current), 3u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(file.Write("x", 1), 0u);  // read-only
    EXPECT_TRUE(file.UpdateTimes());
    EXPECT_GT(file.ModificationTime(), 1600000000);
    EXPECT_EQ(file.Name(), At(folder, "new"));

    folder.WriteFile("sub dir/é.txt", "x");
    const CKvString windows = CKvString(folder.Path().c_str()) + "sub dir\\é.txt";
    EXPECT_TRUE(file.Open(windows, EFileAccess::Read, EFileDisposition::OpenExisting, false));
    CKvStdioFile stdio;
    EXPECT_TRUE(stdio.Open(windows, "rb"));
}

TEST(File, UnbufferedReadsKeepTheirAlignmentRules) {
    TempFolder folder;
    std::string bytes(3 * 8192 + 100, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    folder.WriteFile("frame", bytes);

    CKvFile file;
    ASSERT_TRUE(file.Open(At(folder, "frame"), EFileAccess::Read, EFileDisposition::OpenExisting, true));
    ASSERT_TRUE(file.IsUnbuffered());
    const std::uint32_t sector = file.SectorSize();
    ASSERT_GE(sector, 512u);
    EXPECT_EQ(file.Seek(100, ESeekOrigin::Start), 0u);  // not a whole sector: the position stays
    EXPECT_EQ(file.AlignUp(1), sector);
    EXPECT_EQ(file.GetAllocationSize(10), 10u + 2 * sector);

    std::vector<char> buffer(file.GetAllocationSize(bytes.size()));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    char* aligned = buffer.data() + (file.AlignUp(start) - start);
    EXPECT_EQ(file.Read(aligned, 1), 1u);  // unaligned: through the cache
    EXPECT_EQ(file.Seek(0, ESeekOrigin::Start), 0u);
    EXPECT_EQ(file.Read(aligned, file.AlignUp(bytes.size())), bytes.size());  // whole sectors, up to the end
    EXPECT_EQ(std::string(aligned, bytes.size()), bytes);
}

TEST(File, ReadLineSplitsLinesAndIsLinearInTheLength) {
    TempFolder folder;
    folder.WriteFile("lines", "a\r\nb\n\nlast");
    CKvFile file;
    ASSERT_TRUE(file.Open(At(folder, "lines"), EFileAccess::Read, EFileDisposition::OpenExisting, false));
    CKvString line;
    const char* expected[] = {"a\n", "b\n", "\n", "last"};
    for (const char* text : expected) {
        ASSERT_TRUE(file.ReadLine(line, false));
        EXPECT_EQ(line, text);
    }
    EXPECT_FALSE(file.ReadLine(line, false));
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_EQ(file.Seek(0, ESeekOrigin::Start), 0u);
    ASSERT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(line, "a");
    char rest[2];
    EXPECT_EQ(file.Read(rest, 2), 2u);  // a read after a line goes on where the line ended
    EXPECT_EQ(std::string(rest, 2), "b\n");

    // One line of 16 MiB: a read per byte, or a copy of the line per byte, would take minutes and run into the
    // test's time-out; a wall-clock limit here would only measure the machine's load.
    folder.WriteFile("long", std::string(16u << 20, 'x') + "\nend");
    ASSERT_TRUE(file.Open(At(folder, "long"), EFileAccess::Read, EFileDisposition::OpenExisting, false));
    ASSERT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(line.GetLength(), 16 << 20);
    ASSERT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(line, "end");
}

TEST(File, WritingUpdatesLinesReadAheadAndPadsToBlocks) {
    TempFolder folder;
    CKvFile file;
    ASSERT_TRUE(file.Create(At(folder, "f"), false));
    ASSERT_TRUE(file.WriteAll("one\ntwo\n", 8));
    EXPECT_EQ(file.Seek(0, ESeekOrigin::Start), 0u);
    CKvString line;
    ASSERT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(file.Seek(4, ESeekOrigin::Start), 4u);
    ASSERT_TRUE(file.WriteAll("TWO\n", 4));  // the read-ahead must not hide this
    EXPECT_EQ(file.Seek(4, ESeekOrigin::Start), 4u);
    ASSERT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(line, "TWO");

    EXPECT_EQ(file.Seek(1, ESeekOrigin::Start), 1u);
    ASSERT_TRUE(file.PadToBlock());
    const std::uint64_t block = std::max<std::uint64_t>(8192, file.SectorSize());
    EXPECT_EQ(file.Size(), block);
    EXPECT_EQ(folder.ReadFile("f").substr(0, 9), std::string("one\nTWO\n") + '\0');
    ASSERT_TRUE(file.PadToBlock());  // a whole block already: nothing is written
    EXPECT_EQ(file.Size(), block);
}

TEST(File, StdioFileAndRoundUp) {
    TempFolder folder;
    CKvStdioFile file;
    ASSERT_TRUE(file.Open(At(folder, "log.txt"), "wt"));
    std::fputs("line\n", file.Stream());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(folder.ReadFile("log.txt"), "line\n");
    EXPECT_FALSE(file.Open(At(folder, "missing/x"), "r"));
    EXPECT_FALSE(file.IsOpen());

    EXPECT_EQ(RoundUpToMultiple(std::uint32_t{0}, 512u), 0u);
    EXPECT_EQ(RoundUpToMultiple(std::uint32_t{1}, 512u), 512u);
    EXPECT_EQ(RoundUpToMultiple(std::uint64_t{8192}, std::uint64_t{8192}), 8192u);
}

TEST(FilePool, ReusesReleasedFiles) {
    TempFolder folder;
    folder.WriteFile("container.mov", "data");
    CKvFilePool pool;
    pool.SetPath(At(folder, "container.mov"), false);
    CKvFile* first = pool.Acquire();
    CKvFile* second = pool.Acquire();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    pool.Release(first);
    EXPECT_EQ(pool.Acquire(), first);

    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&pool] {
            for (int n = 0; n < 200; ++n) {
                CKvFile* file = pool.Acquire();
                ASSERT_NE(file, nullptr);
                char byte = 0;
                file->Seek(3, ESeekOrigin::Start);
                EXPECT_EQ(file->Read(&byte, 1), 1u);
                EXPECT_EQ(byte, 'a');
                pool.Release(file);
            }
        });
    }
    for (auto& reader : readers) reader.join();
    pool.Clear();
    pool.SetPath(At(folder, "missing"), false);
    EXPECT_EQ(pool.Acquire(), nullptr);
}
