#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/String.h"

/// How grave a report is. The numbers are those that reports have always carried; anything above `Error` is
/// shown as an internal unexpected error.
enum class EKvSeverity : std::int32_t {
    Information = 0,
    Warning = 1,
    Error = 2,
    Internal = 3,
};

/// The error report of the whole system: a message, an optional position in a file, a severity, a short code
/// word and any number of child reports that give details. Parsers and loaders throw it by value; catchers copy
/// it, keep it in trees of reports and show it as text or HTML. A report is built once and then only read,
/// copied or deleted.
class CKvError : public std::exception {
public:
    explicit CKvError(const CKvString& message, EKvSeverity severity = EKvSeverity::Error,
                      const CKvString& code = CKvString());
    /// `line` and `column` count from 1; 0 means none.
    CKvError(const CKvString& message, const CKvString& file, std::int32_t line, std::int32_t column,
             EKvSeverity severity = EKvSeverity::Error, const CKvString& code = CKvString());
    /// As above, with `detail` (may be null) as the report's first child.
    CKvError(std::unique_ptr<CKvError> detail, const CKvString& message, EKvSeverity severity = EKvSeverity::Error,
             const CKvString& code = CKvString());
    CKvError(std::unique_ptr<CKvError> detail, const CKvString& message, const CKvString& file, std::int32_t line,
             std::int32_t column, EKvSeverity severity = EKvSeverity::Error, const CKvString& code = CKvString());
    /// Copies the report and, in order, every child.
    CKvError(const CKvError& other);
    CKvError& operator=(const CKvError& other);
    CKvError(CKvError&&) noexcept = default;
    CKvError& operator=(CKvError&&) noexcept = default;
    ~CKvError() override = default;

    /// A heap copy of the same class.
    [[nodiscard]] virtual std::unique_ptr<CKvError> Clone() const;
    [[nodiscard]] virtual CKvString GetMessage() const { return m_message; }
    [[nodiscard]] virtual CKvString GetFile() const { return m_file; }
    [[nodiscard]] virtual std::int32_t GetLine() const { return m_line; }
    [[nodiscard]] virtual std::int32_t GetColumn() const { return m_column; }
    /// The gravest severity of this report and, recursively, of its children.
    [[nodiscard]] virtual EKvSeverity GetMaxSeverity() const;
    /// The report as HTML: the headline in h4, a message of several lines as paragraphs, the file as a link,
    /// the children in a blockquote. `nested` leaves out the "See details below:" heading.
    [[nodiscard]] virtual CKvString ToHtml(bool nested = false) const;
    /// The report as plain text, every line indented by `indent` blanks, children by 2 more. `nested` leaves
    /// out the "See details below:" line.
    [[nodiscard]] virtual CKvString ToText(std::uint32_t indent = 0, bool nested = false) const;

    [[nodiscard]] EKvSeverity GetSeverity() const noexcept { return m_severity; }
    [[nodiscard]] const CKvString& GetCode() const noexcept { return m_code; }
    /// "_" and the code for this report and then for every child in order, depth first; reports without a code
    /// add nothing. The user's "don't show again" settings are keyed by it.
    [[nodiscard]] CKvString CodePath() const;
    [[nodiscard]] std::uint32_t GetChildCount() const noexcept { return static_cast<std::uint32_t>(m_children.size()); }
    /// Appends a report below this one (a list of faults keeps the first as its root, the others as children).
    void AddChild(std::unique_ptr<CKvError> child) {
        if (child) m_children.push_back(std::move(child));
    }
    /// The child at `index`, null when there is none.
    [[nodiscard]] const CKvError* GetChild(std::uint32_t index) const noexcept {
        return index < m_children.size() ? m_children[index].get() : nullptr;
    }

    /// The message, for code that catches `std::exception`.
    [[nodiscard]] const char* what() const noexcept override { return m_message.GetText(); }

private:
    CKvString m_message;
    CKvString m_file;
    std::int32_t m_line = 0;
    std::int32_t m_column = 0;
    EKvSeverity m_severity;
    CKvString m_code;
    std::vector<std::unique_ptr<CKvError>> m_children;
};
