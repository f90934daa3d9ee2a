#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/CpuFeatures.h"
#include "core/Environment.h"
#include "core/LogFile.h"
#include "core/settings/ObservableSettings.h"
#include "support/TempFolder.h"

namespace {

// A staged installation in a temporary folder, with the user folder in the same temporary configuration home.
class EnvironmentTest : public testing::Test {
protected:
    [[nodiscard]] std::string Install() const { return m_folder.File("install/"); }
    [[nodiscard]] std::string User() const { return m_folder.UserFolder(); }

    void WriteInstall(const std::string& name, const std::string& text) const {
        m_folder.WriteFile("install/" + name, text);
    }
    void WriteUser(const std::string& name, const std::string& text) const {
        m_folder.WriteFile(UserRelative(name), text);
    }
    [[nodiscard]] std::string ReadUser(const std::string& name) const { return m_folder.ReadFile(UserRelative(name)); }
    [[nodiscard]] std::string UserRelative(const std::string& name) const {
        return User().substr(m_folder.Path().size()) + name;
    }
    void WriteGlobalSettings(const std::string& elements) const {
        WriteInstall("settings/Global_Settings.xml", "<values>\n" + elements + "</values>\n");
    }
    [[nodiscard]] std::unique_ptr<CKvEnvironment> Make(const SKvProgramIdentity& identity = kTintaraIdentity) const {
        return std::make_unique<CKvEnvironment>(identity, CKvString(Install()));
    }

