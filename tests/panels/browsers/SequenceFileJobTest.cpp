#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "core/Crc32.h"
#include "media/reels/Reel.h"
#include "panels/browsers/desktop/SequenceFileJob.h"
#include "support/TempFolder.h"

namespace {

// A folder reel of the stills below `root`, as the "each subtree" view mode makes it.
std::unique_ptr<CKvReel> FolderReel(const std::string& root, const std::vector<std::string>& names) {
    auto reel = std::make_unique<CKvReel>(CKvString(root + "*+subtree"), EMediaKind::NumberedStill);
    for (const auto& name : names) reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(root + name)));
    return reel;
}

std::unique_ptr<CKvReel> Sequence(const TempFolder& folder, const std::string& sub, int count) {
    auto reel = std::make_unique<CKvReel>(CKvString(folder.File(sub + "shot.#.dpx")), EMediaKind::NumberedStill);
    for (int i = 0; i < count; ++i) {
        const std::string name = sub + "shot." + std::to_string(1001 + i) + ".dpx";
        folder.WriteFile(name, "frame " + std::to_string(i));
        reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(folder.File(name))));
    }
    return reel;
}

std::uint32_t CrcOf(const std::string& bytes) {
    return CKvCrc32::Compute(bytes.data(), bytes.size());
}

}  // namespace

TEST(SequenceFileJob, RenamedNamesFollowThePatternTheStartAndTheWidth) {
    const struct {
        const char* pattern;
        std::int32_t digits;
        std::uint32_t count, start, index;
        const char* name;
    } cases[] = {
        {"shot.####.dpx", 4, 10, 1, 9, "shot.0010.dpx"},  // a run takes the number at its width
        {"shot.##.dpx", 4, 10, 123, 0, "shot.123.dpx"},   // a longer number keeps all its digits
        {"plate.dpx", 4, 10, 7, 2, "plate0009.dpx"},      // no run: before the extension at the digits
        {"plate.dpx", 4, 1, 7, 0, "plate.dpx"},           // one file without a run: exactly that name
        {"still.####.tif", 4, 1, 5, 0, "still.0005.tif"},
        {"a##b#", 4, 3, 1, 1, "a##b#"},  // runs apart: no number, so every file wants one name
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKvSequenceFileJob::RenamedName(c.pattern, c.digits, c.count, c.start, c.index), c.name) << c.pattern;
}

TEST(SequenceFileJob, CopyAndMoveOfAReelThatSpansSubfoldersKeepTheSubfolders) {
    for (const ESequenceOperation kind : {ESequenceOperation::Copy, ESequenceOperation::Move}) {
        TempFolder folder;
        folder.WriteFile("reel/day1/a.0001.dpx", "day one");
        folder.WriteFile("reel/day2/a.0001.dpx", "day two, longer");
        auto reel = FolderReel(folder.File("reel/"), {"day1/a.0001.dpx", "day2/a.0001.dpx"});
        CKvSequenceFileJob job(kind, CKvSequenceFileJob::FilesOf(*reel), CKvString(folder.File("out")));
        job.SetVerify(true);
        std::atomic<bool> stop{false};
        ASSERT_TRUE(job.RunPass(stop));
        EXPECT_TRUE(job.GetFailures().empty());
        EXPECT_EQ(CrcOf(folder.ReadFile("out/day1/a.0001.dpx")), CrcOf("day one"));
        EXPECT_EQ(CrcOf(folder.ReadFile("out/day2/a.0001.dpx")), CrcOf("day two, longer"));
        EXPECT_EQ(std::filesystem::exists(folder.File("reel/day1/a.0001.dpx")), kind == ESequenceOperation::Copy);
        EXPECT_FALSE(std::filesystem::exists(folder.File("out/a.0001.dpx")));
    }
}

TEST(SequenceFileJob, EveryTargetIsLookedAtForAnOverwriteNotOnlyTheFirst) {
    TempFolder folder;
    auto reel = Sequence(folder, "src/", 3);
    folder.WriteFile("dst/shot.1003.dpx", "older");
    CKvSequenceFileJob job(ESequenceOperation::Copy, CKvSequenceFileJob::FilesOf(*reel), CKvString(folder.File("dst")));
    EXPECT_EQ(job.CountExistingTargets(), 1u);
}

