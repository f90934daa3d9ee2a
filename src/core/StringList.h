#pragma once

#include <memory>
#include <new>

#include "core/List.h"
#include "core/String.h"

/// A list that owns its strings: argument lists, token lists, name lists.
class CKvStringList : public CKvOwningList<CKvString> {
public:
    using CKvOwningList<CKvString>::Append;
    using CKvOwningList<CKvString>::AddHead;

    /// Appends a copy of `text` at the tail; null when the memory cannot be had.
    Position Append(const CKvString& text) noexcept {
        try {
            return Append(std::make_unique<CKvString>(text));
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    /// Puts a copy of `text` at the head; null when the memory cannot be had.
    Position AddHead(const CKvString& text) noexcept {
        try {
            return AddHead(std::make_unique<CKvString>(text));
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

    // Command lines (CommandLine.cpp): words separated by blanks, double quotes protecting blanks.
    /// Replaces the contents by the words of `text`; a word in double quotes loses them.
    void SplitCommandLine(const CKvString& text);
    /// Builds one command line from a C argument vector (program path quoted, arguments with blanks quoted)
    /// and splits it.
    void SetFromArgv(int argc, const char* const* argv);
    /// All elements joined by blanks; an element with a blank or a tab is put in double quotes.
    [[nodiscard]] CKvString JoinCommandLine() const;
    /// The joined command line without its first word: the arguments without the program path.
    [[nodiscard]] CKvString JoinArguments() const;
    /// The string at index `n`, or `fallback` when `n` is not below the count.
    [[nodiscard]] CKvString GetAtOr(std::uint32_t n, const CKvString& fallback) const;
    /// Removes and deletes the string at index `n`; nothing happens when `n` is out of range.
    void DeleteAt(std::uint32_t n);
};

/// Two strings that travel together (a name and its value, an old and a new path).
struct CKvStringPair {
    CKvString first;
    CKvString second;
};

/// A list that owns its string pairs.
using CKvStringPairList = CKvOwningList<CKvStringPair>;