    TempFolder m_folder;
};

std::vector<std::string> Strings(const std::vector<CKvString>& list) {
    std::vector<std::string> strings;
    for (const CKvString& s : list) strings.push_back(s.Str());
    return strings;
}

TEST_F(EnvironmentTest, WithoutGlobalSettingsEverythingTakesItsDefault) {
    auto environment = Make();
    EXPECT_EQ(environment->GetProductName().Str(), "Velmora Tintara RX6");
    EXPECT_EQ(environment->GetInstallFolder().Str(), Install());
    EXPECT_EQ(environment->GetUserFolder().Str(), User());
    EXPECT_EQ(environment->GetLogFile().GetPath().Str(), User() + "log/Tintara.log");
    EXPECT_EQ(environment->GetLogFolder().Str(), User() + "log/");
    EXPECT_EQ(environment->GetSettingsFolder().Str(), User() + "settings/");
    EXPECT_EQ(environment->GetJobQueuePath().Str(), User() + "jobs/");
    EXPECT_EQ(environment->GetLocalizationPath().Str(), Install() + "resources/dict/");
    EXPECT_EQ(environment->GetResourcePath().Str(), Install() + "resources/");
    EXPECT_EQ(environment->GetShaderPath().Str(), Install() + "shaders/");
    EXPECT_EQ(environment->GetUIPath().Str(), Install() + "UI/");
    EXPECT_EQ(environment->GetPresetFile(CKvEnvironment::EPreset::Crop).Str(), Install() + "settings/Crop.svps");
    EXPECT_EQ(environment->GetPresetFile(CKvEnvironment::EPreset::DefaultLook).Str(),
              Install() + "settings/Default.look");
    EXPECT_EQ(Strings(environment->GetLutFolders()), (std::vector<std::string>{User() + "LUTs", Install() + "LUTs/"}));
    EXPECT_EQ(Strings(environment->GetScriptFolders()),
              (std::vector<std::string>{User() + "scripts", Install() + "scripts/"}));
    EXPECT_TRUE(environment->GetStereoNamingPairs().empty());
    EXPECT_TRUE(std::filesystem::is_directory(User() + "settings"));  // created so that saving at exit succeeds

    environment->GetUserSettings().Set(CKvString("Playback.BaseFps"), 25.0);
    environment->GetUserSettings().Set(CKvString("RenderDialog.FileName"), "");  // a text the user cleared
    environment.reset();
    const std::string log = ReadUser("log/Tintara.log");
    EXPECT_NE(log.find("[GlobalSettings]  Loading user settings from " + User() + "settings/User_Settings.xml\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[GlobalSettings]  Failed to load user settings, using default values.\n"), std::string::npos);
    EXPECT_NE(log.find("[GlobalSettings]  Last object UID: 0x"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(User() + "settings/User_Settings.xml"));

    // The next run reads what the last one saved.
    environment = Make();
    EXPECT_EQ(environment->GetUserSettings().GetDouble(CKvString("Playback.BaseFps"), 0), 25.0);
    EXPECT_EQ(environment->GetUserSettings().GetString(CKvString("RenderDialog.FileName"), CKvString("render_####")),
              "");
}

TEST_F(EnvironmentTest, UserSettingsThatDoNotReadAreKeptBesideTheDefaultsSavedAtExit) {
    // A byte-order mark from an editor: the reader refuses the whole file.
    const std::string edited = "\xEF\xBB\xBF<values>\n<Playback.BaseFps value=\"25\"/>\n</values>\n";
    WriteUser("settings/User_Settings.xml", edited);
    auto environment = Make();
    EXPECT_EQ(environment->GetUserSettings().GetDouble(CKvString("Playback.BaseFps"), 24.0), 24.0);
    environment.reset();
    EXPECT_EQ(ReadUser("settings/User_Settings.xml.unreadable"), edited);
    EXPECT_NE(ReadUser("log/Tintara.log")
                  .find("[GlobalSettings]  The unreadable user settings are kept as " + User() +
                        "settings/User_Settings.xml.unreadable\n"),
              std::string::npos);

    // A second file that does not read is kept beside the first.
    WriteUser("settings/User_Settings.xml", "<values>\n<Playback.BaseFps value=\"30\"/>\n");
    environment = Make();
    environment.reset();
    EXPECT_EQ(ReadUser("settings/User_Settings.xml.unreadable"), edited);
    EXPECT_EQ(ReadUser("settings/User_Settings.xml.unreadable.2"), "<values>\n<Playback.BaseFps value=\"30\"/>\n");
    std::filesystem::remove(User() + "settings/User_Settings.xml.unreadable.2");

    // A file that reads stays where it is.
    std::filesystem::remove(User() + "settings/User_Settings.xml.unreadable");
    environment = Make();
    environment.reset();
    EXPECT_FALSE(std::filesystem::exists(User() + "settings/User_Settings.xml.unreadable"));
}

TEST_F(EnvironmentTest, AnUnreadableUserSettingsFileIsKeptAsideRatherThanOverwritten) {
    // A hand edit gone wrong: the closing tag is misspelt, so nothing after the first value can be trusted.
    const std::string unreadable =
        "<values>\n  <Playback>\n    <BaseFps>\"25\"</BaseFps>\n  </Playbak>\n"
        "  <Timeline>\n    <ProjectPath>\"/projects/a\"</ProjectPath>\n  </Timeline>\n</values>\n";
    WriteUser("settings/User_Settings.xml", unreadable);
    auto environment = Make();
    EXPECT_EQ(environment->GetUserSettings().GetDouble(CKvString("Playback.BaseFps"), 0), 0.0)
        << "the defaults, as the log says";
    environment->GetUserSettings().Set(CKvString("Playback.Loop"), true);
    environment.reset();

    EXPECT_EQ(ReadUser("settings/User_Settings.xml.unreadable"), unreadable);
    EXPECT_NE(ReadUser("settings/User_Settings.xml").find("Loop"), std::string::npos) << "saved at exit";
    const std::string log = ReadUser("log/Tintara.log");
    EXPECT_NE(log.find("[GlobalSettings]  Failed to load user settings, using default values.\n"), std::string::npos);
    EXPECT_NE(log.find("[GlobalSettings]  The unreadable user settings are kept as " + User() +
                       "settings/User_Settings.xml.unreadable\n"),
              std::string::npos)
        << log;
}

TEST_F(EnvironmentTest, GlobalSettingsMoveFoldersAndExpandVariables) {
    setenv("LUTROOT", "/x", 1);
    setenv("LOGROOT", (m_folder.Path() + "logs").c_str(), 1);
    WriteGlobalSettings(
        "  <LUTPaths>\"D:\\luts; E:\\more\\ ;%LUTROOT%\\a\"</LUTPaths>\n"
        "  <ScriptPaths>\" ; \"</ScriptPaths>\n"
        "  <Log>\"%LOGROOT%\\Mine.log\"</Log>\n"
        "  <ShaderPath>\"/opt/shaders\"</ShaderPath>\n"
        "  <Timeline>\n"
        "    <ProjectPath>\"/projects/a\"</ProjectPath>\n"
        "  </Timeline>\n");
    auto environment = Make();
    unsetenv("LUTROOT");
    unsetenv("LOGROOT");
    EXPECT_EQ(Strings(environment->GetLutFolders()),
              (std::vector<std::string>{User() + "LUTs", "D:/luts/", "E:/more/", "/x/a/"}));
    EXPECT_EQ(Strings(environment->GetScriptFolders()),  // nothing but blanks: the installation's folder
              (std::vector<std::string>{User() + "scripts", Install() + "scripts"}));
    EXPECT_EQ(environment->GetLogFile().GetPath().Str(), m_folder.Path() + "logs/Mine.log");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() + "logs"));
    EXPECT_EQ(environment->GetShaderPath().Str(), "/opt/shaders/");
    EXPECT_EQ(environment->GetProjectPath().Str(), "/projects/a");
}

