#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/Metadata.h"
#include "core/PathOps.h"
#include "formats/MetadataTokens.h"
#include "grading/BurnIn.h"
#include "imaging/ImageBuffer.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<CKvFont> DejaVu() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CKvFont::CreateFromMemory(std::move(bytes));
}

CKvBurnInTemplate TimeCodeTemplate() {
    CKvBurnInTemplate burnIn;
    CKvAnnotationDrawing text(100, 200, CKvString("TC {Src.TimeCode}"));
    text.horizontalAnchor = 0;
    text.verticalAnchor = 3;
    text.textSize = 40;
    burnIn.note.textNotes.push_back(text);
    return burnIn;
}

// The box of every pixel that is not clear.
CKvRect Inked(const CKvRasterImage& raster) {
    CKvRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (std::uint32_t y = 0; y < raster.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < raster.GetWidth(); ++x) {
            std::uint8_t r, g, b, a;
            raster.GetPixelRgba8(x, y, r, g, b, a);
            if (a == 0) continue;
            box = {std::min(box.left, std::int32_t(x)), std::min(box.top, std::int32_t(y)),
                   std::max(box.right, std::int32_t(x) + 1), std::max(box.bottom, std::int32_t(y) + 1)};
        }
    return box;
}

std::string Pixels(const CKvRasterImage& raster) {
    std::string bytes;
    for (std::uint32_t y = 0; y < raster.GetHeight(); ++y)
        bytes.append(reinterpret_cast<const char*>(raster.GetRows()[y]), raster.GetWidth() * 4);
    return bytes;
}

}  // namespace

TEST(BurnIn, FileWritesReadsAndWritesTheSameText) {
    TempFolder folder;
    CKvBurnInTemplate burnIn = TimeCodeTemplate();
    burnIn.width = 2048;
    burnIn.height = 858;
    burnIn.note.textNotes[0].backgroundColour = 0x80000000;
    for (const SKvVec2 p : {SKvVec2{10, 10}, {500, 20}, {900, 400}}) burnIn.note.GetDrawing().AddStrokePoint(p);
    burnIn.note.GetDrawing().FinishStroke(2);
    const CKvString path(folder.File("shot.burnin").c_str());
    ASSERT_TRUE(WriteBurnInTemplate(burnIn, path));

    CKvString error;
    const auto read = ReadBurnInTemplate(path, &error);
    ASSERT_TRUE(read) << error.GetText();
    EXPECT_EQ(read->path, path);
    EXPECT_EQ(read->width, 2048u);
    EXPECT_EQ(read->height, 858u);
    ASSERT_EQ(read->note.textNotes.size(), 1u);
    EXPECT_EQ(read->note.textNotes[0].text, "TC {Src.TimeCode}");
    EXPECT_EQ(read->note.textNotes[0].backgroundColour, 0x80000000u);
    EXPECT_EQ(read->note.GetDrawing().Data().contours.size(), 1u);
    EXPECT_EQ(read->ToText(), burnIn.ToText());
}

TEST(BurnIn, RefusesWhatIsNoTemplate) {
    const CKvString valid = TimeCodeTemplate().ToText();
    CKvString zeroWidth = valid, badNote = valid, otherRoot = valid, cut = valid;
    zeroWidth.Replace(CKvString("<width>\"1920\""), CKvString("<width>\"0\""));
    badNote.Replace(CKvString("<textsize>\"40\""), CKvString("<textsize>\"big\""));
    otherRoot.Replace(CKvString("burnin>"), CKvString("look>"));
    cut = cut.Left(cut.GetLength() / 2);
    for (const CKvString& text : {zeroWidth, badNote, otherRoot, cut, CKvString("")}) {
        CKvString error;
        EXPECT_FALSE(CKvBurnInTemplate::Parse(text, error)) << text.GetText();
        EXPECT_FALSE(error.IsEmpty()) << text.GetText();
    }
    CKvString error;
    EXPECT_FALSE(ReadBurnInTemplate(CKvString("/nonexistent/x.burnin"), &error));
    EXPECT_NE(error.Find("/nonexistent/x.burnin"), -1) << error.GetText();
}

