#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "formats/AtomReader.h"
#include "formats/ByteOrder.h"
#include "formats/IffChunkReader.h"
#include "support/TempFolder.h"

using namespace formattest;

namespace {

void PutAtom(std::vector<std::uint8_t>& out, std::uint32_t size, const char* type) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    kvbytes::StoreU32(&out[at], size, true);
    std::copy(type, type + 4, out.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

}  // namespace

TEST(AtomReader, WalksNestedAtomsWithLargeAndOpenEndedSizes) {
    std::vector<std::uint8_t> file;
    PutAtom(file, 16, "ftyp");
    file.resize(16);
    // A moov of 8 + 24: a 64-bit sized "trak" of 16 + 8 bytes inside.
    PutAtom(file, 8 + 24, "moov");
    PutAtom(file, 1, "trak");
    file.resize(file.size() + 8);
    kvbytes::StoreU32(&file[file.size() - 4], 24, true);
    file.resize(file.size() + 8, 0xAB);
    PutAtom(file, 0, "mdat");  // runs to the end
    file.resize(file.size() + 100);
    CKvMemorySource source(file);
    CKvAtomReader reader(source);
    ASSERT_TRUE(reader.FindAtom(FourCc("moov")));
    EXPECT_EQ(reader.DataSize(), 24u);
    EXPECT_EQ(reader.EnterAtom(), FourCc("trak"));
    EXPECT_EQ(reader.DataSize(), 8u);
    std::uint8_t byte = 0;
    EXPECT_TRUE(reader.Read(&byte, 1));
    EXPECT_EQ(byte, 0xAB);
    EXPECT_TRUE(reader.LeaveAtom());
    EXPECT_EQ(reader.EnterAtom(), 0u);  // nothing more inside moov
    EXPECT_TRUE(reader.LeaveAtom());
    EXPECT_EQ(reader.EnterAtom(), FourCc("mdat"));
    EXPECT_EQ(reader.DataSize(), 100u);
    EXPECT_TRUE(reader.LeaveAtom());
    EXPECT_EQ(reader.EnterAtom(), 0u);
    EXPECT_FALSE(reader.LeaveAtom());

    // An atom that claims more than its parent holds ends the walk.
    kvbytes::StoreU32(&file[16], 4000, true);
    CKvMemorySource broken(file);
    CKvAtomReader brokenReader(broken);
    EXPECT_FALSE(brokenReader.FindAtom(FourCc("moov")));
}

TEST(AtomReader, FindsTheMediaHeaderOfAMovieThatFfmpegWrote) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    TempFolder temp;
    const std::string path = temp.File("clip.mov");
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v",
                       "5", "-c:v", "mjpeg", "-video_track_timescale", "2500", path}),
              0);
    CKvAtomReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    ASSERT_TRUE(reader.FindAtom(FourCc("moov")));
    ASSERT_TRUE(reader.FindAtom(FourCc("trak")));
    ASSERT_TRUE(reader.FindAtom(FourCc("mdia")));
    ASSERT_TRUE(reader.FindAtom(FourCc("mdhd")));
    std::uint8_t mdhd[20];
    ASSERT_TRUE(reader.Read(mdhd, sizeof mdhd));
    EXPECT_EQ(kvbytes::LoadU32(mdhd + 12, true), 2500u);  // version 0: the time scale after two dates
    EXPECT_EQ(reader.Depth(), 4u);
    CKvAtomReader missing;
    EXPECT_FALSE(missing.Open(temp.File("none.mov"), error));
    EXPECT_NE(error.find("none.mov"), std::string::npos);
}

TEST(IffChunkReader, ReadsTheGroupAndChunksOfAnAiffFile) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    TempFolder temp;
    const std::string path = temp.File("tone.aiff");
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.05",
                       "-ac", "2", "-c:a", "pcm_s16be", path}),
              0);
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    // The audio probes see the first 512 bytes only.
    CKvIffChunkReader reader(bytes.data(), std::min<std::size_t>(bytes.size(), 512));
    CKvIffChunkHeader form;
    ASSERT_TRUE(reader.ReadChunkHeader(form));
    EXPECT_EQ(form.id, FourCc("FORM"));
    EXPECT_EQ(form.groupType, FourCc("AIFF"));
    EXPECT_EQ(form.size + 8, bytes.size());
    EXPECT_EQ(form.dataPosition, 12u);

    // Over the whole file: the COMM chunk gives channels, frames and bits.
    CKvFileSource file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    CKvIffChunkReader whole(file, 0);
    ASSERT_TRUE(whole.ReadChunkHeader(form));
    bool sawCommon = false, sawSound = false;
    CKvIffChunkHeader chunk;
    while (whole.ReadChunkHeader(chunk)) {
        if (chunk.id == FourCc("COMM")) {
            std::uint8_t common[18];
            ASSERT_TRUE(whole.Read(common, sizeof common));
            EXPECT_EQ(kvbytes::LoadU16(common, true), 2u);
            EXPECT_EQ(kvbytes::LoadU32(common + 2, true), 2400u);
            EXPECT_EQ(kvbytes::LoadU16(common + 6, true), 16u);
            sawCommon = true;
        }
        sawSound = sawSound || chunk.id == FourCc("SSND");
        ASSERT_TRUE(whole.LeaveChunk());
    }
    EXPECT_TRUE(sawCommon && sawSound);
    EXPECT_TRUE(whole.LeaveChunk());   // the FORM group
    EXPECT_FALSE(whole.LeaveChunk());  // nothing open
}

TEST(IffChunkReader, PadsOddChunksAndRefusesChunksThatDoNotFit) {
    // FORM "TEST" holding an odd 3-byte chunk (padded to 4) and then a 2-byte chunk.
    std::vector<std::uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 26,  'T', 'E', 'S', 'T', 'O', 'D', 'D', ' ', 0,
                                   0,   0,   3,   1,   2, 3, 0, 'E', 'V', 'E', 'N', 0,   0,   0,   2,   9,   9};
    CKvIffChunkReader reader(b.data(), b.size());
    CKvIffChunkHeader h;
    ASSERT_TRUE(reader.ReadChunkHeader(h));
    ASSERT_TRUE(reader.ReadChunkHeader(h));
    EXPECT_EQ(h.id, FourCc("ODD "));
    EXPECT_EQ(h.size, 3u);
    ASSERT_TRUE(reader.LeaveChunk());
    ASSERT_TRUE(reader.ReadChunkHeader(h));
    EXPECT_EQ(h.id, FourCc("EVEN"));
    EXPECT_EQ(h.dataPosition, 32u);
    ASSERT_TRUE(reader.LeaveChunk());
    EXPECT_FALSE(reader.ReadChunkHeader(h));  // fewer than 8 bytes left in the group
    ASSERT_TRUE(reader.LeaveChunk());

    kvbytes::StoreU32(&b[16], 100, true);  // ODD now claims more than the group holds
    CKvIffChunkReader broken(b.data(), b.size());
    ASSERT_TRUE(broken.ReadChunkHeader(h));
    EXPECT_FALSE(broken.ReadChunkHeader(h));
}
