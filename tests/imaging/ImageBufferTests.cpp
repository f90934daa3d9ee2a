#include <gtest/gtest.h>

#include <cstring>

#include "imaging/ImageBuffer.h"

namespace {

using L = EPixelLayout;
using P = EPixelPrecision;

CKvString LogOf(const CKvFrameBuffer& buffer) {
    CKvString text("left over");
    buffer.GetPipeline().Describe(text);
    return text;
}

CKvPixelFormat Rgb8(bool top = true) {
    return CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Rgb, false, top);
}

TEST(FrameBufferPipeline, TextIsOneLinePerStepInOrder) {
    CKvFrameBufferPipeline log;
    CKvString text("old");
    log.Describe(text);
    EXPECT_EQ(text, "");
    log.AddText("two\nlines");
    log.AddText("Constructed empty");
    CKvFrameBufferPipeline other;
    other.AddText("first");
    log.InsertCopyOf(other);
    log.Describe(text);
    EXPECT_EQ(text, "first\ntwo\nlines\nConstructed empty\n");
}

TEST(ImageBuffer, AllocationThroughTheFrameBufferInterfaceIsLogged) {
    CKvImageBuffer buffer;
    EXPECT_EQ(LogOf(buffer), "Constructed empty\n");
    ASSERT_TRUE(static_cast<CKvFrameBuffer&>(buffer).Allocate(640, 480, 4, false, 0));
    EXPECT_EQ(LogOf(buffer),
              "Constructed empty\nAllocated new buffer\nSize: 640 x 480\n"
              "Format: Type = RGBA, Precision = 8 bits, Channel order =  RGB(A), Bottom to top\n");
    EXPECT_EQ(buffer.GetLineStride(), 2560u);
    EXPECT_EQ(buffer.GetImageBytes(), 2560u * 480);
    // Bottom to top: the first picture line is the last line in memory.
    EXPECT_EQ(buffer.GetRows()[0], buffer.GetData() + 479 * 2560);
    EXPECT_TRUE(buffer.IsKindOf(CKvImageBuffer::TypeId()));
}

TEST(ImageBuffer, RefusesSizesThatDoNotFitInsteadOfWrapping) {
    CKvImageBuffer buffer;
    // 65536 × 65536 RGBA float: the 32-bit product is 0, which would allocate nothing and then write past it.
    EXPECT_FALSE(buffer.Allocate(65536, 65536, CKvPixelFormat(L::Rgba, P::Float, EChannelOrder::Rgb, false, true)));
    EXPECT_EQ(buffer.GetWidth(), 0u);
    EXPECT_EQ(buffer.GetHeight(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(ImageBuffer, CopiesShareUntilOneWrites) {
    CKvImageBuffer first;
    ASSERT_TRUE(first.Allocate(4, 2, Rgb8()));
    std::memset(first.GetWritableData(), 7, first.GetImageBytes());
    CKvImageBuffer copy(first);
    EXPECT_EQ(first.GetBlock()->GetRefCount(), 2);
    EXPECT_EQ(copy.GetData(), first.GetData());
    EXPECT_TRUE(LogOf(copy).EndsWith("Constructed as a copy (see pipeline above)\n"));

    std::uint8_t* written = copy.GetWritableData();
    ASSERT_NE(written, first.GetData());
    written[0] = 99;
    EXPECT_EQ(first.GetData()[0], 7);
    EXPECT_EQ(first.GetBlock()->GetRefCount(), 1);
    EXPECT_EQ(copy.GetWritableData(), written);  // copied once
    EXPECT_TRUE(LogOf(copy).EndsWith("Buffer was made unique (copied)\n"));
}

TEST(ImageBuffer, FlipVerticalCopiesASharedBufferThenOnlyReversesTheRows) {
    CKvImageBuffer first;
    ASSERT_TRUE(first.Allocate(2, 3, Rgb8(true)));
    const std::uint8_t* data = first.GetData();
    CKvImageBuffer copy(first);
    copy.FlipVertical();
    EXPECT_FALSE(copy.IsTopToBottom());
    EXPECT_NE(copy.GetData(), data);
    EXPECT_EQ(copy.GetRows()[0], copy.GetData() + 2 * copy.GetLineStride());
    EXPECT_TRUE(first.IsTopToBottom());
}

TEST(ImageBuffer, CropClampsAndNarrowsWithoutMovingPixels) {
    const struct {
        CKvRect rect;
        std::uint32_t width, height;
        std::uint64_t offset;
    } cases[] = {
        {{10, 2, 5, 4}, 5, 2, 2 * 64 + 5 * 3},  // left and right reversed
        {{-30, 0, -10, 8}, 1, 8, 0},            // entirely to the left: the first column
        {{0, 0, 20, 8}, 20, 8, 0},              // the whole picture: nothing changes
        {{5, 3, 5, 3}, 0, 0, 3 * 64 + 15},      // empty
    };
    for (const auto& c : cases) {
        CKvImageBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(20, 8, CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Rgb, false, true, 0, 64)));
        buffer.Crop(c.rect);
        EXPECT_EQ(buffer.GetWidth(), c.width) << c.rect.left;
        EXPECT_EQ(buffer.GetHeight(), c.height) << c.rect.left;
        EXPECT_EQ(buffer.GetDataOffset(), c.offset) << c.rect.left;
    }
}

TEST(ImageBuffer, MakeUniqueAfterACropStaysInsideTheBlock) {
    // The crop keeps the full line length, so height × stride from the cropped start would end left × 3 bytes
    // past the block; the sanitizer build catches such a read.
    CKvImageBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(16, 4, Rgb8(true)));
    std::uint8_t* data = buffer.GetWritableData();
    for (std::uint64_t i = 0; i < buffer.GetImageBytes(); ++i) data[i] = static_cast<std::uint8_t>(i);
    buffer.Crop({8, 1, 16, 4});
    CKvImageBuffer copy(buffer);
    ASSERT_NE(copy.GetWritableData(), nullptr);
    EXPECT_NE(copy.GetData(), buffer.GetData());
    for (std::uint32_t line = 0; line < 3; ++line) {
        EXPECT_EQ(0, std::memcmp(copy.GetRows()[line], buffer.GetRows()[line], 8 * 3)) << line;
    }
}

