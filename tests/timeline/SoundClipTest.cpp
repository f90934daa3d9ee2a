#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/Environment.h"
#include "core/XMLReader.h"
#include "support/Mutations.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/Track.h"

namespace {

class FakeSound : public IKvSoundFile {
public:
    FakeSound(const CKvString& path, std::int64_t samples, bool placeholder = false)
        : m_path(path), m_samples(samples), m_placeholder(placeholder) {}
    [[nodiscard]] const CKvString& GetPath() const override { return m_path; }
    [[nodiscard]] const CKvGuid& GetGuid() const override { return m_guid; }
    void SetGuid(const CKvGuid& guid) override { m_guid = guid; }
    [[nodiscard]] std::int64_t GetSampleCount() const override { return m_samples; }
    [[nodiscard]] double GetSampleRate() const override { return 48000; }
    [[nodiscard]] bool IsPlaceholder() const override { return m_placeholder; }

private:
    CKvString m_path;
    CKvGuid m_guid;
    std::int64_t m_samples;
    bool m_placeholder;
};

// Files that "exist" are listed with their lengths in samples at 48 kHz; everything else is missing.
class FakeOpener : public IKvSoundFileOpener {
public:
    [[nodiscard]] CKvRef<IKvSoundFile> Open(const CKvString& path) override {
        opened.push_back(path.Str());
        const auto found = files.find(path.Str());
        if (found == files.end()) return nullptr;
        return MakeRef<FakeSound>(path, found->second);
    }
    [[nodiscard]] CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames,
                                                       double frameRate) override {
        return MakeRef<FakeSound>(path, static_cast<std::int64_t>(frames / frameRate * 48000), true);
    }

    std::map<std::string, std::int64_t> files;
    std::vector<std::string> opened;
};

std::unique_ptr<CKvSoundClip> ReadSound(const std::string& text, const SKvSoundReadContext& context,
                                        std::unique_ptr<CKvError>& error) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(text.c_str()), false)) return nullptr;
    try {
        if (reader.NextElement()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return CKvSoundClip::ReadXml(reader, error, context, 25.0);
}

// The current project folder ("Timeline.ProjectPath") for the life of a test; the old one comes back after.
class CurrentProject {
public:
    explicit CurrentProject(const char* folder) : m_old(CKvEnvironment::Instance().GetProjectPath()) {
        (void)CKvEnvironment::Instance().SetProjectPath(CKvString(folder));
    }
    ~CurrentProject() { (void)CKvEnvironment::Instance().SetProjectPath(m_old); }

private:
    const CKvString m_old;
};

}  // namespace

TEST(SoundClip, LengthAllowsFiveMillisecondsAndFollowsTheFrameRate) {
    const struct {
        std::int64_t samples;
        std::int32_t frames;
    } cases[] = {{480000, 250}, {480096, 250}, {480480, 251}};  // 10.000 s, 10.002 s, 10.010 s at 25 fps
    for (const auto& [samples, frames] : cases) {
        CKvSoundClip clip(0, MakeRef<FakeSound>("/a.wav", samples), 25.0, -1);
        EXPECT_EQ(clip.GetDuration(), frames) << samples;
        EXPECT_EQ(clip.GetSourceLength(), frames) << samples;
    }
    CKvSoundClip clip(0, MakeRef<FakeSound>("/a.wav", 480000), 25.0, -1);
    clip.SetFrameRate(24.0);
    EXPECT_EQ(clip.GetSourceLength(), 240);
    EXPECT_EQ(clip.GetDuration(), 240);

    // Room follows the source: trimming the head moves the in point.
    CKvTrack track(EKvClipKind::Sound);
    CKvClip* placed =
        track.InsertClip(0, std::make_unique<CKvSoundClip>(0, MakeRef<FakeSound>("/a.wav", 480000), 25.0, -1));
    placed->SetDurationFromEnd(240);
    auto& sound = static_cast<CKvSoundClip&>(*placed);
    EXPECT_EQ(sound.GetSourceIn(), 10);
    EXPECT_EQ(sound.GetHeadRoom(), 10);
    EXPECT_EQ(sound.GetTailRoom(), 0);
    // A rate that no longer fits the clip cuts it, and the track's end follows.
    sound.SetFrameRate(20.0);
    EXPECT_EQ(sound.GetDuration(), 200);
    EXPECT_EQ(track.GetEndFrame(), 210);
}

