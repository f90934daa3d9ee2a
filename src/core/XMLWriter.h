#pragma once

#include "core/String.h"

#include <cstdint>

/// Writes indented XML into a string that the caller owns, in exactly the dialect that `CKvXMLReader` reads:
/// elements, one value per element in double quotes (a double quote inside written twice), no attributes.
/// A writer over a null string writes nothing. It never closes elements by itself.
class CKvXMLWriter {
public:
    enum class EKind : std::int32_t {
        Fragment = 0,  // appends to what the string holds
        Xml = 1,       // replaces it with the XML declaration and an empty line
        Html = 2,      // replaces it with the start of an HTML head
    };

    CKvXMLWriter(CKvString* output, EKind kind);

    /// Indents every line of the text by two blanks per open element and appends it and a line feed.
    void WriteLine(CKvString text);
    void OpenElement(const CKvString& tag);
    void CloseElement(const CKvString& tag);
    /// One line: the start tag, the quoted value and the end tag. A line break inside the value is kept as it is,
    /// not indented, so that the reader gives the value back unchanged.
    void WriteValue(const CKvString& tag, const CKvString& value);

    [[nodiscard]] std::uint32_t GetDepth() const { return m_depth; }

private:
    CKvString* m_output;  // borrowed; may be null
    std::uint32_t m_depth = 0;
};

/// Opens an element for the lifetime of a block. Scopes end in the reverse order of their creation.
class CKvXMLElementScope {
public:
    CKvXMLElementScope(CKvXMLWriter& writer, const CKvString& tag);
    virtual ~CKvXMLElementScope();
    CKvXMLElementScope(const CKvXMLElementScope&) = delete;
    CKvXMLElementScope& operator=(const CKvXMLElementScope&) = delete;

private:
    CKvXMLWriter& m_writer;
    CKvString m_tag;
};
