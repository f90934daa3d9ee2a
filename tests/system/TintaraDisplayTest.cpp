// The displays that the system tests start: each on a number that no other run holds meanwhile, also from a
// network namespace of its own, where another run's server is out of sight but for its files; a killed run's
// number is free again for the next.

#include "TintaraFixture.h"

namespace tintara_test {
namespace {

// Set in a run of this binary that only holds a display: the file that takes its name, the first number it tries,
// and the file whose appearance ends it.
constexpr const char* kHolder = "TINTARA_DISPLAY_HOLDER";
constexpr const char* kFirst = "TINTARA_DISPLAY_FIRST";
constexpr const char* kRelease = "TINTARA_DISPLAY_RELEASE";

/// Whether no run claims the number now.
bool Unclaimed(int number) {
    const int claim = ::open(Display::ClaimPath(number).c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = claim < 0 || ::flock(claim, LOCK_EX | LOCK_NB) == 0;
    if (claim >= 0) ::close(claim);
    return free;
}

/// A number from a stretch that this process's pid picks, high above those that the other runs take, that nobody
/// claims and that has no X files, as the next number has none: -1 when there is none.
int UntouchedNumber() {
    const auto untouched = [](int number) {
        return Unclaimed(number) && !std::filesystem::exists(Display::LockPath(number)) &&
               !std::filesystem::exists(Display::SocketPath(number));
    };
    for (int number = Display::kLast - 1 - int(::getpid() % 300); number > Display::kLast - 400; --number)
        if (untouched(number) && untouched(number + 1)) return number;
    return -1;
}

struct TintaraDisplay : testing::Test {
    /// In a holder, holds a display until the release file appears, and says so.
    static bool HoldingOnly() {
        const char* nameFile = std::getenv(kHolder);
        if (nameFile == nullptr) return false;
        const Display display(std::atoi(std::getenv(kFirst)));
        EXPECT_FALSE(display.Name().empty()) << "Xvfb did not start";
        const std::string part = std::string(nameFile) + ".part";
        std::ofstream(part) << display.Name();
        std::filesystem::rename(part, nameFile);
        EXPECT_TRUE(WaitFor([] { return std::filesystem::exists(std::getenv(kRelease)); }, 600s));
        return true;
    }

    /// A run of this test in this binary that holds a display from `first` on until `Release`, in a network
    /// namespace of its own when `inOwnNetwork` gives the command for it; its display's name once it has one.
    std::string StartHolder(const std::string& inOwnNetwork, int first = Display::kFirst) {
        const std::string index = std::to_string(holders.size());
        const std::string nameFile = folder.File("name-" + index);
        const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
        const std::vector<std::string> environment{std::string(kHolder) + "=" + nameFile,
                                                   std::string(kFirst) + "=" + std::to_string(first),
                                                   std::string(kRelease) + "=" + folder.File("release")};
        const std::string output = folder.File("holder-" + index + ".txt");
        if (inOwnNetwork.empty())
            holders.push_back(std::make_unique<Child>(self, std::vector<std::string>{filter}, environment, output));
        else
            holders.push_back(std::make_unique<Child>(
                "/bin/sh", std::vector<std::string>{"-c", inOwnNetwork + " '" + self + "' " + filter}, environment,
                output));
        (void)WaitFor([&] { return !ReadAll(nameFile).empty() || holders.back()->Wait(0s); });
        return ReadAll(nameFile);
    }
    /// Ends the holders; each must have held its display to the end.
    void Release() {
        folder.WriteFile("release", "");
        for (std::size_t index = 0; index < holders.size(); ++index) {
            const std::optional<int> status = holders[index]->Wait();
            EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n"
                                               << ReadAll(folder.File("holder-" + std::to_string(index) + ".txt"));
        }
    }

    TempFolder folder;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::unique_ptr<Child>> holders;
};

// Xvfb's own pick sees only the abstract sockets of its namespace: each of two runs in a namespace of its own
// took ":0", and the later one replaced the earlier one's socket file.
TEST_F(TintaraDisplay, RunsInNetworkNamespacesOfTheirOwnTakeNumbersApart) {
    if (HoldingOnly()) return;
    const std::string unshare = OwnNetworkCommand();
    if (unshare.empty()) GTEST_SKIP() << "no network namespace can be made here";
    const std::string first = StartHolder(unshare);
    const std::string second = StartHolder(unshare);
    ASSERT_FALSE(first.empty() || second.empty()) << first << " " << second;
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second})
        EXPECT_TRUE(Display::SocketAnswers(std::stoi(name.substr(1)))) << name;
    Release();
}

// A server that claims nothing holds the first number, seen through its socket file only (Xvfb's own pick makes
// no lock file, and its abstract socket is out of a namespace's sight) or through its lock file only.
TEST_F(TintaraDisplay, ANumberThatAnotherServerHoldsIsPassedOver) {
    if (HoldingOnly()) return;
    const int number = UntouchedNumber();
    ASSERT_GT(number, 0) << "no free display number";
    const std::string unshare = OwnNetworkCommand();
    if (!unshare.empty()) {
        const std::string name = ":" + std::to_string(number);
        const char* argv[] = {"Xvfb", name.c_str(), "-displayfd", "1",   "-screen",
                              "0",    "64x64x24",   "-nolisten",  "tcp", nullptr};
        const std::string said = folder.File("lockless.txt");
        const pid_t lockless = SpawnTiedToTest("Xvfb", const_cast<char**>(argv), nullptr, said.c_str(), false);
        ASSERT_GT(lockless, 0);
        EXPECT_TRUE(WaitFor([&] { return ReadAll(said) == std::to_string(number) + "\n"; }));
        const std::string taken = StartHolder(unshare, number);
        EXPECT_GT(taken.empty() ? 0 : std::stoi(taken.substr(1)), number)
            << "took the number of a server out of its sight: " << taken;
        Release();
        ::kill(lockless, SIGTERM);
        ::waitpid(lockless, nullptr, 0);
    }
    // A lock file that names a live process: this one.
    char lock[16];
    std::snprintf(lock, sizeof lock, "%10d\n", int(::getpid()));
    ASSERT_FALSE(std::filesystem::exists(Display::LockPath(number)));
    std::ofstream(Display::LockPath(number)) << lock;
    {
        const Display display(number);
        EXPECT_FALSE(display.Name().empty());
        EXPECT_NE(display.Name(), ":" + std::to_string(number));
    }
    std::filesystem::remove(Display::LockPath(number));
}

// The killed run's server dies with it and leaves its lock and socket files behind, which the next run replaces.
TEST_F(TintaraDisplay, AKilledRunsNumberIsFreeForTheNext) {
    if (HoldingOnly()) return;
    const int number = UntouchedNumber();
    ASSERT_GT(number, 0) << "no free display number";
    const std::string name = ":" + std::to_string(number);
    ASSERT_EQ(StartHolder("", number), name);
    holders.back()->Signal(SIGKILL);
    (void)holders.back()->Wait();
    ASSERT_TRUE(WaitFor([&] { return Unclaimed(number); })) << "the killed run's server still holds the number";
    EXPECT_TRUE(std::filesystem::exists(Display::LockPath(number)));
    EXPECT_FALSE(Display::SocketAnswers(number));
    const Display next(number);
    EXPECT_EQ(next.Name(), name);
}

}  // namespace
}  // namespace tintara_test