TEST_F(EnvironmentTest, PresetsAndStereoNamesComeFromTheUserFolderFirst) {
    WriteUser("settings/Crop.svps", "crop");
    WriteInstall("settings/Resample.svps", "resample");
    WriteUser("settings/StereoNaming.svps", "L R\nLEFT RIGHT\n\nlonely\n  _left\t_right  \n");
    auto environment = Make();
    EXPECT_EQ(environment->GetPresetFile(CKvEnvironment::EPreset::Crop).Str(), User() + "settings/Crop.svps");
    EXPECT_EQ(environment->GetPresetFile(CKvEnvironment::EPreset::Resample).Str(),
              Install() + "settings/Resample.svps");
    std::vector<std::string> pairs;
    for (const auto& [left, right] : environment->GetStereoNamingPairs())
        pairs.push_back(left.Str() + "|" + right.Str());
    // LEFT contains L and goes first; _left contains no earlier name (the test is case-sensitive).
    EXPECT_EQ(pairs, (std::vector<std::string>{"LEFT|RIGHT", "L|R", "_left|_right"}));

    std::filesystem::remove(User() + "settings/StereoNaming.svps");
    WriteInstall("settings/StereoNaming.svps", "_L _R\n");
    environment = Make();
    ASSERT_EQ(environment->GetStereoNamingPairs().size(), 1u);
    EXPECT_EQ(environment->GetStereoNamingPairs()[0].left, "_L");
}

TEST_F(EnvironmentTest, LutsAreFoundByNameInTheFirstFolderThatHoldsThem) {
    WriteUser("LUTs/a.cube", "user");
    WriteInstall("LUTs/A.CUBE", "install");
    WriteInstall("LUTs/b.3dl", "install");
    WriteInstall("LUTs/folder.cube/x", "a folder is no LUT");
    WriteUser("settings/burn-in/slate.burnin", "");
    WriteUser("settings/burn-in/notes.txt", "");
    auto environment = Make();
    EXPECT_EQ(Strings(environment->GetLutNames()), (std::vector<std::string>{"a.cube", "b.3dl"}));
    EXPECT_EQ(environment->ResolveLutPath(CKvString("A.Cube"), CKvString()).Str(), User() + "LUTs/a.cube");
    EXPECT_EQ(environment->ResolveLutPath(CKvString("b.3dl"), CKvString()).Str(), Install() + "LUTs/b.3dl");
    EXPECT_EQ(environment->ResolveLutPath(CKvString("c.cube"), CKvString("/base")).Str(), "/base/c.cube");
    EXPECT_EQ(environment->ResolveLutPath(CKvString("c.cube"), CKvString()).Str(), "c.cube");
    WriteInstall("LUTs/c.cube", "new");
    EXPECT_EQ(environment->ResolveLutPath(CKvString("c.cube"), CKvString()).Str(),
              "c.cube");  // until the cache is cleared
    environment->ClearLutCache();
    EXPECT_EQ(environment->ResolveLutPath(CKvString("c.cube"), CKvString()).Str(), Install() + "LUTs/c.cube");
    EXPECT_EQ(Strings(environment->GetBurnInPresets()),
              (std::vector<std::string>{User() + "settings/burn-in/slate.burnin"}));

    WriteInstall("scripts/tool.kvs", "");
    EXPECT_EQ(environment->FindInScriptFolders(CKvString("tool.kvs")).Str(), Install() + "scripts/tool.kvs");
    EXPECT_EQ(environment->FindInScriptFolders(CKvString("none.kvs")).Str(), "none.kvs");
}

