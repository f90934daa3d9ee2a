#pragma once

#include "core/String.h"
#include "core/XMLParseError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The pull reader of our own XML files: elements and text only, one value per element, no attributes, no
/// entities. The whole document is loaded into one buffer and parsed in place; the caller walks it tag by tag,
/// dispatching on `TagHash`. Syntax errors throw `CKvXMLParseError`, after which the reader is not usable until it
/// is opened again.
///
/// A quoted value may hold a double quote written twice; it reads as one.
class CKvXMLReader {
public:
    CKvXMLReader();
    virtual ~CKvXMLReader();
    CKvXMLReader(const CKvXMLReader&) = delete;
    CKvXMLReader& operator=(const CKvXMLReader&) = delete;

    /// Closes, then loads the file named by source (fromFile) or a copy of source itself. False when the file cannot
    /// be read or is empty; the reader is then closed. Throws nothing.
    [[nodiscard]] bool Open(const CKvString& source, bool fromFile);
    void Close();

    /// Reads the next tag and, after a start tag, its value. Returns whether it was an end tag; after an end tag the
    /// tag name is that of the element now innermost. At the end of the document it reads nothing and `IsAtEnd` is set.
    bool NextElement();

    [[nodiscard]] bool IsAtEnd() const { return m_atEnd; }
    [[nodiscard]] const CKvString& GetTagName() const { return m_tag; }
    /// The path of the file last opened; empty for a document held in memory.
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    /// Where the reader stands: the line from 1 and the column from 0, as its errors report them.
    [[nodiscard]] std::uint32_t GetLine() const { return m_line; }
    [[nodiscard]] std::uint32_t GetColumn() const { return m_column; }

    /// The CRC-32 register (no final inversion) of the upper-cased tag name; upper-cases the tag name in place.
    [[nodiscard]] std::uint32_t TagHash();

    /// The current element's value, NUL-terminated inside the document; valid until the next `NextElement`.
    [[nodiscard]] const char* GetValue() const { return m_value; }
    /// The value as a string, copied on the first request after each value.
    [[nodiscard]] const CKvString& Text();

    /// Consumes everything up to and including the end tag of the most recently opened element. False when the
    /// document ends first.
    [[nodiscard]] bool SkipElement();

    /// How many elements stand open around the reader: 1 on the root's start tag, 0 after its end tag.
    [[nodiscard]] std::size_t GetDepth() const { return m_openElements.size(); }
    /// Consumes tags until at most `depth` elements stand open, so that a reader that gave up inside an element
    /// ends standing on that element's end tag. False when the document ends first or is not well formed; throws
    /// nothing.
    [[nodiscard]] bool SkipToDepth(std::size_t depth) noexcept;

private:
    [[noreturn]] void Fail(const char* literal, const char* suffix) const;
    [[noreturn]] void FailAtEnd(const char* literal, const char* suffix);

    [[nodiscard]] bool AtBufferEnd() const { return m_cursor >= m_end; }
    void Advance();  // one character, or one line break of one or two characters
    void Skip();     // white space, comments, declarations and processing instructions
    void ReadTag();
    void ReadValue();

    CKvString m_path;
    bool m_atEnd = false;
    const char* m_value;
    std::uint32_t m_line = 1;
    std::uint32_t m_column = 0;

    std::string m_document;         // parsed in place
    char* m_cursor = nullptr;       // the next unread character; null while no document is open
    char* m_end = nullptr;          // the terminating NUL
    bool m_restoreBracket = false;  // the "<" at the cursor was overwritten by the NUL ending a bare value

    std::vector<CKvString> m_openElements;  // innermost last
    CKvString m_tag;
    CKvString m_text;
    bool m_textValid = false;
    std::uint32_t m_hash = 0;
    bool m_hashValid = false;
};
