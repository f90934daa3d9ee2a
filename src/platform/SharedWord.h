#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

/// Waiting on a 32-bit word in memory that several processes map (a shared block's request and answer words),
/// without polling: the waiter sleeps in the kernel until the writer, having stored a new value, wakes it.

/// Sleeps while `*word` holds `expected`, at most `timeout`. It may return early (a wake, a signal, or a value
/// that changed before the sleep began): the caller reads the word again and decides.
void WaitSharedWord(const std::int32_t* word, std::int32_t expected, std::chrono::microseconds timeout);
/// Wakes every process and thread that waits on `word`. Call it after storing the new value.
void WakeSharedWord(const std::int32_t* word);

}  // namespace platform
