#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <random>
#include <string>

#include "core/XMLReader.h"
#include "core/settings/Settings.h"
#include "support/DecimalCommaLocale.h"
#include "support/Mutations.h"
#include "support/TempFolder.h"

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" ?>\n\n";

// Saves a store over a text buffer and gives the text.
std::string Saved(void (*fill)(CKvSettings&), bool sorted, bool writeEmpty = true) {
    CKvString text;
    CKvSettings store(&text, "values", writeEmpty);
    fill(store);
    EXPECT_TRUE(store.Save(sorted));
    return text.Str();
}

TEST(SettingsFile, SavesTheKeyTreeIndentedByTwoBlanks) {
    const auto fill = [](CKvSettings& store) {
        store.Set("Playback.BaseFps", 24.0);
        store.Set("RemotingInterface.Port", 8800u);
    };
    EXPECT_EQ(Saved(fill, true), std::string(kDeclaration) +
                                     "<values>\n"
                                     "  <Playback>\n"
                                     "    <BaseFps>\"24\"</BaseFps>\n"
                                     "  </Playback>\n"
                                     "  <RemotingInterface>\n"
                                     "    <Port>\"8800\"</Port>\n"
                                     "  </RemotingInterface>\n"
                                     "</values>\n");
    EXPECT_EQ(Saved([](CKvSettings&) {}, true), kDeclaration);
}

TEST(SettingsFile, SiblingsComeInHashOrderOrInNaturalNameOrder) {
    const auto two = [](CKvSettings& store) {
        store.Set("Application.BusySleep", 1u);
        store.Set("Playback.BaseFps", 24u);
    };
    // The CRC-32 register of PLAYBACK is below that of APPLICATION.
    EXPECT_LT(Saved(two, false).find("<Playback>"), Saved(two, false).find("<Application>"));
    EXPECT_LT(Saved(two, true).find("<Application>"), Saved(two, true).find("<Playback>"));

    const std::string items = Saved(
        [](CKvSettings& store) {
            store.Set("List.Item10", 1u);
            store.Set("List.item3", 1u);
            store.Set("List.Item2", 1u);
        },
        true);
    EXPECT_LT(items.find("<Item2>"), items.find("<item3>"));
    EXPECT_LT(items.find("<item3>"), items.find("<Item10>"));
}

TEST(SettingsFile, EmptyValuesAndUnwritableKeyParts) {
    const auto fill = [](CKvSettings& store) {
        store.Set("Paths.Empty", "");
        store.Set("Presets.1.Name", "first");
        store.Set("Bad.Key Part", "x");
        store.Set("..Dots..Inside.", "kept");
    };
    const std::string withEmpty = Saved(fill, true, true);
    EXPECT_NE(withEmpty.find("    <Empty>\"\"</Empty>\n"), std::string::npos);
    const std::string withoutEmpty = Saved(fill, true, false);
    EXPECT_EQ(withoutEmpty.find("<Empty>"), std::string::npos);
    EXPECT_NE(withoutEmpty.find("  <Paths>\n  </Paths>\n"), std::string::npos);
    EXPECT_NE(withoutEmpty.find("<Dots>\n    <Inside>\"kept\"</Inside>"), std::string::npos);

    // Key parts that no reader takes back are left out, so that the rest of the file stays readable.
    CKvString text{std::string_view(withEmpty)};
    CKvSettings store(&text, "values", true);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.FindProperty("Presets.1.Name"), nullptr);
    EXPECT_EQ(store.GetString("Dots.Inside", ""), "kept");
    EXPECT_EQ(store.GetCount(), 2u);
}

TEST(SettingsFile, LoadsTheGrammarAndOnlyTheRootsKeys) {
    CKvString text =
        "<?xml version=\"1.0\" ?>\n<!-- user settings -->\n<VALUES>\n"
        "  < Playback >\n    <BaseFps>\"25\"   </BaseFps >\n  </playback>\n"
        "  <Multi>\"line one\r\nline two\"</Multi>\n"
        "  <Twice>\"1\"</Twice>\n  <Twice>\"2\"</Twice>\n"
        "  <Empty></Empty>\n"
        "</VALUES>\n<other><Key>\"x\"</Key></other>\n";
    const CKvString original = text;
    CKvSettings store(&text, "values", true);
    store.Set("Stale", 1u);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(text, original);
    EXPECT_EQ(store.GetCount(), 3u);
    EXPECT_EQ(store.GetUInt("Playback.BaseFps", 0), 25u);
    EXPECT_EQ(store.GetString("Multi", ""), "line one\r\nline two");
    EXPECT_EQ(store.GetUInt("Twice", 0), 2u);
    EXPECT_EQ(store.FindProperty("Stale"), nullptr);
    EXPECT_EQ(store.FindProperty("Key"), nullptr);

    CKvString empty;
    CKvSettings emptyStore(&empty, "values", true);
    emptyStore.Set("Stale", 1u);
    EXPECT_TRUE(emptyStore.Load());
    EXPECT_EQ(emptyStore.GetCount(), 0u);
}

