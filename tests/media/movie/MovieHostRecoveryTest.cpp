#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/Metadata.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/movie/MovieHostAudioDecoder.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movie/MovieHostFrameLoader.h"
#include "media/movie/MovieHostVideoDecoder.h"
#include "media/movies/FileUsage.h"
#include "support/TempFolder.h"

// The main program's side of the movie host against a stand-in child (StandInMovieHost.cc) that speaks the same
// protocol through the same shared blocks and can be made to die on a chosen frame or to fail its open.

namespace {

struct LogLine {
    std::string pid, what, rest;
};

/// What the stand-in wrote about a movie, in order.
std::vector<LogLine> StandInLog(const std::string& movie) {
    std::vector<LogLine> lines;
    std::ifstream log(movie + ".log");
    std::string text;
    while (std::getline(log, text)) {
        std::istringstream fields(text);
        LogLine line;
        fields >> line.pid >> line.what;
        std::getline(fields >> std::ws, line.rest);
        lines.push_back(line);
    }
    return lines;
}

/// Waits, a minute at most, until the stand-in has written `what` about a movie.
bool WaitForStandIn(const std::string& movie, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        for (const LogLine& line : StandInLog(movie))
            if (line.what == what) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class MovieHostRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        CKvMovieHostConnection::SetProgramPath(TINTARA_STANDIN_MOVIE_HOST);
        CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());  // no child of another program stays
    }
    void TearDown() override {
        CKvMovieHostVideoDecoder::SetFrameTimeout(std::chrono::seconds(30));
        CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());
        CKvMovieHostConnection::SetProgramPath(std::string());
    }

    std::string Movie(const std::string& name, const std::string& description) {
        const std::string path = m_folder.File(name);
        std::ofstream(path) << description;
        return path;
    }

    TempFolder m_folder;
};

TEST_F(MovieHostRecovery, AFrameThatKillsTheChildTwiceGivesTheErrorFrameAndPlaybackGoesOn) {
    const std::string movie = Movie("deadly.mov", "width 4\nheight 2\nframes 6\ndies-on 3\n");
    CKvMovieHostFrameLoader::Register();
    {
        CKvFrameCache cache(false, 0, 0);
        std::map<std::uint32_t, std::string> errors;
        std::map<std::uint32_t, int> values;  // the first byte of each picture, -1 for an error frame
        for (const std::uint32_t index : {2u, 3u, 4u}) {
            const CKvString key = CKvString("Video::") + movie.c_str() + "::" + CKvString::FromInt64(index);
            CKvFrameCacheEntry* entry = nullptr;
            bool noPicture = false;
            CKvString error;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while ((entry = cache.Lock(key, kNoCachePosition, noPicture, error, nullptr)) == nullptr &&
                   std::chrono::steady_clock::now() < deadline) {
                cache.NextRound();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_NE(entry, nullptr) << key.GetText();
            const auto* image = dynamic_cast<const CKvImageBuffer*>(entry->GetFrame());
            ASSERT_NE(image, nullptr) << key.GetText();
            errors[index] = entry->GetError().GetText();
            values[index] = image->Attributes().isErrorFrame ? -1 : image->GetRows()[0][0];
            (void)cache.Unlock(key);
        }
        EXPECT_EQ(values[2], 2);
        EXPECT_EQ(values[3], -1);
        EXPECT_EQ(errors[3], "Error reading frame 3 of " + movie + ": the movie host ended while decoding it");
        EXPECT_EQ(values[4], 4) << errors[4];
    }
    CKvFrameCache::SetMovieLoaderFactory(nullptr);

    // Frame 3 was asked of two children, and both died on it; frame 4 came from a third.
    std::vector<std::string> askedFor3, blocks;
    std::string servedFour;
    for (const LogLine& line : StandInLog(movie)) {
        if (line.what == "request" && line.rest.rfind("3 ", 0) == 0) askedFor3.push_back(line.pid);
        if (line.what == "request" && line.rest.rfind("4 ", 0) == 0) servedFour = line.pid;
        if (line.what == "block") blocks.push_back(line.rest);
    }
    ASSERT_EQ(askedFor3.size(), 2u);
    EXPECT_NE(askedFor3[0], askedFor3[1]);
    EXPECT_NE(servedFour, askedFor3[1]);
    EXPECT_NE(servedFour, "");
    // Every block the children made is gone from /dev/shm, though two of them were killed while they held one. A
    // program running beside the test may since have made a block of the same name, in a file of another number.
    EXPECT_EQ(blocks.size(), 3u);
    for (const std::string& block : blocks) {
        std::istringstream fields(block);
        std::string name;
        ino_t number = 0;
        fields >> name >> number;
        struct stat now {};
        if (::stat(("/dev/shm/" + name).c_str(), &now) == 0) {
            EXPECT_NE(now.st_ino, number) << name;
        }
    }
}

}  // namespace

