// A library with a thread-local block of its own, for the tests that load it at run time. Loaded that way, its
// block is not in the static thread-local area: the dynamic linker allocates it with malloc on each thread's
// first touch.

namespace {

// 40 bytes: small enough for the AddressSanitizer's smallest red zone, so that the block may start 16 bytes into a
// page. The block's only variable, so that its address is the block's.
thread_local char t_block[40];

}  // namespace

extern "C" __attribute__((visibility("default"))) char* ThreadLocalBlock() {
    return t_block;
}
