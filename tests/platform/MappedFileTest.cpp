#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/MappedFile.h"
#include "support/TempFolder.h"

namespace {

constexpr std::size_t kPage = 4096;

std::uint8_t ReadByte(const std::uint8_t* at) {
    return *static_cast<const volatile std::uint8_t*>(at);
}

std::string Pattern(std::size_t bytes) {
    std::string text(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>((i * 7 + i / kPage) & 0xFF);
    return text;
}

}  // namespace

TEST(MappedFile, GivesTheFileBytesAndRefusesWhatCannotBeMapped) {
    TempFolder folder;
    const std::string bytes = Pattern(3 * kPage + 100);
    folder.WriteFile("frame.dpx", bytes);
    platform::UniqueFd fd(platform::OpenCloseOnExec(folder.File("frame.dpx"), O_RDONLY));
    platform::MappedFile view;
    ASSERT_TRUE(view.Map(fd.Get(), bytes.size(), folder.File("frame.dpx")).Ok());
    fd.Reset();  // the view keeps the file
    ASSERT_EQ(view.Bytes().size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Bytes().data()), bytes.size()), bytes);
    EXPECT_FALSE(view.WasCut());

    platform::MappedFile moved = std::move(view);
    EXPECT_TRUE(view.Bytes().empty());
    EXPECT_EQ(moved.Bytes()[kPage + 1], static_cast<std::uint8_t>(bytes[kPage + 1]));

    folder.WriteFile("empty", "");
    platform::UniqueFd empty(platform::OpenCloseOnExec(folder.File("empty"), O_RDONLY));
    EXPECT_TRUE(view.Map(empty.Get(), 0, folder.File("empty")).Ok());
    EXPECT_TRUE(view.Bytes().empty());

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const platform::Status refused = view.Map(pipe[0], kPage, "a pipe");
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_FALSE(refused.Ok());
    EXPECT_NE(refused.message.find("a pipe"), std::string::npos) << refused.message;
    EXPECT_TRUE(view.Bytes().empty());
}

TEST(MappedFile, AFileCutShortWhileMappedReadsAsZerosAndSaysSo) {
    TempFolder folder;
    const std::string bytes(4 * kPage, '\xAB');
    folder.WriteFile("frame.dpx", bytes);
    platform::UniqueFd fd(platform::OpenCloseOnExec(folder.File("frame.dpx"), O_RDWR));
    platform::MappedFile view;
    ASSERT_TRUE(view.Map(fd.Get(), bytes.size(), folder.File("frame.dpx")).Ok());
    // Another program empties the file in place, as `cp` over it would, after a page and ten bytes.
    ASSERT_EQ(::ftruncate(fd.Get(), kPage + 10), 0);
    const std::uint8_t* data = view.Bytes().data();
    EXPECT_EQ(ReadByte(data + 5), 0xAB);
    EXPECT_EQ(ReadByte(data + kPage + 9), 0xAB);
    EXPECT_FALSE(view.WasCut());  // the page that holds the new end is still there
    EXPECT_EQ(ReadByte(data + 2 * kPage + 1), 0);
    EXPECT_TRUE(view.WasCut());
    EXPECT_EQ(ReadByte(data + 4 * kPage - 1), 0);
    EXPECT_EQ(ReadByte(data + 5), 0xAB);  // what came before the cut stays

    // The next view of a whole file starts afresh.
    folder.WriteFile("next.dpx", bytes);
    platform::UniqueFd next(platform::OpenCloseOnExec(folder.File("next.dpx"), O_RDONLY));
    ASSERT_TRUE(view.Map(next.Get(), bytes.size(), folder.File("next.dpx")).Ok());
    EXPECT_EQ(ReadByte(view.Bytes().data() + 3 * kPage), 0xAB);
    EXPECT_FALSE(view.WasCut());
}

TEST(MappedFile, AViewIsInMemoryWhenMappedWhetherOrNotTheFileCacheHeldIt) {
    TempFolder folder;
    const std::string bytes = Pattern(64 * kPage + 7);
    const struct {
        const char* name;
        bool dropFromCache;
        std::size_t fileBytes;  // less than the view: the file was cut short before it was mapped
    } cases[] = {{"cached", false, bytes.size()},
                 {"dropped from the cache", true, bytes.size()},
                 {"dropped and cut short", true, 10 * kPage + 3}};
    for (const auto& [name, dropFromCache, fileBytes] : cases) {
        folder.WriteFile("frame.dpx", bytes.substr(0, fileBytes));
        platform::UniqueFd fd(platform::OpenCloseOnExec(folder.File("frame.dpx"), O_RDONLY));
        if (dropFromCache) {
            ASSERT_EQ(::fdatasync(fd.Get()), 0);
            ASSERT_EQ(::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED), 0);
        }
        platform::MappedFile view;
        ASSERT_TRUE(view.Map(fd.Get(), bytes.size(), folder.File("frame.dpx")).Ok()) << name;
        const std::size_t filePages = (fileBytes + kPage - 1) / kPage;
        std::vector<unsigned char> resident((bytes.size() + kPage - 1) / kPage);
        ASSERT_EQ(::mincore(const_cast<std::uint8_t*>(view.Bytes().data()), bytes.size(), resident.data()), 0);
        for (std::size_t page = 0; page < filePages; ++page)
            ASSERT_TRUE(resident[page] & 1) << name << ": page " << page << " is not in memory";
        const std::uint8_t* data = view.Bytes().data();
        for (std::size_t at = 0; at < fileBytes; at += 997)
            ASSERT_EQ(ReadByte(data + at), static_cast<std::uint8_t>(bytes[at])) << name << " at " << at;
        EXPECT_FALSE(view.WasCut()) << name;
        if (fileBytes < bytes.size()) {
            EXPECT_EQ(ReadByte(data + bytes.size() - 1), 0) << name;
            EXPECT_TRUE(view.WasCut()) << name;
        }
    }
}

TEST(MappedFileDeathTest, ABusErrorOutsideEveryViewStillStopsTheProcess) {
    TempFolder folder;
    folder.WriteFile("kept.dpx", std::string(kPage, 'k'));
    folder.WriteFile("other", std::string(2 * kPage, 'o'));
    const auto faultElsewhere = [&] {
        platform::UniqueFd kept(platform::OpenCloseOnExec(folder.File("kept.dpx"), O_RDONLY));
        platform::MappedFile view;  // puts the handler in place
        if (!view.Map(kept.Get(), kPage, "kept").Ok()) return;
        platform::UniqueFd fd(platform::OpenCloseOnExec(folder.File("other"), O_RDWR));
        void* raw = ::mmap(nullptr, 2 * kPage, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
        if (raw == MAP_FAILED || ::ftruncate(fd.Get(), 0) != 0) return;
        (void)ReadByte(static_cast<const std::uint8_t*>(raw) + kPage);
    };
    EXPECT_DEATH(faultElsewhere(), "");
}