TEST(BurnIn, TokensAreFilledAndTheLayoutScalesToThePicture) {
    auto font = DejaVu();
    ASSERT_TRUE(font);
    CKvBurnInTemplate burnIn = TimeCodeTemplate();
    burnIn.SetFrameRate(25);
    CKvMetadata metadata;
    metadata.Add(CKvString("Src.TimeCode"), CKvString("01:02:03:04"));

    // The template is laid out for 1920 x 1080; drawn at half size, the text is the same text drawn at half the
    // size and half the position.
    auto drawn = CKvRasterImage::Create(960, 540, 4, true);
    auto expected = CKvRasterImage::Create(960, 540, 4, true);
    ASSERT_TRUE(drawn && expected);
    drawn->Fill(0);
    expected->Fill(0);
    RenderAnnotationBurnIn(burnIn, *drawn, drawn->Bounds(), metadata, *font);
    expected->DrawTextClipped("TC 01:02:03:04", {50, 100}, expected->Bounds(), *font, 20, 0xFFFFFFFF, 0, 3, nullptr);
    EXPECT_EQ(Pixels(*drawn), Pixels(*expected));
    const CKvRect box = Inked(*drawn);
    EXPECT_GE(box.left, 50);
    EXPECT_GE(box.top, 100);
    EXPECT_LT(box.bottom, 100 + 2 * 20);
    EXPECT_GT(box.right, 50 + 100);  // fourteen characters of about 11 pixels

    // Right-aligned, bottom-anchored text ends at its point; a background fills behind it; the area clips.
    burnIn.note.textNotes[0].horizontalAnchor = 1;
    burnIn.note.textNotes[0].verticalAnchor = 4;
    burnIn.note.textNotes[0].x = 1900;
    burnIn.note.textNotes[0].y = 1060;
    burnIn.note.textNotes[0].backgroundColour = 0xFF0000FF;  // opaque red
    drawn->Fill(0);
    RenderAnnotationBurnIn(burnIn, *drawn, {0, 0, 960, 500}, metadata, *font);
    const CKvRect right = Inked(*drawn);
    EXPECT_LE(right.right, 960);
    EXPECT_LE(right.bottom, 500);
    std::uint8_t r, g, b, a;
    drawn->GetPixelRgba8(right.left, right.top, r, g, b, a);  // a corner of the background
    EXPECT_EQ(r, 255);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(g, 0);
}

TEST(BurnIn, ThePipelineTokenShowsThePicturesLogInNotesAndTemplates) {
    auto font = DejaVu();
    ASSERT_TRUE(font);
    auto picture = CKvImageBuffer::Create(
        16, 16, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, false, true));
    ASSERT_TRUE(picture);
    picture->GetPipeline().Clear();
    picture->GetPipeline().AddText("Read /shots/a.1001.dpx");
    picture->GetPipeline().AddText("Converted to RGBA float");
    picture->GetMetadata().Add(CKvString("Src.FileName"), CKvString("a.1001.dpx"));

    CKvBurnInTemplate burnIn = TimeCodeTemplate();
    burnIn.note.textNotes[0].text = CKvString("{Src.FileName}: {Internal.Pipeline}");
    CKvBurnInTemplate literal = TimeCodeTemplate();
    literal.note.textNotes[0].text = CKvString("a.1001.dpx: Read /shots/a.1001.dpx\nConverted to RGBA float\n");

    auto drawn = CKvRasterImage::Create(960, 540, 4, true);
    auto expected = CKvRasterImage::Create(960, 540, 4, true);
    ASSERT_TRUE(drawn && expected);
    expected->Fill(0);
    RenderAnnotationBurnIn(literal, *expected, expected->Bounds(), CKvMetadata(), *font);
    ASSERT_FALSE(Inked(*expected).IsEmpty());
    for (const bool asNote : {false, true}) {
        drawn->Fill(0);
        if (asNote)
            RenderAnnotationBurnIn(burnIn.note, 1920, 1080, *drawn, drawn->Bounds(), *picture, {960, 540}, 24.0, *font);
        else
            RenderAnnotationBurnIn(burnIn, *drawn, drawn->Bounds(), *picture, {960, 540}, *font);
        EXPECT_EQ(Pixels(*drawn), Pixels(*expected)) << (asNote ? "note" : "template");
    }
}