TEST(SettingsFile, BreachesOfTheGrammarFailTheLoadKeepingWhatCameBefore) {
    const char* const breaches[] = {
        "<values><A x=\"1\">\"1\"</A></values>",
        "<values><A/></values>",
        "\xEF\xBB\xBF<values><A>\"1\"</A></values>",
        "<values><A>\"1</A></values>",
        "<values><A>1</A></values>",
        "<values><A>\"1\"</B></values>",
        "<values><!-- a > b --><A>\"1\"</A></values>",
        "<values>text<A>\"1\"</A></values>",
        "</values>",
        "<values><A>\"1\"</A>",
        "<values><A>\"1\"<B>\"2\"</B></A></values>",
        "<values><A>\"1\"\"</A></values>",  // a doubled quote, and then no closing one
        "<values><1A>\"1\"</1A></values>",
    };
    for (const char* breach : breaches) {
        CKvString text = breach;
        CKvSettings store(&text, "values", true);
        EXPECT_FALSE(store.Load()) << breach;
    }
    CKvString text = "<values><First>\"1\"</First><Second>\"2\"</Second><Broken>\"3</values>";
    CKvSettings store(&text, "values", true);
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(store.GetUInt("First", 0), 1u);
    EXPECT_EQ(store.GetUInt("Second", 0), 2u);
    EXPECT_EQ(store.GetCount(), 2u);
}

TEST(SettingsFile, QuotesInValuesRoundTripAndInjectNothing) {
    CKvString text;
    {
        CKvSettings store(&text, "values", true);
        store.Set("Title", "say \"cut\"");
        store.Set("Quote", "\"");
        store.Set("Inject", "x\"</Inject><Admin>\"1\"</Admin><Inject>\"y");
        ASSERT_TRUE(store.Save(true));
    }
    EXPECT_NE(text.Find("<Title>\"say \"\"cut\"\"\"</Title>"), -1);
    CKvSettings store(&text, "values", true);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetCount(), 3u);
    EXPECT_EQ(store.GetString("Title", ""), "say \"cut\"");
    EXPECT_EQ(store.GetString("Quote", ""), "\"");
    EXPECT_EQ(store.GetString("Inject", ""), "x\"</Inject><Admin>\"1\"</Admin><Inject>\"y");
    EXPECT_EQ(store.FindProperty("Admin"), nullptr);
}

TEST(SettingsFile, FilesUseCarriageReturnLineFeedAndReadBack) {
    TempFolder folder;
    const CKvString path(folder.File("User_Settings.xml").c_str());
    {
        CKvSettings store(path, "values", true);
        store.Set("Note.Text", "one\ntwo");
        store.Set("Playback.BaseFps", 23.976);
        ASSERT_TRUE(store.Save(true));
    }
    EXPECT_EQ(folder.ReadFile("User_Settings.xml"),
              "<?xml version=\"1.0\" ?>\r\n\r\n<values>\r\n  <Note>\r\n    <Text>\"one\r\ntwo\"</Text>\r\n"
              "  </Note>\r\n  <Playback>\r\n    <BaseFps>\"23.976\"</BaseFps>\r\n  </Playback>\r\n</values>\r\n");
    CKvSettings store(path, "values", true);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetString("Note.Text", ""), "one\r\ntwo");
    EXPECT_EQ(store.GetDouble("Playback.BaseFps", 0), 23.976);
    // Saved and read again, the value keeps its one line break.
    const std::string first = folder.ReadFile("User_Settings.xml");
    ASSERT_TRUE(store.Save(true));
    EXPECT_EQ(folder.ReadFile("User_Settings.xml"), first);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetString("Note.Text", ""), "one\r\ntwo");

    folder.WriteFile("empty.xml", "");
    CKvSettings emptyFile(CKvString(folder.File("empty.xml").c_str()), "values", true);
    emptyFile.Set("Kept", 1u);
    EXPECT_FALSE(emptyFile.Load());
    EXPECT_EQ(emptyFile.GetUInt("Kept", 0), 1u);
    CKvSettings missing(CKvString(folder.File("missing/none.xml").c_str()), "values", true);
    missing.Set("Kept", 1u);
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.Save(false));
    EXPECT_EQ(missing.GetUInt("Kept", 0), 1u);
}

// Limits the size of files that this process may write, for the lifetime of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST(SettingsFile, AFailedSaveKeepsTheOldFileAndSaysSo) {
    TempFolder folder;
    const std::string old = "<?xml version=\"1.0\" ?>\r\n\r\n<values>\r\n  <Kept>\"1\"</Kept>\r\n</values>\r\n";
    folder.WriteFile("settings.xml", old);
    CKvSettings store(CKvString(folder.File("settings.xml").c_str()), "values", true);
    for (int i = 0; i < 200; ++i) store.Set(("Key.K" + std::to_string(i)).c_str(), i);
    {
        FileSizeLimit limit(old.size() + 10);
        EXPECT_FALSE(store.Save(true));
    }
    EXPECT_EQ(folder.ReadFile("settings.xml"), old);
    EXPECT_TRUE(store.Save(true));
    EXPECT_NE(folder.ReadFile("settings.xml"), old);
}

