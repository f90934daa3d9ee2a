#pragma once

#include <cstdint>
#include <vector>

#include "core/RunTimeTypeInfo.h"
#include "core/String.h"

/// Where a seek counts from. The numbers are those that callers have always passed.
enum class ESeekOrigin : int { Start = 0, Current = 1, End = 2 };

/// A byte stream that files and memory buffers share: image writers and exporters write into it without knowing
/// where the bytes go. Not shared between threads.
class CKvByteSink : public CKvRunTimeTypeInfo {
public:
    CKvByteSink() { AddTypeId<CKvByteSink>(); }
    CKvByteSink(const CKvByteSink&) = default;
    CKvByteSink& operator=(const CKvByteSink&) = default;
    ~CKvByteSink() override = default;

    /// Writes at the current position and moves it on; returns the bytes written.
    virtual std::uint64_t Write(const void* data, std::uint64_t length) = 0;
    /// Moves the position and returns the new one; an origin it cannot serve leaves the position as it is.
    virtual std::uint64_t Seek(std::int64_t offset, ESeekOrigin origin) = 0;
    [[nodiscard]] virtual std::uint64_t Position() = 0;
    /// The total size in bytes.
    [[nodiscard]] virtual std::uint64_t Size() = 0;
    /// For a sink in memory that holds nothing yet: the bytes it holds, for a writer that builds its whole output
    /// there (and then seeks to its end) rather than copying it in. Null for every other sink.
    [[nodiscard]] virtual std::vector<std::uint8_t>* GetEmptyMemory() { return nullptr; }
    /// A name for messages; empty by default.
    [[nodiscard]] virtual const CKvString& Name() const { return CKvString::EmptyString(); }

    /// Writes the text (with "\n" appended when asked) with every line end made CR LF, as the text files that
    /// peers read expect; true when every byte was written.
    [[nodiscard]] bool WriteText(const CKvString& text, bool appendNewline);
    /// True when all length bytes were written.
    [[nodiscard]] bool WriteAll(const void* data, std::uint64_t length) { return Write(data, length) == length; }
};