TEST_F(EnvironmentTest, LutNamesResolveFromSeveralThreadsWhileTheListIsRescanned) {
    WriteInstall("LUTs/a.cube", "install");
    auto environment = Make();
    // Engines on render threads resolve names while the user rescans: under the thread sanitizer a listing
    // filled without its lock shows up here.
    std::vector<std::jthread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                EXPECT_EQ(environment->ResolveLutPath(CKvString("a.cube"), CKvString()).Str(),
                          Install() + "LUTs/a.cube");
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        environment->ClearLutCache();
        EXPECT_EQ(environment->GetLutNames().size(), 1u);
    }
}

TEST_F(EnvironmentTest, PathsAreWrittenRelativeToTheProjectFolder) {
    auto environment = Make();
    EXPECT_TRUE(environment->SetProjectPath(CKvString("/projects/show")));
    EXPECT_FALSE(environment->SetProjectPath(CKvString("/projects/show/")));
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {{"/projects/show/a.kvcp", ".", "a.kvcp"},
                 {"/projects/show/shots/b.dpx", "./shots/", "b.dpx"},
                 {"/projects/showreel/c.dpx", "/projects/showreel/", "c.dpx"},
                 {"/other/d.dpx", "/other/", "d.dpx"}};
    for (const auto& [path, folder, name] : cases) {
        CKvString outFolder, outName;
        environment->SplitPathRelativeToProject(CKvString(path), outFolder, outName);
        EXPECT_EQ(outFolder.Str(), folder) << path;
        EXPECT_EQ(outName.Str(), name) << path;
    }
}

TEST_F(EnvironmentTest, YuvMatricesFollowTheChosenCoefficients) {
    auto environment = Make();
    auto& settings = environment->GetUserSettings();
    settings.Set(CKvString("ColorTransforms.YUV.Coefficients"), 7u);
    EXPECT_EQ(environment->GetYuvCoefficients(), (std::array<float, 3>{0.30f, 0.59f, 0.11f}));  // FCC
    settings.Set(CKvString("ColorTransforms.YUV.Coefficients"), 2u);
    const auto m = environment->CreateYuvToRgbMatrix();
    // Rec. 709 by hand: R = Y + 1.575 (Cr - 0.5), B = Y + 1.8558 (Cb - 0.5).
    const double expected[3][4] = {
        {1, 0, 1.575, -0.7875}, {1, -0.18703268, -0.46783268, 0.32743268}, {1, 1.8558, 0, -0.9279}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(m[row][column], expected[row][column], 1e-6) << row << "," << column;
    // Grey stays grey.
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(m[row][0] * 0.5 + m[row][1] * 0.5 + m[row][2] * 0.5 + m[row][3], 0.5, 1e-6);
}

TEST_F(EnvironmentTest, TheUserSettingsRestrictTheProcessorFeatures) {
    WriteUser("settings/User_Settings.xml",
              "<values>\n  <System>\n    <CPU>\n      <EnableAVX>\"0\"</EnableAVX>\n"
              "    </CPU>\n  </System>\n</values>\n");
    auto environment = Make();
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    EXPECT_FALSE(features.IsEnabled(10));  // AVX
    EXPECT_EQ(features.IsEnabled(ECpuFeature::AVX2), features.IsDetected(static_cast<int>(ECpuFeature::AVX2)));
    for (const int always : {6, 8, 9, 12, 13, 15, 16, 17, 18, 19}) EXPECT_FALSE(features.IsEnabled(always)) << always;
}

TEST_F(EnvironmentTest, TheMovieHostKeepsAFolderOfItsOwn) {
    auto environment = Make(kMovieHostIdentity);
    EXPECT_EQ(environment->GetProductName().Str(), "Velmora Utility RX6");
    EXPECT_TRUE(environment->GetUserFolder().EndsWith("/Velmora/Utility/6.0/"));
    EXPECT_EQ(environment->GetLogFile().GetPath(), environment->GetUserFolder() + "log/Utility.log");
}

TEST(Environment, TheInstallationIsTheParentOfTheProgramsFolder) {
    TempFolder folder;
    CKvEnvironment environment;
    environment.SetSaveAtExit(false);
    EXPECT_EQ(environment.GetInstallFolder(), TINTARA_STAGE_DIR "/");
    EXPECT_EQ(environment.GetUserFolder().Str(), folder.UserFolder());
}

}  // namespace