TEST(BurnIn, EachStrokeFitsThePictureByItsScaleMode) {
    auto font = DejaVu();
    ASSERT_TRUE(font);
    // A stroke from (10, 40) to (90, 60) of a 100 x 100 drawing, on a picture of 200 x 100 shown at half size in an
    // area that starts 20 pixels in. The ends by hand, in picture pixels, then halved and moved by 20.
    CKvAnnotation note;
    note.GetDrawing().SetLineWeight(2);
    CKvContour& stroke = note.GetDrawing().ActiveContour();
    stroke.AppendPoint(std::make_unique<CKvDrawingPoint>(SKvVec2{10, 40}, 0));
    stroke.AppendPoint(std::make_unique<CKvDrawingPoint>(SKvVec2{90, 60}, 0));
    auto picture = CKvImageBuffer::Create(
        8, 8, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, false, true));
    ASSERT_TRUE(picture);
    const struct {
        std::uint32_t mode;
        std::array<std::uint32_t, 4> anchors;
        CKvRect box;
    } cases[] = {
        {0, {}, {20 + 10, 20, 20 + 90, 30}},            // stretched: (20, 40) to (180, 60)
        {1, {}, {20 + 30, 20, 20 + 70, 30}},            // scale 1, centred: (60, 40) to (140, 60)
        {2, {}, {20, 0, 120, 50}},                      // the bounds fill the picture
        {3, {}, {20, 0, 120, 25}},                      // the smaller scale of 2.5 and 5: (0, 0) to (200, 50)
        {4, {0, 0, 1, 0}, {20 + 55, 20, 20 + 95, 30}},  // the right edge follows the border: (110, 40) to (190, 60)
    };
    auto drawn = CKvRasterImage::Create(140, 60, 4, true);
    ASSERT_TRUE(drawn);
    for (const auto& c : cases) {
        stroke.scaleMode = c.mode;
        stroke.anchors = c.anchors;
        drawn->Fill(0);
        RenderAnnotationBurnIn(note, 100, 100, *drawn, {20, 0, 120, 50}, *picture, {200, 100}, 24.0, *font);
        const CKvRect box = Inked(*drawn);
        EXPECT_NEAR(box.left, c.box.left, 1.5) << c.mode;
        EXPECT_NEAR(box.top, c.box.top, 1.5) << c.mode;
        EXPECT_NEAR(box.right, c.box.right, 1.5) << c.mode;
        EXPECT_NEAR(box.bottom, c.box.bottom, 1.5) << c.mode;
    }
}

TEST(BurnIn, ShippedTemplatesReadAndNameOnlyKnownTokens) {
    const fs::path folder = fs::path(TINTARA_SOURCE_DIR) / "data" / "burn-in";
    std::vector<CKvString> known;
    for (const auto& token : MetadataTokenTable())
        if (token && !token->IsEmpty()) known.push_back(*token);
    int templates = 0, withTimeCode = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".burnin") continue;
        ++templates;
        CKvString error;
        const auto burnIn = ReadBurnInTemplate(CKvString(entry.path().c_str()), &error);
        ASSERT_TRUE(burnIn) << error.GetText();
        ASSERT_FALSE(burnIn->note.textNotes.empty()) << entry.path();
        for (const CKvAnnotationDrawing& text : burnIn->note.textNotes) {
            withTimeCode += text.text.Find("TimeCode}") >= 0;
            for (int open = text.text.FindChar('{'); open >= 0; open = text.text.FindChar('{', open + 1)) {
                const int close = text.text.FindChar('}', open);
                ASSERT_GT(close, open) << text.text.GetText();
                const CKvString token = text.text.Mid(open + 1, close - open - 1);
                EXPECT_TRUE(std::any_of(known.begin(), known.end(),
                                        [&](const CKvString& k) { return k.EqualsNoCase(token.GetText()); }))
                    << token.GetText() << " in " << entry.path();
            }
        }
    }
    EXPECT_GE(templates, 3);
    EXPECT_GE(withTimeCode, 1);
}