namespace {

/// The request bytes that the stand-in saw for each time it was asked for `frame`, as hex.
std::vector<std::string> RequestsFor(const std::string& movie, std::uint32_t frame) {
    std::vector<std::string> requests;
    for (const LogLine& line : StandInLog(movie)) {
        const std::string prefix = std::to_string(frame) + " ";
        if (line.what == "request" && line.rest.rfind(prefix, 0) == 0)
            requests.push_back(line.rest.substr(prefix.size()));
    }
    return requests;
}

TEST_F(MovieHostRecovery, EachRequestCarriesItsQualityAndIsAnsweredAfresh) {
    const std::string movie = Movie("plain.mov", "width 3\nheight 2\nframes 4\n");
    CKvMovieHostVideoDecoder decoder;
    CKvString error;
    ASSERT_TRUE(decoder.Open(movie.c_str(), error)) << error.GetText();
    EXPECT_EQ(decoder.GetFrameCount(), 4u);

    const CKvRenderQuality half(1, EDepthKind::Max16f, CKvString(), false);
    for (const CKvRenderQuality* quality : {&half, static_cast<const CKvRenderQuality*>(nullptr)}) {
        const std::unique_ptr<CKvImageBuffer> image = decoder.ReadFrame(1, error, quality);
        ASSERT_NE(image, nullptr) << error.GetText();
        EXPECT_EQ(image->GetWidth(), 3u);
        EXPECT_EQ(image->GetRows()[1][11], 1);
        EXPECT_EQ(image->GetMetadata().GetString("Src.FileFormat"), "QuickTime");
    }
    // The same frame at another quality is asked of the child again. The request's bytes, from offset 8 of the
    // block: level, depth kind, width unset (the largest double), its percent flag, height unset, its flags, draft.
    const std::vector<std::string> requests = RequestsFor(movie, 1);
    ASSERT_EQ(requests.size(), 2u);
    const struct {
        std::size_t offset;
        const char* half;
        const char* full;
    } fields[] = {{0, "01000000", "00000000"},
                  {4, "02000000", "00000000"},
                  {8, "ffffffffffffef7f", nullptr},
                  {16, "00", "00"},
                  {20, "ffffffffffffef7f", nullptr},
                  {28, "0000", "0000"},
                  {32, "00", "00"}};
    for (const auto& field : fields) {
        const std::size_t length = std::strlen(field.half);
        EXPECT_EQ(requests[0].substr(field.offset * 2, length), field.half) << "offset " << field.offset + 8;
        EXPECT_EQ(requests[1].substr(field.offset * 2, length), field.full ? field.full : field.half)
            << "offset " << field.offset + 8;
    }
}

TEST_F(MovieHostRecovery, AFrameCarriesTheMoviesFrameNumberRateAndPathAndSoDoesAnErrorFrame) {
    const std::string movie = Movie("take.mov", "width 4\nheight 2\nframes 6\ndies-on 2\n");
    auto loader = MakeRef<CKvMovieHostFrameLoader>();
    CKvString error;
    ASSERT_TRUE(loader->Open(movie.c_str(), error)) << error.GetText();
    // A picture, a frame past the end and a frame whose read fails: a burn-in shows the same of each.
    const struct {
        std::uint32_t frame;
        bool errorFrame;
    } frames[] = {{4, false}, {9, true}, {2, true}};
    for (const auto& [frame, errorFrame] : frames) {
        CKvFrameCacheEntry entry(CKvString("Video::") + movie.c_str() + "::" + CKvString::FromInt(frame), 0, 0,
                                 nullptr);
        auto ticket = loader->CreateTicket(entry, nullptr);
        EXPECT_EQ(ticket->Load(), !errorFrame) << frame << ": " << entry.GetError().GetText();
        CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
        ASSERT_NE(entry.GetFrame(), nullptr);
        EXPECT_EQ(entry.GetFrame()->Attributes().isErrorFrame, errorFrame) << frame;
        const CKvMetadata& metadata = entry.GetFrame()->GetMetadata();
        // The stand-in answers 24 frames a second.
        const struct {
            const char* name;
            std::string value;
        } properties[] = {{"Src.FrameNumber", std::to_string(frame)},
                          {"Src.FrameRate", "24"},
                          {"Src.FilePath", movie},
                          {"Src.FileName", "take.mov"},
                          {"Src.SequencePath", movie},
                          {"Src.SequenceName", "take.mov"},
                          {"Src.PathElement.0", "take"}};
        for (const auto& [name, value] : properties)
            EXPECT_EQ(metadata.GetString(CKvString(name)), value.c_str()) << frame << " " << name;
    }
}

// The desktop's thumbnails ask for a movie's frames as the left eye's, in RGB: the child's one stream answers.
TEST_F(MovieHostRecovery, AFrameAskedForAsAnEyeOrInRgbIsTheMoviesFrame) {
    const std::string movie = Movie("take.mov", "width 4\nheight 2\nframes 6\n");
    auto loader = MakeRef<CKvMovieHostFrameLoader>();
    CKvString error;
    ASSERT_TRUE(loader->Open(movie.c_str(), error)) << error.GetText();
    for (const char* suffix : {"::3", "::3::L", "::3::L::RGBOnly", "::3::R"}) {
        CKvFrameCacheEntry entry(CKvString("Video::") + movie.c_str() + suffix, 0, 0, nullptr);
        auto ticket = loader->CreateTicket(entry, nullptr);
        EXPECT_TRUE(ticket->Load()) << suffix << ": " << entry.GetError().GetText();
        CKvFrameLoaderTicket::InsertInto(std::move(ticket), nullptr);
        ASSERT_NE(entry.GetFrame(), nullptr) << suffix;
        EXPECT_FALSE(entry.GetFrame()->Attributes().isErrorFrame) << suffix;
        EXPECT_EQ(entry.GetFrame()->GetMetadata().GetString(CKvString("Src.FrameNumber")), "3") << suffix;
    }
    CKvFrameCacheEntry bad(CKvString("Video::") + movie.c_str() + "::three", 0, 0, nullptr);
    auto refused = loader->CreateTicket(bad, nullptr);
    EXPECT_FALSE(refused->Load());
    CKvFrameLoaderTicket::InsertInto(std::move(refused), nullptr);
}

// While a clip view shows a movie its loader stays open however long the player rests, since opening it again
// has the child count its frames anew; once no view shows it, it closes half a second after the last look.
TEST_F(MovieHostRecovery, AMovieThatAClipViewShowsStaysOpen) {
    const std::string movie = Movie("shown.mov", "width 4\nheight 2\nframes 6\n");
    auto loader = MakeRef<CKvMovieHostFrameLoader>();
    CKvString error;
    ASSERT_TRUE(loader->Open(movie.c_str(), error)) << error.GetText();
    const std::uint64_t later = CKvClock::Instance().Now() + 60'000'000'000;
    CKvFileUsage::Increment(movie.c_str());
    EXPECT_FALSE(loader->IsExpired(later));
    CKvFileUsage::Decrement(movie.c_str());
    EXPECT_FALSE(loader->IsExpired(later));
    EXPECT_TRUE(loader->IsExpired(later + 2 * CKvMovieHostFrameLoader::kKeepAliveNs));
}

TEST_F(MovieHostRecovery, AFailedOpenSaysWhy) {
    const struct {
        const char* description;
        std::string expected;  // after "Error opening <path>"
    } cases[] = {
        {"error\n", ""},  // a bare "ERROR" answer
        {"error $$$/OoPInstances/Errors/Test=The movie is broken.\n", ": The movie is broken."},
        {"error Plain words\n", ": Plain words"},
    };
    for (const auto& [description, expected] : cases) {
        const std::string movie = Movie("failing.mov", description);
        CKvMovieHostVideoDecoder decoder;
        CKvString error;
        EXPECT_FALSE(decoder.Open(movie.c_str(), error)) << description;
        EXPECT_EQ(error, CKvString(("Error opening " + movie + expected).c_str())) << description;
    }

    CKvMovieHostConnection::SetProgramPath(m_folder.File("no/such/MovieHost"));
    CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());
    CKvMovieHostVideoDecoder decoder;
    CKvString error;
    const std::string movie = Movie("plain.mov", "frames 1\n");
    EXPECT_FALSE(decoder.Open(movie.c_str(), error));
    EXPECT_EQ(error, CKvString(("Error opening " + movie + ": the movie host could not be started").c_str()));
}

}  // namespace

