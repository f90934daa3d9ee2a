#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileLock.h"
#include "support/TempFolder.h"

TEST(FileLock, OneHolderAtATimeNamedInTheFileAndFreedWhenItGoes) {
    TempFolder folder;
    const std::string path = folder.File("Tintara.lock");
    {
        platform::FileLock first;
        ASSERT_TRUE(first.TryLock(path)) << "the first takes it";
        EXPECT_EQ(platform::FileLock::ReadHolder(path), ::getpid());
        platform::FileLock second;
        const platform::Status refused = second.TryLock(path);
        EXPECT_EQ(refused.code, EWOULDBLOCK) << refused.message;
        EXPECT_FALSE(second.IsHeld());
        // The refused one leaves the holder's name as it was.
        EXPECT_EQ(platform::FileLock::ReadHolder(path), ::getpid());
    }
    platform::FileLock again;
    EXPECT_TRUE(again.TryLock(path)) << "a holder that went frees it";
}

TEST(FileLock, AKilledHolderLeavesItFree) {
    TempFolder folder;
    const std::string path = folder.File("Tintara.lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::FileLock lock;
        const char said = lock.TryLock(path) ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(said, 'y');
    platform::FileLock mine;
    EXPECT_EQ(mine.TryLock(path).code, EWOULDBLOCK);
    EXPECT_EQ(platform::FileLock::ReadHolder(path), child);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(mine.TryLock(path));
    EXPECT_EQ(platform::FileLock::ReadHolder(path), ::getpid());
}
