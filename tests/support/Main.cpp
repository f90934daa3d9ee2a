#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

/// A run split into shards has chosen its tests by the time the environment is set up: from then on the shard's
/// variables go, so that a test that runs this program again for one test of its own (in a namespace, as a
/// writer of its parent's) runs that test, not the part of it that this shard would take.
class ForgetShards : public testing::Environment {
public:
    void SetUp() override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

/// Every test program runs with a home and settings folder of its own, made afresh and removed at its end: nothing
/// a test writes through the user's folders (the settings, the log, the movie host's log, the last command line)
/// reaches the real ones, and no test reads what another run, or the person at the machine, left there.
class TemporaryHome {
public:
    TemporaryHome() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tintara-test-home-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        const std::string config = m_folder + "/.config";
        std::filesystem::create_directories(config);
        setenv("HOME", m_folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    ~TemporaryHome() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

}  // namespace

// The AddressSanitizer finds the bounds of a loaded library's thread-local block by a guess that this C library
// does not fit: the block is an ordinary allocation here, and when it happens to start 16 bytes into a page, the
// guess takes the allocator's own header for the block's start and size, and the leak check at exit crashes on
// them ("Tracer caught signal 11"). Every other block it records with no size and never scans, so the guess goes
// and nothing is lost: the blocks stay roots of the check as the dynamic linker's allocations.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
    // Numbers in files never depend on the locale, and a closed peer is an error, not a signal.
    std::setlocale(LC_ALL, "C");
    std::signal(SIGPIPE, SIG_IGN);
    const TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ForgetShards);
    return RUN_ALL_TESTS();
}