TEST(SoundClip, VolumeInDecibelsRoundTripsAndAUnityElementReadsAsZero) {
    const CurrentProject project("/project");
    FakeOpener opener;
    opener.files["/project/audio/take.wav"] = 480000;
    std::vector<CKvRef<IKvSoundFile>> sources;
    SKvSoundReadContext context;
    context.opener = &opener;
    context.projectFolder = "/project";
    context.fileFolder = "/comps/";
    context.sources = &sources;
    const std::string element =
        "<sound>\n"
        "  <guid>\"0a1b2c3d-0000-4000-8000-00000000beef\"</guid>\n"
        "  <soundfile>\"audio/take.wav\"</soundfile>\n"
        "  <volume>\"-6.5\"</volume>\n"
        "  <offset>\"0.25\"</offset>\n"
        "  <offsetframes>\"-3\"</offsetframes>\n"
        "  <timelineposition>\"40\"</timelineposition>\n"
        "  <duration>\"100\"</duration>\n"
        "</sound>\n";
    std::unique_ptr<CKvError> error;
    const auto clip = ReadSound(element, context, error);
    ASSERT_TRUE(clip) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(clip->GetSource().GetPath(), "/project/audio/take.wav");
    EXPECT_DOUBLE_EQ(clip->GetVolume(), -6.5);
    EXPECT_EQ(clip->GetOffsetFrames(), -3);
    EXPECT_EQ(sources.size(), 1u);
    CKvString written;
    clip->WriteXml(written, 0);
    EXPECT_EQ(written.Str(), element);  // the path is written relative to the project again

    // A second element of the same file shares the listed source.
    const auto again = ReadSound(element, context, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(&again->GetSource(), &clip->GetSource());
    EXPECT_EQ(opener.opened.size(), 1u);

    // Only a file inside the project folder is written relative to it; letter case counts.
    for (const auto& [file, written] :
         {std::pair{"/project/take.wav", "take.wav"}, std::pair{"/Project/take.wav", "/Project/take.wav"}}) {
        const CKvSoundClip inside(0, MakeRef<FakeSound>(file, 48000), 25.0, -1, "/project");
        CKvString text;
        inside.WriteXml(text, 0);
        EXPECT_NE(text.Str().find("<soundfile>\"" + std::string(written) + "\"</soundfile>"), std::string::npos)
            << text.Str();
    }

    // The unit is the decibel: a clip at unity gain writes 0.
    const CKvSoundClip unity(0, MakeRef<FakeSound>("/b.wav", 48000), 25.0, -1);
    CKvString unityText;
    unity.WriteXml(unityText, 0);
    EXPECT_NE(unityText.Find("<volume>\"0\"</volume>"), -1);
}

TEST(SoundClip, RelativeFilesAreLookedForInTheProjectThenBesideTheCompositionAndMissingOnesStandIn) {
    FakeOpener opener;
    opener.files["/comps/music.wav"] = 96000;
    SKvSoundReadContext context;
    context.opener = &opener;
    context.projectFolder = "/project";
    context.fileFolder = "/comps/";
    std::unique_ptr<CKvError> error;
    const auto beside =
        ReadSound("<sound><soundfile>\"music.wav\"</soundfile><offset>\"1.7\"</offset></sound>", context, error);
    ASSERT_TRUE(beside);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"/project/music.wav", "/comps/music.wav"}));
    EXPECT_EQ(beside->GetSource().GetPath(), "/comps/music.wav");
    EXPECT_EQ(beside->GetAudioOffset(), 1.0);
    EXPECT_EQ(beside->GetDuration(), 50);

    const auto missing =
        ReadSound("<sound><soundfile>\"/gone.wav\"</soundfile><duration>\"30\"</duration></sound>", context, error);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->IsSourceMissing());
    EXPECT_EQ(missing->GetDuration(), 30);

    const auto handles = ReadSound(
        "<sound><soundfile>\"/comps/music.wav\"</soundfile><duration>\"50\"</duration>"
        "<inhandle>\"10\"</inhandle><outhandle>\"5\"</outhandle></sound>",
        context, error);
    ASSERT_TRUE(handles);
    EXPECT_EQ(handles->GetDuration(), 35);

    error.reset();
    EXPECT_FALSE(ReadSound("<sound><volume>\"0\"</volume></sound>", context, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Incomplete sound definition");
}

TEST(SoundClip, GarbledElementsFailWithALineAndNeverCrash) {
    FakeOpener opener;
    opener.files["/a.wav"] = 480000;
    SKvSoundReadContext context;
    context.opener = &opener;
    const CKvSoundClip clip(12, MakeRef<FakeSound>("/a.wav", 480000), 25.0, -1);
    CKvString written;
    clip.WriteXml(written, 0);
    const std::string text = written.Str();
    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(ReadSound(text.substr(0, text.size() / 2), context, error));
    ASSERT_TRUE(error);
    EXPECT_GT(error->GetLine(), 1);
    std::mt19937 random(0x50d);
    for (int round = 0; round < 1500; ++round) {
        error.reset();
        if (const auto read = ReadSound(Mutated(text, random, "<>/\"\n"), context, error)) {
            EXPECT_GT(read->GetDuration(), 0);
        }
    }
}

TEST(SoundClip, AMovedProjectFolderOpensTheSoundAgainAtItsPlaceInTheNewOne) {
    const CurrentProject project("/new/show");
    FakeOpener opener;
    opener.files["/new/show/audio/take.wav"] = 48000 * 4;
    KvSetSoundFileOpener(&opener);
    CKvGuid guid;
    ASSERT_TRUE(guid.FromText("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    auto moved = MakeRef<FakeSound>("/old/show/audio/take.wav", 48000 * 2);
    moved->SetGuid(guid);
    CKvSoundClip clip(0, moved, 25.0, -1, "/old/show");
    CKvSoundClip gone(0, MakeRef<FakeSound>("/old/show/audio/gone.wav", 48000), 25.0, 30, "/old/show");
    CKvSoundClip outside(0, MakeRef<FakeSound>("/elsewhere/music.wav", 48000), 25.0, -1, "/old/show");

    clip.Reload("/new/show");
    gone.Reload("/new/show");
    outside.Reload("/new/show");
    KvSetSoundFileOpener(nullptr);

    EXPECT_EQ(clip.GetSource().GetPath(), "/new/show/audio/take.wav");
    EXPECT_TRUE(clip.GetSource().GetGuid() == guid);
    EXPECT_EQ(clip.GetSourceLength(), 100);  // the file found there is four seconds long
    EXPECT_FALSE(clip.IsSourceMissing());
    EXPECT_EQ(gone.GetSource().GetPath(), "/new/show/audio/gone.wav");
    EXPECT_TRUE(gone.IsSourceMissing());
    EXPECT_EQ(gone.GetDuration(), 30);
    EXPECT_EQ(outside.GetSource().GetPath(), "/elsewhere/music.wav");
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"/new/show/audio/take.wav", "/new/show/audio/gone.wav"}));

    // Written relative to the new folder, as a file read from there would be.
    CKvString written;
    clip.WriteXml(written, 0);
    EXPECT_NE(written.Find("<soundfile>\"audio/take.wav\"</soundfile>"), -1) << written.Str();
}

TEST(SoundClip, ASoundIsWrittenRelativeOnlyToTheCurrentProjectFolder) {
    // A composition made where the project lay in /elsewhere/show: its timeline names that folder, and the sound
    // is found there. Saved here, the timeline names the current project folder, so the sound goes absolute.
    const CurrentProject project("/project");
    FakeOpener opener;
    opener.files["/elsewhere/show/audio/take.wav"] = 48000;
    SKvSoundReadContext context;
    context.opener = &opener;
    context.projectFolder = "/elsewhere/show";
    std::unique_ptr<CKvError> error;
    const auto clip = ReadSound("<sound><soundfile>\"audio/take.wav\"</soundfile></sound>", context, error);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetSource().GetPath(), "/elsewhere/show/audio/take.wav");
    CKvString written;
    clip->WriteXml(written, 0);
    EXPECT_NE(written.Find("<soundfile>\"/elsewhere/show/audio/take.wav\"</soundfile>"), -1) << written.Str();
}
