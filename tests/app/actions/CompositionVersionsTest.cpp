#include <gtest/gtest.h>

#include <filesystem>

#include "app/actions/ActionSet.h"
#include "app/actions/CompositionVersions.h"
#include "composition/Composition.h"
#include "support/TempFolder.h"

namespace {

constexpr const char* kOld = "<KorvexComposition>\n  <old/>\n</KorvexComposition>\n";

bool Exists(const TempFolder& folder, const char* name) {
    return std::filesystem::exists(folder.File(name));
}

}  // namespace

TEST(CompositionVersions, NextNumberFollowsTheLargestPlainNumber) {
    const struct {
        std::vector<const char*> files;
        std::uint32_t next;
    } cases[] = {
        {{}, 1},
        {{"cut.kvcp"}, 1},
        {{"cut.kvcp", "cut_v1.kvcp", "cut_v7.kvcp"}, 8},
        {{"cut_vA.kvcp", "cut_v.kvcp", "cut_v3x.kvcp", "cut_v-2.kvcp"}, 1},
        {{"CUT_V4.KVCP", "cut_v2.kvcp"}, 5},
        {{"other_v9.kvcp", "cut_v9.txt", "cutx_v9.kvcp"}, 1},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        for (const char* name : c.files) folder.WriteFile(name, "x");
        EXPECT_EQ(NextCompositionVersion(folder.File("cut")), c.next) << c.files.size();
    }
}

TEST(CompositionVersions, SavingOverAFileKeepsItAsTheNextVersion) {
    TempFolder folder;
    folder.WriteFile("cut.kvcp", kOld);
    folder.WriteFile("cut_v1.kvcp", "one");
    folder.WriteFile("cut_v7.kvcp", "seven");
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    CKvString error;
    ASSERT_TRUE(SaveCompositionAs(*composition, CKvString(folder.File("cut.kvcp").c_str()), error)) << error.GetText();
    EXPECT_EQ(folder.ReadFile("cut_v8.kvcp"), kOld);
    EXPECT_EQ(folder.ReadFile("cut_v1.kvcp"), "one");
    EXPECT_EQ(folder.ReadFile("cut_v7.kvcp"), "seven");
    EXPECT_NE(folder.ReadFile("cut.kvcp"), kOld);
    EXPECT_NE(folder.ReadFile("cut.kvcp").find("KorvexComposition"), std::string::npos);
}

TEST(CompositionVersions, SavingToANewNameMakesNoVersion) {
    TempFolder folder;
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    CKvString error;
    ASSERT_TRUE(SaveCompositionAs(*composition, CKvString(folder.File("new.kvcp").c_str()), error));
    EXPECT_TRUE(Exists(folder, "new.kvcp"));
    EXPECT_FALSE(Exists(folder, "new_v1.kvcp"));
}

TEST(CompositionVersions, AVersionThatCannotBeKeptStopsTheSave) {
    // A name of 248 bytes can be replaced (its temporary file beside it has 255), but its version's temporary
    // file would have 258, past what any Linux file system takes: the copy fails, for root too.
    const std::string name = std::string(243, 'c') + ".kvcp";
    TempFolder folder;
    folder.WriteFile(name, kOld);
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    CKvString error;
    EXPECT_FALSE(SaveCompositionAs(*composition, CKvString(folder.File(name).c_str()), error));
    EXPECT_NE(std::string(error.GetText()).find("_v1.kvcp"), std::string::npos) << error.GetText();
    EXPECT_EQ(folder.ReadFile(name), kOld);
}