TEST(ImageBuffer, BufferOverASharedBlockGrowsItAndTakesAReference) {
    auto block = MakeRef<CKvSharedBuffer>(16);
    CKvImageBuffer buffer(block.Get(), 4, 4, Rgb8(true), 8);
    EXPECT_EQ(block->GetRefCount(), 2);
    EXPECT_EQ(buffer.GetData(), block->GetData() + 8);
    EXPECT_GE(block->GetCapacity(), 8u + 4 * 12);
    EXPECT_TRUE(LogOf(buffer).StartsWith("Constructed from a shared buffer with resizing\nSize: 4 x 4\n"));
}

TEST(ImageBuffer, SidesWhoseSizeWrapsLeaveABufferOverABlockEmpty) {
    // 2^30 float RGBA lines of 2^34 bytes: a size that wrapped to 0 would fit any block and aim rows past it.
    auto block = MakeRef<CKvSharedBuffer>(64);
    const CKvPixelFormat format(L::Rgba, P::Float, EChannelOrder::Rgb, false, true);
    for (const std::uint64_t offset : {0ull, 16ull}) {
        CKvImageBuffer buffer(block.Get(), 1u << 30, 1u << 30, format, offset);
        EXPECT_EQ(buffer.GetData(), nullptr) << offset;
        EXPECT_EQ(buffer.GetHeight(), 0u) << offset;
    }
}

TEST(ImageBuffer, WrapperViewsAnotherFrameBufferWithoutCopying) {
    CKvImageBuffer source;
    ASSERT_TRUE(static_cast<CKvFrameBuffer&>(source).Allocate(3, 2, 3, true, 0));
    CKvImageBuffer view(static_cast<CKvFrameBuffer&>(source));
    EXPECT_EQ(view.GetData(), source.GetData());
    EXPECT_EQ(view.GetRows()[1], source.GetRows()[1]);
    EXPECT_TRUE(
        LogOf(view).EndsWith("Constructed as a SimpleFB wrapper\nSize: 3 x 2\n"
                             "Format: Type = RGB, Precision = 8 bits, Channel order =  RGB(A), Top to bottom\n"));
}

TEST(FrameBuffer, DisplaySizeFollowsThePixelAspect) {
    CKvImageBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(1000, 500, Rgb8()));
    buffer.GetMetadata().Add("Internal.AspectRatioCorrection", "4:3");
    buffer.UpdateAspectRatio();
    EXPECT_TRUE(buffer.Attributes().hasPixelAspect);
    EXPECT_EQ(buffer.GetDisplayWidth(), 4000u);
    EXPECT_EQ(buffer.GetDisplayHeight(), 1500u);
    buffer.GetMetadata().Add("Internal.AspectRatioCorrection", "wide");
    buffer.UpdateAspectRatio();
    EXPECT_FALSE(buffer.Attributes().hasPixelAspect);
    buffer.Attributes().displayWidth = 720;
    EXPECT_EQ(buffer.GetDisplayWidth(), 720u);
    EXPECT_EQ(buffer.GetDisplayHeight(), 500u);
}

TEST(ImageBuffer, SwapExchangesEverything) {
    CKvImageBuffer a, b;
    ASSERT_TRUE(a.Allocate(2, 2, Rgb8()));
    a.GetMetadata().Add("Src.FileFormat", "DPX");
    a.Attributes().isBayer = true;
    const std::uint8_t* data = a.GetData();
    a.Swap(b);
    EXPECT_EQ(b.GetData(), data);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_TRUE(b.Attributes().isBayer);
    EXPECT_EQ(b.GetMetadata().GetString("Src.FileFormat"), "DPX");
    EXPECT_EQ(LogOf(a), "Constructed empty\n");
}

}  // namespace
