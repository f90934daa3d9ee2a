#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Error.h"
#include "output/AsyncWriter.h"
#include "support/TempFolder.h"

// Files of 256 KiB with a pattern of their own, so that a file written from another one's buffer shows.
TEST(AsyncWriter, KeepsAtMostItsLimitInFlightAndLandsEveryFileWholeOrReportsItsPath) {
    TempFolder folder;
    constexpr int kFiles = 24;
    constexpr std::size_t kBytes = 256 * 1024;
    const std::string missing = folder.File("missing/f.dpx");
    {
        CKvAsyncWriter writer;
        writer.SetLimit(2);
        for (int file = 0; file <= kFiles; ++file) {
            std::unique_ptr<CKvMemorySink> buffer = writer.GetBuffer();
            ASSERT_TRUE(buffer);
            EXPECT_EQ(buffer->Size(), 0u) << "a pooled buffer comes back empty";
            for (std::size_t i = 0; i < kBytes; ++i) {
                const auto byte = static_cast<std::uint8_t>(i * 7 + file);
                ASSERT_EQ(buffer->Write(&byte, 1), 1u);
            }
            const std::string path = file == kFiles / 2 ? missing : folder.File("f_" + std::to_string(file) + ".dpx");
            writer.QueueWrite(std::move(buffer), CKvString(path.c_str()));
            EXPECT_LE(writer.GetRunningCount(), 3u) << "the limit and the one being queued";
        }
        writer.WaitForAll();
        EXPECT_EQ(writer.GetRunningCount(), 0u);
        const std::unique_ptr<CKvError> error = writer.TakeError();
        ASSERT_TRUE(error);
        EXPECT_NE((error->GetMessage() + error->GetFile()).Find(missing.c_str()), -1) << error->GetMessage().GetText();
        EXPECT_FALSE(writer.TakeError()) << "one failed write, one error";
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(name.rfind("f_", 0), 0u) << "no temporary file stays: " << name;
        const int file = std::stoi(name.substr(2));
        const std::string bytes = folder.ReadFile(name);
        ASSERT_EQ(bytes.size(), kBytes) << name;
        for (std::size_t i = 0; i < kBytes; i += 4099)
            ASSERT_EQ(static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(i * 7 + file))
                << name << " @" << i;
        ++files;
    }
    EXPECT_EQ(files, kFiles);
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}