namespace {

// The child opens one movie at a time. While it opens a slow one, another movie's frames still come through its
// block, and closing a third waits for no answer.
TEST_F(MovieHostRecovery, ASlowOpenHoldsUpNeitherAnotherMoviesFramesNorAClose) {
    const std::string playing = Movie("playing.mov", "width 4\nheight 2\nframes 6\n");
    const std::string closing = Movie("closing.mov", "frames 2\n");
    const std::string gate = m_folder.File("slow.go");
    const std::string slow = Movie("slow.mov", "frames 2\nopen-waits-for " + gate + "\n");
    CKvMovieHostVideoDecoder reader;
    auto closed = std::make_unique<CKvMovieHostVideoDecoder>();
    CKvString error;
    ASSERT_TRUE(reader.Open(playing.c_str(), error)) << error.GetText();
    ASSERT_TRUE(closed->Open(closing.c_str(), error)) << error.GetText();
    CKvMovieHostVideoDecoder opening;
    bool opened = false;
    std::atomic<bool> openEnded{false};
    CKvString openError;
    std::thread opener([&] {
        opened = opening.Open(slow.c_str(), openError);
        openEnded = true;
    });
    // The open stays under way until the test lets it answer, however slow the machine.
    EXPECT_TRUE(WaitForStandIn(slow, "open-waits"));
    const std::unique_ptr<CKvImageBuffer> image = reader.ReadFrame(3, error);
    closed.reset();
    // Both came through while the open still waited for its answer, not after it.
    const bool servedDuringTheOpen = !openEnded;
    std::ofstream(gate) << "go";
    opener.join();
    ASSERT_NE(image, nullptr) << error.GetText();
    EXPECT_EQ(image->GetRows()[0][0], 3);
    EXPECT_TRUE(servedDuringTheOpen);
    EXPECT_TRUE(opened) << openError.GetText();
}

// A command whose answer does not come in time ends its child: the answer, come later, would be read as the
// next command's, and every command after it would get the one before it.
TEST_F(MovieHostRecovery, AnAnswerTooLateIsNeverTakenForTheNextCommands) {
    const std::string slow = Movie("slow.mov", "frames 2\nopen-takes 800\n");
    const std::string plain = Movie("plain.mov", "frames 2\n");
    const std::shared_ptr<CKvMovieHostConnection> first = CKvMovieHostConnection::Get();
    std::string reply;
    EXPECT_FALSE(first->Command("OPEN VIDEO DECODER 900001 \"" + slow + "\"", &reply, std::chrono::milliseconds(100)));
    EXPECT_FALSE(first->IsAlive());
    const std::shared_ptr<CKvMovieHostConnection> next = CKvMovieHostConnection::Get();
    ASSERT_TRUE(next->Command("OPEN VIDEO DECODER 900002 \"" + plain + "\"", &reply)) << reply;
    EXPECT_EQ(reply.substr(0, 7), "900002 ") << reply;
    EXPECT_TRUE(next->Command("CLOSE 900002", nullptr));
}

TEST_F(MovieHostRecovery, AnEndedChildLeavesNoPipeOpen) {
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openFiles();
    for (int i = 0; i < 3; ++i) CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());
    EXPECT_EQ(openFiles(), before);
}