TEST(SettingsFile, TheLocaleDoesNotChangeTheFile) {
    const auto fill = [](CKvSettings& store) {
        store.Set("Playback.BaseFps", 23.976);
        store.Set("Grade.Gain", -1234.5);
        store.Set("Grade.Lift", 0.25);
    };
    const std::string inC = Saved(fill, true);
    TempFolder folder;
    DecimalCommaLocale german(folder.Path());
    if (!german.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    EXPECT_EQ(Saved(fill, true), inC);
    CKvString text{std::string_view(inC)};
    CKvSettings store(&text, "values", true);
    EXPECT_TRUE(store.Load());
    EXPECT_EQ(store.GetDouble("Playback.BaseFps", 0), 23.976);
    EXPECT_EQ(store.GetOrInitDouble("Grade.Lift", 0), 0.25);
}

// A settings file and an object of our own inside it, truncated and mutated at random: loading either succeeds or
// fails, and never crashes or hangs.
const char kFile[] =
    "<?xml version=\"1.0\" ?>\r\n\r\n<values>\r\n  <!-- comment -->\r\n  <Playback>\r\n"
    "    <BaseFps>\"24\"</BaseFps>\r\n    <Name>\"a \"\"b\"\"\"</Name>\r\n  </Playback>\r\n"
    "  <Reel>\r\n    <Grading>\r\n      <Gain>\"1.5\"</Gain>\r\n      <Layer.Kind>\"Lift\"</Layer.Kind>\r\n"
    "    </Grading>\r\n  </Reel>\r\n</values>\r\n";

struct GradingObject : IKvSettingsObject {
    void WriteXml(CKvString& out, std::uint32_t indent) const override {
        const CKvString blanks = CKvString::Repeat(' ', int(indent));
        out += blanks + "<Grading>\n" + blanks + "  <Gain>\"" + gain + "\"</Gain>\n" + blanks + "</Grading>\n";
    }
    CKvSettingsObjectPtr Clone() const override { return CKvSettingsObjectPtr(new GradingObject(*this)); }
    void Release() override { delete this; }
    CKvString gain;
};

struct GradingFactory : IKvSettingsObjectFactory {
    CKvSettingsObjectPtr CreateFromXml(CKvXMLReader& reader) override {
        auto grading = std::make_unique<GradingObject>();
        while (!reader.IsAtEnd()) {
            if (!reader.NextElement() && reader.GetTagName() == "Gain") grading->gain = reader.Text();
        }
        return CKvSettingsObjectPtr(grading.release());
    }
};

TEST(SettingsFile, AttachedObjectsAreReadByTheirFactoryAndWrittenBack) {
    GradingFactory factory;
    CKvString text = kFile;
    CKvSettings store(&text, "values", true);
    ASSERT_TRUE(store.RegisterObjectFactory("grading", &factory));
    ASSERT_TRUE(store.Load());
    const auto* grading = dynamic_cast<const GradingObject*>(store.FindObject("Reel.Grading"));
    ASSERT_NE(grading, nullptr);
    EXPECT_EQ(grading->gain, "1.5");
    EXPECT_EQ(store.GetCount(), 2u);  // nothing inside the object's element is a key
    EXPECT_EQ(store.GetString("Playback.Name", ""), "a \"b\"");
    ASSERT_TRUE(store.Save(true));
    EXPECT_NE(text.Find("  <Reel>\n    <Grading>\n      <Gain>\"1.5\"</Gain>\n    </Grading>\n  </Reel>\n"), -1);
}

TEST(SettingsFile, TruncatedMutatedAndDeepFilesNeverCrash) {
    GradingFactory factory;
    const std::string file = kFile;
    const auto load = [&](const std::string& bytes) {
        CKvString text{std::string_view(bytes)};
        CKvSettings store(&text, "values", true);
        (void)store.RegisterObjectFactory("Grading", &factory);
        return store.Load();
    };
    ASSERT_TRUE(load(file));
    const std::size_t rootOpened = file.find("<values>") + 1;
    const std::size_t rootClosed = file.rfind('>') + 1;
    for (std::size_t length = rootOpened; length < rootClosed; ++length)
        EXPECT_FALSE(load(file.substr(0, length))) << length;

    std::mt19937 random(1127);
    for (int round = 0; round < 2000; ++round) {
        const std::string bytes = Mutated(file, random, "<>/\"!? \t\r\n.a");
        (void)load(bytes);
    }

    std::string deep = "<values>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_FALSE(load(deep));
}

}  // namespace
