#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/ByteFifo.h"

TEST(ByteFifo, GrowsBySizePlusLengthInStepsOf512) {
    CKvByteFifo fifo;
    EXPECT_EQ(fifo.GetCapacity(), 4096u);
    EXPECT_FALSE(fifo.HasDataArrived());
    ASSERT_TRUE(fifo.Append(nullptr, 0));  // nothing added, but the flag is set
    EXPECT_TRUE(fifo.HasDataArrived());
    EXPECT_EQ(fifo.GetSize(), 0u);

    const std::string block(4000, 'a');
    ASSERT_TRUE(fifo.Append(block.data(), 4000));
    ASSERT_TRUE(fifo.Append(block.data(), 200));
    EXPECT_EQ(fifo.GetCapacity(), 4512u);  // 4000 + 512
    EXPECT_EQ(fifo.GetSize(), 4200u);

    CKvByteFifo full;
    ASSERT_TRUE(full.Append(block.data(), 4000));
    ASSERT_TRUE(full.Append(block.data(), 96));
    EXPECT_EQ(full.GetCapacity(), 4096u);  // exactly full: no growth yet
    ASSERT_TRUE(full.Append("x", 1));
    EXPECT_EQ(full.GetCapacity(), 4608u);  // 4096 + 512
    ASSERT_TRUE(full.Append(block.data(), 1024));
    EXPECT_EQ(full.GetCapacity(), 4097u + 1024u);  // a multiple of 512 is kept as it is
}

TEST(ByteFifo, ConsumeMovesTheRestToTheFrontAndMarksTheTail) {
    CKvByteFifo fifo;
    ASSERT_TRUE(fifo.Append("abcdef", 6));
    EXPECT_EQ(fifo.PeekByte(5), 'f');
    EXPECT_EQ(fifo.PeekByte(6), 0);  // at the size
    fifo.Consume(0);
    EXPECT_EQ(fifo.GetSize(), 6u);
    fifo.Consume(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fifo.GetData()), fifo.GetSize()), "cdef");
    EXPECT_EQ(fifo.GetData()[4], 0xFC);
    ASSERT_TRUE(fifo.Append("gh", 2));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fifo.GetData()), fifo.GetSize()), "cdefgh");

    fifo.Consume(1000);  // more than there is: empties it
    EXPECT_EQ(fifo.GetSize(), 0u);
    for (std::uint32_t i = 0; i < fifo.GetCapacity(); ++i) ASSERT_EQ(fifo.GetData()[i], 0xFC) << i;
}

TEST(ByteFifo, ProducerAndConsumerThreadsKeepTheByteOrder) {
    CKvByteFifo fifo;
    constexpr int kBytes = 200000;
    std::thread producer([&] {
        for (int i = 0; i < kBytes; i += 100) {
            std::uint8_t chunk[100];
            for (int j = 0; j < 100; ++j) chunk[j] = static_cast<std::uint8_t>((i + j) % 251);
            CKvMutexLock lock(&fifo.GetMutex());
            ASSERT_TRUE(fifo.Append(chunk, 100));
        }
    });
    int received = 0;
    while (received < kBytes) {
        CKvByteFifo::Lock lock(fifo);
        const std::uint32_t size = lock.GetSize();
        for (std::uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(lock.PeekByte(i), static_cast<std::uint8_t>((received + static_cast<int>(i)) % 251));
        lock.Consume(size);
        received += static_cast<int>(size);
    }
    producer.join();
    EXPECT_EQ(received, kBytes);
}