// The child reads every packet of a movie to count its frames, so a large file is given longer to open.
TEST_F(MovieHostRecovery, ALargeMovieIsGivenTimeToOpen) {
    CKvMovieHostVideoDecoder::SetFrameTimeout(std::chrono::milliseconds(200));  // opens get 400 ms and more
    const std::string small = Movie("small.mov", "frames 2\nopen-takes 900\n");
    const std::string large = Movie("large.mov", "frames 2\nopen-takes 900\n");
    std::filesystem::resize_file(large, 1'000'000'000);  // 20 s more: time enough for a loaded machine's start
    CKvMovieHostVideoDecoder tooSlow, waitedFor;
    CKvString error;
    EXPECT_FALSE(tooSlow.Open(small.c_str(), error));
    EXPECT_EQ(error, CKvString(("Error opening " + small + ": the movie host did not answer").c_str()));
    EXPECT_TRUE(waitedFor.Open(large.c_str(), error)) << error.GetText();
    // Its frame is given the usual time: 200 ms is short for a round trip on a loaded machine.
    CKvMovieHostVideoDecoder::SetFrameTimeout(std::chrono::seconds(30));
    const std::unique_ptr<CKvImageBuffer> image = waitedFor.ReadFrame(1, error);
    ASSERT_NE(image, nullptr) << error.GetText();
    EXPECT_EQ(image->GetRows()[0][0], 1);
}

}  // namespace

