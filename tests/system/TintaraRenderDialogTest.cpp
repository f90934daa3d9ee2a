// The render dialog in the real program, driven through the X server: Ctrl+R, a folder typed into its path bar,
// Render; Pause holds the job and Resume goes on; a folder that takes no files ends on its error. A ProRes preset
// chosen from the list with a file name that names a token writes the movie ffprobe expects.

#include <algorithm>
#include <vector>

#include "TintaraFixture.h"
#include "support/Shell.h"

namespace tintara_test {
namespace {

class TintaraRenderDialog : public TintaraScreenFixture {
protected:
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // 240 frames of 256 x 128, each a different grey ramp.
        std::filesystem::create_directories(folder.File("in"));
        for (int frame = 1; frame <= kFrames; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "in/a.%04d.dpx", frame);
            const std::string command = "convert -size 128x256 gradient:'gray(" + std::to_string(frame) +
                                        "%)'-white -rotate 90 -depth 10 '" + folder.File(name) + "' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        WriteSettings(
            "  <RenderNodeDialog>\n    <OutputFormat>\"DPX 16-bit\"</OutputFormat>\n"
            "    <InternalRenderThreads>\"1\"</InternalRenderThreads>\n"
            "    <FileName>\"f_####\"</FileName>\n  </RenderNodeDialog>\n");
    }
    // Clicks the box at (x, y), selects what it holds with the keys `select` once its entry opened, types `text`
    // over it and Return, and gives the dialog `taken` to take it.
    void TypeInto(int x, int y, std::chrono::milliseconds opening, const std::string& select, const std::string& text,
                  std::chrono::milliseconds taken) const {
        Click(x, y);
        std::this_thread::sleep_for(opening);
        Xdotool("key " + select);
        Xdotool("type --delay 10 '" + text + "'");
        Xdotool("key Return");
        std::this_thread::sleep_for(taken);
    }
    // Types the folder into the dialog's path bar.
    void TypeFolder(const std::string& path) const {
        TypeInto(kLeft + 360 + 600, kTop + 78, 600ms, "shift+Home", path, 800ms);
    }
    void PressRender() const { Click(kLeft + 715, kTop + 469); }
    // Opens the drop-down whose top is `top` and picks a row: the list opens below the box, 17 pixels a row.
    void ChooseRow(int top, int row) const {
        Click(kLeft + 460, kTop + top + 10);
        std::this_thread::sleep_for(800ms);
        Click(kLeft + 460, kTop + top + 21 + 8 + 17 * row);
        std::this_thread::sleep_for(500ms);
    }
    // Chooses a preset in the output format list, whose rows are the staged presets by name (the user has none).
    void ChoosePreset(const std::string& name) const {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(TINTARA_STAGE_DIR) + "/settings/output"))
            if (entry.path().extension() == ".kepf") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const auto row = std::find(names.begin(), names.end(), name + ".kepf") - names.begin();
        ASSERT_LT(row, static_cast<std::ptrdiff_t>(names.size())) << name;
        ChooseRow(126, static_cast<int>(row));
    }
    // Types the file-name template into the dialog's name row.
    void TypeName(const std::string& name) const {
        TypeInto(kLeft + 360 + 100, kTop + 107, 300ms, "End shift+Home", name, 500ms);
    }
    // The last status row the program logged for a job.
    std::string LastStatus() const {
        const std::string log = Log();
        const std::size_t at = log.rfind("ended on ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }
    // A DPX file's picture, from the offset its header gives (big-endian, bytes 4 to 7) to the end.
    static std::string PictureData(const std::string& dpx) {
        if (dpx.size() < 8) return {};
        std::size_t offset = 0;
        for (int i = 4; i < 8; ++i) offset = offset << 8 | static_cast<unsigned char>(dpx[i]);
        return offset < dpx.size() ? dpx.substr(offset) : std::string();
    }
    static std::size_t Files(const std::string& path) {
        std::error_code failed;
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path, failed)) count += entry.is_regular_file();
        return count;
    }

    static constexpr int kFrames = 240;
    // The dialog's corner on a 1920 x 1080 screen: the desktop's Output tab, below its tab row.
    static constexpr int kLeft = 0;
    static constexpr int kTop = 22;
};

