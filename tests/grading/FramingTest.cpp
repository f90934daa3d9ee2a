#include <gtest/gtest.h>

#include "core/XMLReader.h"
#include "grading/Framing.h"

namespace {

CKvRef<CKvFraming> ReadFraming(const char* body, std::unique_ptr<CKvError>& error) {
    CKvXMLReader reader;
    EXPECT_TRUE(reader.Open(CKvString("<framing>\n") + body + "</framing>\n", false));
    EXPECT_FALSE(reader.NextElement());
    return CKvFraming::ReadXml(reader, error);
}

}  // namespace

TEST(Framing, DefaultPassesSizesThrough) {
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    EXPECT_TRUE(framing->IsIdentity());
    EXPECT_FALSE(framing->enabled);
    EXPECT_EQ(framing->GetResampledSize({2048, 1080}), (CKvPictureSize{2048, 1080}));
    EXPECT_EQ(framing->GetOutputSize({2048, 1080}), (CKvPictureSize{2048, 1080}));
    EXPECT_EQ(framing->GetMemoryUse(), 224u);
    double x = 0, y = 0;
    framing->GetFitScale({2048, 1080}, {1920, 1080}, x, y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
}

TEST(Framing, LayoutOfTheFitModes) {
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->fit = CKvFraming::EFit::Inside;
    // fx = 0.9375, fy = 1: f = 0.9375, canvas 1920 x 1013 (1012.5 rounds up), output window top (1013 - 1080) / 2.
    CKvFraming::Layout inside = framing->ComputeLayout({2048, 1080}, {2048, 1080}, {1920, 1080});
    EXPECT_EQ(inside.canvas, (CKvRect{0, 0, 1920, 1013}));
    EXPECT_EQ(inside.outputWindow, (CKvRect{0, -33, 1920, 1047}));
    EXPECT_EQ(inside.scaledSource, (CKvRect{0, 0, 1920, 1013}));
    framing->fit = CKvFraming::EFit::Outside;
    CKvFraming::Layout outside = framing->ComputeLayout({2048, 1080}, {2048, 1080}, {1920, 1080});
    EXPECT_EQ(outside.canvas, (CKvRect{0, 0, 2048, 1080}));
    EXPECT_EQ(outside.outputWindow.left, 64);
    framing->fit = CKvFraming::EFit::Stretch;
    double x = 0, y = 0;
    framing->GetFitScale({2048, 1080}, {1920, 540}, x, y);
    EXPECT_DOUBLE_EQ(x, 0.9375);
    EXPECT_DOUBLE_EQ(y, 0.5);
    framing->pixelAspectX = 2.0;
    EXPECT_EQ(framing->ApplyPixelAspect({100, 51}), (CKvPictureSize{200, 51}));
    const double half[2] = {0.5, 0.5};
    EXPECT_EQ(framing->ApplyPixelAspect({101, 51}, half), (CKvPictureSize{51, 26}));  // floor(x + 0.5)
}

TEST(Framing, WriteReadWriteGivesTheSameTextAndCopiesAreFresh) {
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    ASSERT_TRUE(framing->crop.Parse(CKvString("L10 R10")));
    ASSERT_TRUE(framing->resample.Parse(CKvString("W50%")));
    framing->pixelAspectX = 2.0;
    framing->fit = CKvFraming::EFit::Outside;
    ASSERT_TRUE(framing->outputSize.Parse(CKvString("1920 1080")));
    CKvString first;
    framing->WriteXml(first, 0);
    EXPECT_NE(first.Find("<pixelaspect>\"2,1\"</pixelaspect>"), -1) << first.GetText();
    const int open = first.Find("\n") + 1;
    const int close = first.Find("</framing>");
    std::unique_ptr<CKvError> error;
    CKvRef<CKvFraming> read = ReadFraming(first.Mid(open, close - open).GetText(), error);
    ASSERT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    CKvString second;
    read->WriteXml(second, 0);
    EXPECT_EQ(second, first);

    CKvRef<CKvSharedResource> copy = framing->GetSharedData();
    EXPECT_NE(copy.Get(), static_cast<CKvSharedResource*>(framing.Get()));
    CKvRef<CKvFraming> other = MakeRef<CKvFraming>();
    EXPECT_TRUE(other->SetSharedData(copy));
    EXPECT_TRUE(other->enabled);
}

TEST(Framing, ValuesThatDoNotParseAreRefusedWithTheirMessage) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"<outputfit>\"4\"</outputfit>\n", "Invalid output fit value in <framing> section"},
        {"<pixelaspect>\"2\"</pixelaspect>\n", "Invalid pixel aspect ratio in <framing> section"},
        {"<enable>\"maybe\"</enable>\n", "Invalid enable value in <framing> section"},
        {"<crop>\"Q5\"</crop>\n", "Invalid crop definition in <framing> section"},
        {"<resample>\"W\"</resample>\n", "Invalid resample definition in <framing> section"},
        {"<outputsize>\"x y\"</outputsize>\n", "Invalid output size definition in <framing> section"},
    };
    for (const auto& [body, message] : cases) {
        std::unique_ptr<CKvError> error;
        EXPECT_FALSE(ReadFraming(body, error)) << body;
        ASSERT_NE(error, nullptr) << body;
        EXPECT_EQ(error->GetMessage(), message);
    }
    std::unique_ptr<CKvError> error;
    CKvRef<CKvFraming> emptyCrop = ReadFraming("<crop>\"\"</crop>\n<enable>\"on\"</enable>\n", error);
    ASSERT_TRUE(emptyCrop);
    EXPECT_FALSE(emptyCrop->crop.IsActive());
    EXPECT_TRUE(emptyCrop->enabled);
}