TEST(SequenceFileJob, ARenameRetryGivesEachFileTheNumberOfItsPlace) {
    TempFolder folder;
    auto reel = Sequence(folder, "", 3);
    folder.WriteFile("take.0011.dpx", "in the way");  // blocks the second file's new name
    CKvSequenceFileJob job(ESequenceOperation::Rename, CKvSequenceFileJob::FilesOf(*reel), CKvString(folder.Path()));
    job.SetRenamePattern("take.####.dpx", 4, 10);
    std::atomic<bool> stop{false};
    ASSERT_TRUE(job.RunPass(stop));
    ASSERT_EQ(job.GetFailures().size(), 1u);
    EXPECT_EQ(job.GetFailures()[0].file, 1u);
    EXPECT_NE(job.GetFailures()[0].message.Str().find("take.0011.dpx"), std::string::npos);
    EXPECT_EQ(folder.ReadFile("take.0011.dpx"), "in the way");  // never replaced
    EXPECT_EQ(folder.ReadFile("shot.1002.dpx"), "frame 1");

    ASSERT_EQ(::unlink(folder.File("take.0011.dpx").c_str()), 0);
    ASSERT_TRUE(job.RunPass(stop));
    EXPECT_TRUE(job.GetFailures().empty());
    EXPECT_EQ(folder.ReadFile("take.0010.dpx"), "frame 0");
    EXPECT_EQ(folder.ReadFile("take.0011.dpx"), "frame 1");
    EXPECT_EQ(folder.ReadFile("take.0012.dpx"), "frame 2");
}

TEST(SequenceFileJob, ADiskThatFillsMidCopyLeavesEverySourceAndNamesTheFile) {
    TempFolder folder;
    const std::string disk = folder.File("small");
    std::filesystem::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small disk";
    auto reel = std::make_unique<CKvReel>(CKvString(folder.File("src/big.#.dpx")), EMediaKind::NumberedStill);
    const std::string frame(24 * 1024, 'x');
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "src/big." + std::to_string(i) + ".dpx";
        folder.WriteFile(name, frame + std::to_string(i));
        reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(folder.File(name))));
    }
    for (const ESequenceOperation kind : {ESequenceOperation::Copy, ESequenceOperation::Move}) {
        CKvSequenceFileJob job(kind, CKvSequenceFileJob::FilesOf(*reel),
                               CKvString(disk + "/" + (kind == ESequenceOperation::Copy ? "c" : "m")));
        job.SetVerify(true);
        std::atomic<bool> stop{false};
        ASSERT_TRUE(job.RunPass(stop));
        EXPECT_FALSE(job.GetFailures().empty());
        for (const auto& failure : job.GetFailures())
            EXPECT_NE(failure.message.Str().find("No space left"), std::string::npos) << failure.message.Str();
        for (int i = 1; i <= 4; ++i) {
            const std::string name = "src/big." + std::to_string(i) + ".dpx";
            if (kind == ESequenceOperation::Copy || std::filesystem::exists(folder.File(name))) {
                EXPECT_EQ(folder.ReadFile(name), frame + std::to_string(i)) << name;
            }
        }
        // A move removes only what reached the small disk whole.
        std::uint32_t present = 0;
        for (int i = 1; i <= 4; ++i)
            present += std::filesystem::exists(folder.File("src/big." + std::to_string(i) + ".dpx"));
        if (kind == ESequenceOperation::Move) {
            EXPECT_EQ(present, job.GetFailures().size());
        }
        ASSERT_EQ(::umount2(disk.c_str(), MNT_DETACH), 0);
        ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
    }
    ::umount2(disk.c_str(), MNT_DETACH);
}

TEST(SequenceFileJob, DeletingASequenceOfLinksRemovesTheLinksAndNeverWhatTheyPointTo) {
    TempFolder folder;
    folder.WriteFile("keep/shot.1001.dpx", "precious");
    folder.WriteFile("links/.keep", "");
    ASSERT_EQ(::symlink(folder.File("keep/shot.1001.dpx").c_str(), folder.File("links/shot.1001.dpx").c_str()), 0);
    auto reel = std::make_unique<CKvReel>(CKvString(folder.File("links/shot.#.dpx")), EMediaKind::NumberedStill);
    reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(folder.File("links/shot.1001.dpx"))));
    CKvSequenceFileJob job(ESequenceOperation::Delete, CKvSequenceFileJob::FilesOf(*reel),
                           CKvString(folder.File("links")));
    std::atomic<bool> stop{false};
    ASSERT_TRUE(job.RunPass(stop));
    EXPECT_TRUE(job.GetFailures().empty());
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File("links/shot.1001.dpx")));
    EXPECT_EQ(folder.ReadFile("keep/shot.1001.dpx"), "precious");
}