namespace {

/// The first samples that the stand-in was asked for, in order, and by which process.
std::vector<std::pair<std::string, std::uint32_t>> SoundRequests(const std::string& movie) {
    std::vector<std::pair<std::string, std::uint32_t>> requests;
    for (const LogLine& line : StandInLog(movie))
        if (line.what == "sound-request") requests.emplace_back(line.pid, std::stoul(line.rest));
    return requests;
}

TEST_F(MovieHostRecovery, SoundComesInRunsOfAtMost8192AndBigEndianSamplesAreTurned) {
    const std::string movie = Movie("tone.mov", "samples 30000\nchannels 2\nbig-endian 1\n");
    CKvMovieHostAudioDecoder sound;
    CKvString error;
    ASSERT_TRUE(sound.Open(movie.c_str(), error)) << error.GetText();
    EXPECT_EQ(sound.GetSampleRate(), 48000u);
    EXPECT_EQ(sound.GetSampleCount(), 30000u);

    std::vector<float> left(20000), right(20000);
    float* channels[] = {left.data(), right.data()};
    ASSERT_TRUE(sound.ReadSamples(100, 20000, channels, error)) << error.GetText();
    for (std::uint32_t i = 0; i < 20000; i += 997) {
        EXPECT_EQ(left[i], static_cast<float>(100 + i)) << i;
        EXPECT_EQ(right[i], static_cast<float>(100 + i) + 0.25f) << i;
    }
    EXPECT_EQ(right[19999], 20099.25f);
    // The last ten samples are there; eleven from ten before the end are refused before anything is asked.
    ASSERT_TRUE(sound.ReadSamples(29990, 10, channels, error)) << error.GetText();
    EXPECT_EQ(left[9], 29999.0f);
    EXPECT_FALSE(sound.ReadSamples(29990, 11, channels, error));
    std::vector<std::uint32_t> firsts;
    for (const auto& [pid, first] : SoundRequests(movie)) firsts.push_back(first);
    EXPECT_EQ(firsts, (std::vector<std::uint32_t>{100, 8292, 16484, 29990}));  // 8192, 8192, 3616, then 10
}

// A child that says it delivered more samples than a plane holds: the rest of its count would be read from the
// next channel's plane, or past the block.
TEST_F(MovieHostRecovery, AnAnswerThatClaimsMoreThanAPlaneHoldsReadsOnlyThePlane) {
    const std::string movie = Movie("boast.mov", "samples 30000\nchannels 2\nsound-claims 9000\n");
    CKvMovieHostAudioDecoder sound;
    CKvString error;
    ASSERT_TRUE(sound.Open(movie.c_str(), error)) << error.GetText();
    std::vector<float> left(9000), right(9000);
    float* channels[] = {left.data(), right.data()};
    ASSERT_TRUE(sound.ReadSamples(0, 9000, channels, error)) << error.GetText();
    for (const std::uint32_t i : {0u, 8191u, 8192u, 8999u}) {
        EXPECT_EQ(left[i], static_cast<float>(i)) << i;
        EXPECT_EQ(right[i], static_cast<float>(i) + 0.25f) << i;
    }
    std::vector<std::uint32_t> firsts;
    for (const auto& [pid, first] : SoundRequests(movie)) firsts.push_back(first);
    EXPECT_EQ(firsts, (std::vector<std::uint32_t>{0, 8192}));
}

TEST_F(MovieHostRecovery, SoundThatKillsTheChildTwiceGivesItsErrorAndTheNextReadWorks) {
    const std::string movie = Movie("deadly sound.mov", "samples 30000\nsound-dies-on 10000\n");
    CKvMovieHostAudioDecoder sound;
    CKvString error;
    ASSERT_TRUE(sound.Open(movie.c_str(), error)) << error.GetText();
    std::vector<float> samples(100);
    float* channels[] = {samples.data()};
    EXPECT_FALSE(sound.ReadSamples(10000, 100, channels, error));
    EXPECT_EQ(error,
              CKvString(("Error reading the sound of " + movie + ": the movie host ended while decoding it").c_str()));
    ASSERT_TRUE(sound.ReadSamples(20000, 100, channels, error)) << error.GetText();
    EXPECT_EQ(samples[99], 20099.0f);
    const auto requests = SoundRequests(movie);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].first, requests[1].first);
    EXPECT_NE(requests[1].first, requests[2].first);
}

}  // namespace
