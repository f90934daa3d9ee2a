#include "core/File.h"
#include "core/HeapBuffer.h"
#include "core/MemoryManager.h"
#include "core/SharedBuffer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Pattern(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 131 + i / 256);
    return bytes;
}

}  // namespace

TEST(HeapBuffer, WritesGrowInWholeMegabytesUpToTheSignedLimit) {
    CKvHeapBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.Write("0123456789", 10), 10u);
    EXPECT_EQ(buffer.GetCapacity(), 0x100000u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.GetData()) % 64, 0u);
    EXPECT_EQ(buffer.Size(), 10u);

    EXPECT_EQ(buffer.Seek(0x100000 - 2, ESeekOrigin::Start), 0x100000u - 2);
    EXPECT_EQ(buffer.Write("abcd", 4), 4u);
    EXPECT_EQ(buffer.GetCapacity(), 0x200000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 10), "0123456789") << "contents kept";
    EXPECT_EQ(buffer.GetData()[10], 0) << "bytes skipped by the seek are zero";
    EXPECT_EQ(buffer.GetData()[0x100000 - 3], 0);

    EXPECT_EQ(buffer.Seek(0, ESeekOrigin::End), buffer.Size());
    EXPECT_EQ(buffer.Seek(-4, ESeekOrigin::Current), 0x100000u - 2);
    EXPECT_EQ(buffer.Seek(-1, ESeekOrigin::Start), 0u);
    EXPECT_EQ(buffer.Seek(0x80000000ll, ESeekOrigin::Start), 0x7FFFFFFFu);
    EXPECT_EQ(buffer.Seek(INT64_MAX, ESeekOrigin::End), 0x7FFFFFFFu);
    EXPECT_EQ(buffer.Seek(0x7FFFFFFE, ESeekOrigin::Start), 0x7FFFFFFEu);
    EXPECT_EQ(buffer.Write("xyz", 3), 0u) << "the end would pass 0x7FFFFFFF";
    EXPECT_EQ(buffer.Position(), 0x7FFFFFFEu);
}

TEST(HeapBuffer, ForeignMemoryIsNeverGrown) {
    char memory[16] = "abc";
    CKvHeapBuffer buffer(memory, sizeof memory, 3);
    EXPECT_FALSE(buffer.OwnsBlock());
    EXPECT_EQ(buffer.Size(), 3u);
    EXPECT_EQ(buffer.Seek(0, ESeekOrigin::End), 3u);
    EXPECT_EQ(buffer.Write("defghijklmnop", 13), 13u);
    EXPECT_EQ(std::string(memory, 16), "abcdefghijklmnop");
    EXPECT_EQ(buffer.Write("q", 1), 0u);
    EXPECT_FALSE(buffer.Reserve(64, true));
    EXPECT_EQ(buffer.GetData(), reinterpret_cast<std::uint8_t*>(memory));
}

TEST(HeapBuffer, BlocksComeFromAndReturnToThePool) {
    CKvMemoryManager& pool = CKvMemoryManager::Instance();
    const std::uint64_t pooled = pool.GetPooled();
    std::uint8_t* first = nullptr;
    {
        CKvRef<CKvSharedBuffer> frame = CKvRef<CKvSharedBuffer>::Adopt(new CKvSharedBuffer(3 << 20));
        EXPECT_TRUE(frame->IsKindOf<CKvHeapBuffer>());
        EXPECT_TRUE(frame->IsKindOf<CKvSharedBuffer>());
        EXPECT_EQ(pool.GetPooled(), pooled + (3 << 20) + CKvMemoryManager::kBlockOverhead);
        first = frame->GetData();
        CKvRef<CKvSharedBuffer> other = frame;
        EXPECT_EQ(frame->GetRefCount(), 2);
    }
    EXPECT_EQ(pool.GetPooled(), pooled) << "the last release gave the block back";
    CKvHeapBuffer next(3 << 20);
    EXPECT_EQ(next.GetData(), first) << "a frame of the same size reuses the block";
}

TEST(HeapBuffer, ReservesKeepingTheDataOffset) {
    CKvHeapBuffer buffer(1000);
    ASSERT_EQ(buffer.Write("header", 6), 6u);
    buffer.AlignData(256);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.GetData()) % 256, 0u);
    const std::uint64_t offset = buffer.GetCapacity() - buffer.GetUsableCapacity();
    ASSERT_TRUE(buffer.Reserve(5000, true));
    EXPECT_EQ(buffer.GetCapacity(), 5000u);
    EXPECT_EQ(buffer.GetCapacity() - buffer.GetUsableCapacity(), offset);
}

TEST(HeapBuffer, ReadsFileRegionsBufferedAndUnbuffered) {
    TempFolder folder;
    const std::string bytes = Pattern(200000);
    folder.WriteFile("frame.raw", bytes);
    const CKvString path(folder.File("frame.raw"));

    const struct {
        bool unbuffered;
        std::uint64_t offset;
        std::int64_t size;
    } cases[] = {{false, 0, -1},     {false, 1000, 5000}, {true, 0, -1},
                 {true, 1000, 5000}, {true, 8192, 4096},  {true, 123457, -1}};
    for (const auto& c : cases) {
        CKvFile file;
        ASSERT_TRUE(file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, c.unbuffered));
        CKvHeapBuffer buffer;
        ASSERT_TRUE(buffer.ReadFromFile(file, c.offset, c.size)) << c.offset << " " << c.unbuffered;
        const std::uint64_t expected = c.size < 0 ? bytes.size() - c.offset : c.size;
        EXPECT_EQ(buffer.Size(), expected);
        EXPECT_EQ(buffer.Position(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), expected),
                  bytes.substr(c.offset, expected))
            << c.offset << " " << c.unbuffered;
        if (c.unbuffered) {
            // The read began on the sector before the offset; the data pointer skips the bytes before it.
            const std::uint64_t skip = c.offset % file.SectorSize();
            const auto data = reinterpret_cast<std::uintptr_t>(buffer.GetData());
            EXPECT_EQ((data - skip) % file.SectorSize(), 0u) << c.offset;
        }
    }

    CKvFile file;
    ASSERT_TRUE(file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, true));
    CKvHeapBuffer buffer;
    EXPECT_FALSE(buffer.ReadFromFile(file, 0, -1, 0, 100000)) << "larger than the maximum";
    EXPECT_FALSE(buffer.ReadFromFile(file, 199000, 5000)) << "short read";
}
