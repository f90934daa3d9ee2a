#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

constexpr std::size_t kBlockBytes = 40;  // the module's thread-local block

void* volatile g_leakSink = nullptr;

/// Allocates a block and forgets it: the leak that the check must find.
[[gnu::noinline]] void LeakOneBlock() {
    g_leakSink = std::malloc(24);
    g_leakSink = nullptr;
}

/// Loads the module, gives its thread-local block on this thread a chunk that starts 16 bytes into a page, and
/// runs the leak check with the block in place. Exits with 0 when the check ran and found the one leak it was
/// given, with 3 when it cannot set that up, with 4 when the check found no leak.
[[noreturn]] void CheckLeaksWithABlockSixteenBytesIntoAPage() {
    platform::DynamicLibrary library;
    std::string error;
    if (!library.Open(TINTARA_THREAD_LOCAL_MODULE, error)) {
        std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
        std::_Exit(3);
    }
    const auto block = reinterpret_cast<char* (*)()>(library.Symbol("ThreadLocalBlock"));
    if (block == nullptr) std::_Exit(3);
    // Without a quarantine the allocator hands this thread's freed chunks of a size, last freed first, to its next
    // requests of that size: the dynamic linker's allocation of the block on the first touch, and the few that come
    // before it on the way there.
    std::vector<void*> kept, chosen;
    kept.reserve(1 << 16);
    chosen.reserve(8);
    while (chosen.size() < chosen.capacity() && kept.size() < kept.capacity()) {
        void* chunk = std::malloc(kBlockBytes);
        (reinterpret_cast<std::uintptr_t>(chunk) % 4096 == 16 ? chosen : kept).push_back(chunk);
    }
    for (void* chunk : chosen) std::free(chunk);
    if (const char* start = block(); reinterpret_cast<std::uintptr_t>(start) % 4096 != 16) {
        std::fprintf(stderr, "the block starts at %p, not 16 bytes into a page\n", static_cast<const void*>(start));
        std::_Exit(3);
    }
    for (void* chunk : kept) std::free(chunk);
    std::vector<void*>().swap(kept);
    std::vector<void*>().swap(chosen);
    LeakOneBlock();
    // The check of a process's end, run here so that its answer can be read; the library stays loaded through it.
    std::_Exit(__lsan_do_recoverable_leak_check() == 1 ? 0 : 4);
}

}  // namespace
#endif

// A loaded library's thread-local block that happens to start 16 bytes into a page made the AddressSanitizer
// read its allocator's own header as the block's bounds, and the leak check at the end of the process then
// crashed on them ("Tracer caught signal 11"), however well every test had gone.
TEST(DynamicLibrary, TheLeakCheckSurvivesAThreadLocalBlockThatStartsSixteenBytesIntoAPage) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the AddressSanitizer's leak check reads the thread-local blocks";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, started with the options below
    const char* set = std::getenv("ASAN_OPTIONS");
    const std::string saved = set ? set : "";
    const std::string withoutQuarantine = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", ((saved.empty() ? "" : saved + ":") + withoutQuarantine).c_str(), 1);
    EXPECT_EXIT(CheckLeaksWithABlockSixteenBytesIntoAPage(), testing::ExitedWithCode(0), "");
    if (set)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
#endif
}
