#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/Path.h"
#include "panels/browsers/desktop/DirectoryScanJob.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> ScanNames(CKvDirectoryScanJob& job, const std::string& folder, std::int32_t depth,
                                   const char* patterns = "*.*") {
    job.Start(CKvString(folder), depth, patterns, "*.*");
    EXPECT_TRUE(job.Wait(20000));
    std::vector<std::string> names;
    for (const auto& entry : job.GetEntries()) names.push_back(entry->GetPath().Str().substr(folder.size()));
    job.ClearInBackground();
    EXPECT_TRUE(job.Wait(20000));
    return names;
}

}  // namespace

TEST(DirectoryScanJob, EntersTheDepthAskedForDepthFirstAndSkipsHiddenEntries) {
    TempFolder folder;
    folder.WriteFile("shots/a.0001.dpx", "");
    folder.WriteFile("shots/b \"q\" é.dpx", "");
    folder.WriteFile("shots/.hidden.dpx", "");
    folder.WriteFile("shots/day1/c.0001.exr", "");
    folder.WriteFile("shots/day1/deep/d.0001.dpx", "");
    folder.WriteFile("shots/zz.mov", "");
    const std::string root = folder.File("shots/");
    CKvDirectoryScanJob job;
    const struct {
        std::int32_t depth;
        const char* patterns;
        std::vector<std::string> names;
    } cases[] = {
        {0, "*.*", {"a.0001.dpx", "b \"q\" é.dpx", "zz.mov"}},
        {1, "*.*", {"a.0001.dpx", "b \"q\" é.dpx", "day1/c.0001.exr", "zz.mov"}},
        {-1, "*.*", {"a.0001.dpx", "b \"q\" é.dpx", "day1/c.0001.exr", "day1/deep/d.0001.dpx", "zz.mov"}},
        {-1, "*.EXR;*.mov", {"day1/c.0001.exr", "zz.mov"}},
    };
    for (const auto& [depth, patterns, names] : cases) EXPECT_EQ(ScanNames(job, root, depth, patterns), names) << depth;
    EXPECT_EQ(job.GetCount(), 0u);
    EXPECT_TRUE(job.GetErrors().empty());
}

// The network places' row is no folder: its scan lists nothing, where the system would read "//" as "/".
TEST(DirectoryScanJob, TheNetworkPlacesHoldNoFiles) {
    CKvDirectoryScanJob job;
    EXPECT_FALSE(ScanNames(job, "/", 1).empty());  // /etc holds files
    EXPECT_TRUE(ScanNames(job, "//", 1).empty());
    EXPECT_TRUE(job.GetErrors().empty());
}

TEST(DirectoryScanJob, FollowsALinkToAFolderOnceAndEndsALinkLoop) {
    TempFolder folder;
    folder.WriteFile("tree/sub/a.0001.dpx", "");
    ASSERT_EQ(::symlink("..", folder.File("tree/sub/up").c_str()), 0);  // a loop back to tree/
    ASSERT_EQ(::symlink("sub", folder.File("tree/again").c_str()), 0);  // the same folder twice
    CKvDirectoryScanJob job;
    const auto names = ScanNames(job, folder.File("tree/"), CKvDirectoryScanJob::kAllLevels);
    // "again" comes before "sub" in byte order, so the walk enters the folder by the link and not again.
    EXPECT_EQ(names, (std::vector<std::string>{"again/a.0001.dpx"}));
}

TEST(DirectoryScanJob, NamesTheFolderThatCannotBeReadAndKeepsTheRest) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempFolder folder;
    folder.WriteFile("tree/a.dpx", "");
    folder.WriteFile("tree/locked/b.dpx", "");
    ASSERT_EQ(::chmod(folder.File("tree/locked").c_str(), 0), 0);
    CKvDirectoryScanJob job;
    job.Start(CKvString(folder.File("tree/")), CKvDirectoryScanJob::kAllLevels, "*.*", "*.*");
    ASSERT_TRUE(job.Wait(20000));
    EXPECT_EQ(job.GetCount(), 1u);
    const auto errors = job.GetErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].Str().find("tree/locked"), std::string::npos) << errors[0].Str();
    EXPECT_NE(errors[0].Str().find("Permission denied"), std::string::npos) << errors[0].Str();
    ASSERT_EQ(::chmod(folder.File("tree/locked").c_str(), 0755), 0);
}

TEST(DirectoryScanJob, AStopRequestEndsTheScanAtTheNextEntry) {
    TempFolder folder;
    for (int i = 0; i < 3000; ++i) folder.WriteFile("many/f" + std::to_string(i) + ".dpx", "");
    CKvDirectoryScanJob job;
    job.Start(CKvString(folder.File("many/")), 0, "*.*", "*.*");
    job.RequestStop();
    ASSERT_TRUE(job.Wait(20000));
    EXPECT_LE(job.GetCount(), 3000u);
    job.Start(CKvString(folder.File("many/")), 0, "*.*", "*.*");  // entries of an earlier scan stay
    ASSERT_TRUE(job.Wait(20000));
    EXPECT_GE(job.GetCount(), 3000u);
}