TEST_F(TintaraRenderDialog, RendersWhatTheDriverRendersPausesAndShowsAFailure) {
    // The ramps sixteen times over, the later ones links to the first: a job long enough that Pause lands in it
    // however fast the frames are written (four times over, the render ended before the click arrived).
    constexpr int kLinked = 16 * kFrames;
    for (int frame = kFrames + 1; frame <= kLinked; ++frame) {
        char name[32], target[32];
        std::snprintf(name, sizeof name, "in/a.%04d.dpx", frame);
        std::snprintf(target, sizeof target, "a.%04d.dpx", (frame - 1) % kFrames + 1);
        std::filesystem::create_symlink(target, folder.File(name));
    }
    tintara = Start({folder.File("in/a.0001.dpx")});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    Xdotool("key ctrl+r");
    std::this_thread::sleep_for(1500ms);
    const std::string out = folder.File("out");
    std::filesystem::create_directories(out);
    TypeFolder(out + "/");
    (void)Screen("dialog.png");
    // Render starts the job at once, and Pause follows before it can have rendered every frame: with one renderer
    // thread (the settings above) these frames take a second or more, where eight render them sooner than a
    // click arrives.
    PressRender();
    std::this_thread::sleep_for(100ms);
    PressRender();  // Pause
    std::this_thread::sleep_for(1s);
    (void)Screen("paused.png");
    const std::size_t held = Files(out);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Files(out), held) << "the paused job wrote on";
    EXPECT_LT(held, static_cast<std::size_t>(kLinked));
    PressRender();  // Resume
    // One renderer writes the 3,840 frames in 20 s or so on a quiet machine; a loaded one takes several times that.
    ASSERT_TRUE(WaitFor([&] { return Files(out) == kLinked; }, Scaled(180s))) << Files(out);

    // The same frames as the driver's.
    const std::string driven = folder.File("driven");
    const std::string command = std::string("'") + TINTARA_RENDER_DRIVER + "' '" + TINTARA_STAGE_DIR +
                                "/settings/output/DPX 16-bit.kepf' '" + driven + "/f_####.dpx' '" +
                                folder.File("in/a.0001.dpx") + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::this_thread::sleep_for(1s);
    for (int frame = 1; frame <= kLinked; frame += 47) {
        char name[32];
        std::snprintf(name, sizeof name, "/f_%04d.dpx", frame);
        const std::string ours = ReadAll(out + name), theirs = ReadAll(driven + name);
        ASSERT_GT(ours.size(), 2048u) << name;
        EXPECT_EQ(PictureData(ours), PictureData(theirs)) << name;
    }

    // A file where the folder of the names should be: an error row and no "Done".
    std::ofstream(folder.File("bad")) << "not a folder";
    TypeFolder(folder.Path());
    Click(kLeft + 360 + 100, kTop + 107);
    Xdotool("key End shift+Home");
    Xdotool("type --delay 10 'bad/f_####'");
    Xdotool("key Return");
    std::this_thread::sleep_for(500ms);
    PressRender();
    std::this_thread::sleep_for(3s);
    (void)Screen("failed.png");
    // The program logs the last status row of every job.
    // The program logs the last status row of every job: this one's names the folder that it could not make.
    const auto last = [&] { return LastStatus(); };
    ASSERT_TRUE(WaitFor([&] { return last().find("bad") != std::string::npos; }, Scaled(10s))) << last();
    EXPECT_EQ(last().find("Done"), std::string::npos) << last();
    EXPECT_EQ(Files(folder.File("bad")), 0u);
}

TEST_F(TintaraRenderDialog, RendersAProResMovieNamedByATokenFromAChosenPreset) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    // 48 frames of 64 x 32 in colour, their time code from 01:00:10:00.
    constexpr int kMovieFrames = 48;
    std::filesystem::create_directories(folder.File("rgb"));
    for (int frame = 1; frame <= kMovieFrames; ++frame) {
        char name[32], code[16];
        std::snprintf(name, sizeof name, "rgb/c.%04d.dpx", frame);
        std::snprintf(code, sizeof code, "01:00:%02d:%02d", 10 + (frame - 1) / 24, (frame - 1) % 24);
        const std::string command = "convert -size 64x32 gradient:'rgb(" + std::to_string(frame * 5) +
                                    ",20,200)'-'rgb(250," + std::to_string(frame * 4) +
                                    ",10)' -type TrueColor -depth 10 -define dpx:television.time.code=" + code + " '" +
                                    folder.File(name) + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    tintara = Start({folder.File("rgb/c.0001.dpx")});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    Xdotool("key ctrl+r");
    std::this_thread::sleep_for(1500ms);
    const std::string out = folder.File("movies");
    std::filesystem::create_directories(out);
    TypeFolder(out + "/");
    ChoosePreset("ProRes 422 HQ");
    ChooseRow(356, 1);  // the time code of the source
    TypeName("grade_{TimeLine.Name}");
    (void)Screen("prores.png");
    PressRender();
    ASSERT_TRUE(WaitFor([&] { return LastStatus().find("Done") != std::string::npos; }, Scaled(120s))) << LastStatus();
    (void)Screen("prores-done.png");

    // The token named the file, and the preset gave its extension; ffprobe reads what the preset chose and the source's
    // time code.
    const std::string movie = out + "/grade_Command Line.MOV";
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written += entry.path().filename().string() + "\n";
    ASSERT_TRUE(std::filesystem::exists(movie)) << written;
    const std::string probed = Shell(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=codec_name,profile,width,height,nb_read_frames:stream_tags=timecode "
        "-of default=noprint_wrappers=1 '" +
        movie + "'");
    for (const char* line :
         {"codec_name=prores", "profile=HQ", "width=64", "height=32", "nb_read_frames=48", "TAG:timecode=01:00:10:00"})
        EXPECT_NE(probed.find(line), std::string::npos) << line << " in\n" << probed;

    // Its pictures are the driver's render of the same frames (numbered from the timeline's frame 0), within
    // what ProRes loses.
    const std::string driven = folder.File("driven");
    const std::string command = std::string("'") + TINTARA_RENDER_DRIVER + "' '" + TINTARA_STAGE_DIR +
                                "/settings/output/DPX 16-bit.kepf' '" + driven + "/f_####.dpx' '" +
                                folder.File("rgb/c.0001.dpx") + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string psnr =
        Shell("ffmpeg -v info -nostats -i '" + movie + "' -framerate 24 -start_number 0 -i '" + driven +
              "/f_%04d.dpx' -lavfi '[0:v]format=rgb48le[a];[1:v]format=rgb48le[b];[a][b]psnr' "
              "-f null - 2>&1");
    // The worst frame's, so that every frame counts.
    const std::size_t at = psnr.find(" min:");
    ASSERT_NE(at, std::string::npos) << psnr;
    const std::string worst = psnr.substr(at + 5, psnr.find(' ', at + 1) - at - 5);
    EXPECT_TRUE(worst == "inf" || std::stod(worst) >= 45.0) << psnr.substr(psnr.rfind("PSNR", at));
}

}  // namespace
}  // namespace tintara_test
