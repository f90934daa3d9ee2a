#pragma once

#include <compare>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CKvDateTime;

/// How `CKvString::Compare` matches two texts. The numbers are those that callers have always passed.
enum class EStringCompare : int {
    Exact = 0,   ///< bytes as unsigned values; the result is -1, 0 or 1
    NoCase = 1,  ///< ASCII letters folded to lower case, like `strcasecmp`
    Path = 2,    ///< both sides normalised as paths, a trailing '/' ignored, then compared exactly
};

/// The one string type of the system: a NUL-terminated byte string, UTF-8 by convention (nothing here checks
/// that). Lengths and indexes are `int`; a length of -1 means "up to the terminating NUL", and searches answer
/// -1 when nothing is found. Out-of-range indexes and counts are clipped, never an error. A NUL inside a source
/// ends the copy, so the text never holds a NUL byte. Case mapping and case folding are ASCII only.
///
/// Copies are deep. One string must not be used by two threads at once.
class CKvString {
public:
    CKvString();
    /// An empty string with room for `room` bytes of text.
    explicit CKvString(int room);
    CKvString(const char* text, int length = -1);
    explicit CKvString(std::string_view text);
    /// The UTF-8 form of `count` UTF-16 units (-1: up to a 0 unit).
    CKvString(const char16_t* units, int count);
    CKvString(const CKvString& other) = default;
    CKvString(CKvString&& other) noexcept;
    ~CKvString() = default;

    CKvString& operator=(const CKvString& other);
    CKvString& operator=(CKvString&& other) noexcept;
    CKvString& operator=(const char* text);

    /// Replaces the text by `length` bytes of `text` (stopping at a NUL); null gives the empty string. `text`
    /// may point into this string.
    void Assign(const char* text, int length = -1);
    /// Assigns a copy of `other` and returns the new text.
    const char* AssignString(const CKvString& other);
    /// Appends `length` bytes of `text` (stopping at a NUL); null appends nothing. `text` may point into this
    /// string.
    void Append(const char* text, int length = -1);
    CKvString& operator+=(const CKvString& other);
    void Swap(CKvString& other) noexcept;

    /// The process-wide empty string that accessors hand out when they have nothing to return.
    [[nodiscard]] static const CKvString& EmptyString();

    // Access and the buffer protocol.
    [[nodiscard]] int GetLength() const { return static_cast<int>(m_text.size() - m_start); }
    [[nodiscard]] bool IsEmpty() const { return m_text.size() == m_start; }
    /// The NUL-terminated text; valid until the string next changes.
    [[nodiscard]] const char* GetText() const { return m_text.c_str() + m_start; }
    /// The byte at `index`, or 0 when `index` is out of range.
    [[nodiscard]] char GetAt(int index) const;
    /// Overwrites the byte at `index` when it lies inside the text; writing 0 ends the text there.
    void SetAt(int index, char c);
    /// Makes room for `bytes` bytes, terminator included, without changing the text.
    void Reserve(int bytes);
    /// Room for direct writes of up to `length` bytes: the text is cut or padded with NULs to `length` bytes
    /// and the first byte is returned. Call `ReleaseBuffer` after writing.
    [[nodiscard]] char* GetBuffer(int length);
    /// After direct writes: the text ends at the first NUL of the buffer.
    void ReleaseBuffer();

    // Sub-strings.
    /// `count` bytes from `start` (-1: the rest); empty when `start` is at or past the end.
    [[nodiscard]] CKvString Mid(int start, int count = -1) const;
    [[nodiscard]] CKvString Left(int count) const { return Mid(0, count); }
    /// The last `count` bytes, or the whole text when it is shorter.
    [[nodiscard]] CKvString Right(int count) const;
    [[nodiscard]] static CKvString Repeat(char c, int count);

    // In-place shortening. A count past the length empties the string.
    void RemoveLeft(int count);
    void RemoveRight(int count);
    /// Keeps the first `length` bytes.
    void Truncate(int length);
    /// Drops `prefix` and returns true when the text starts with it.
    bool RemovePrefix(const CKvString& prefix, bool caseSensitive = true);

    // Search; -1 when nothing is found.
    [[nodiscard]] int Count(char c) const;
    [[nodiscard]] int FindChar(char c, int start = 0) const;
    /// Searches backwards from `start`, clipped to the last byte (-1: from the end).
    [[nodiscard]] int ReverseFindChar(char c, int start = -1) const;
    [[nodiscard]] int FindOneOf(const char* set, int start = 0) const;
    [[nodiscard]] int ReverseFindOneOf(const char* set, int start = -1) const;
    /// The first occurrence of `text` at or after `start`; -1 for an empty `text`. Linear in the length.
    [[nodiscard]] int Find(const char* text, int start = 0, bool caseSensitive = true) const;
    /// The last occurrence of `text` beginning at or before `start` (-1: from the end).
    [[nodiscard]] int ReverseFind(const char* text, int start = -1, bool caseSensitive = true) const;
    /// True when every byte occurs in `set`; true for the empty string.
    [[nodiscard]] bool ContainsOnly(const CKvString& set) const;

    // Replacement and removal, in place.
    /// Replaces every byte `from` by `to` and returns how many were replaced.
    int ReplaceChar(char from, char to);
    /// Replaces every occurrence, left to right, never overlapping, never searching the inserted text again.
    /// Returns whether anything was found. Linear in the length.
    bool Replace(const CKvString& search, const CKvString& with, bool caseSensitive = true);
    bool ReplaceFirst(const CKvString& search, const CKvString& with, bool caseSensitive = true);
    bool ReplaceLast(const CKvString& search, const CKvString& with, bool caseSensitive = true);
    /// Removes every byte that occurs in `set`.
    void RemoveChars(const CKvString& set);
    /// Removes every byte that occurs in `set`, a letter in `set` in both its cases.
    void RemoveAnyOf(const CKvString& set);
    void RemoveDigits();
    /// Replaces every byte that does not occur in `set` by `c`.
    void ReplaceCharsNotIn(const CKvString& set, char c);
    void MakeUpper();
    void MakeLower();
    /// Gives each byte the case of the byte at the same index of `pattern`; past its end, the case of its last.
    void CopyCase(const CKvString& pattern);
    /// Removes bytes of `set` from both ends; callers pass "\n\t \r".
    void Trim(const CKvString& set);
    /// Takes the first token off the front of the string: leading separators are skipped, the token ends at a
    /// separator that is not preceded by `escape` (0: no escape) and, with `quotes`, not inside the first
    /// double-quoted section; the separators after it are dropped too. False when no token is left.
    bool NextToken(const CKvString& separators, CKvString& token, bool quotes = false, char escape = 0);
    /// The canonical form of a path: '\' becomes '/', "." folders go and "folder/.." pairs cancel. A root ("/",
    /// "X:/", "//server/share/") is kept; a relative path stays relative, its leading ".." kept.
    void NormalizePath();

    // Comparison and matching.
    /// Negative, 0 or positive. With `natural`, embedded numbers compare by value ("img9" < "img10").
    [[nodiscard]] int Compare(const CKvString& other, EStringCompare mode = EStringCompare::Exact,
                              bool natural = false) const;
    [[nodiscard]] int CompareNoCase(const char* text) const;
    [[nodiscard]] bool EqualsNoCase(const char* text) const { return CompareNoCase(text) == 0; }
    [[nodiscard]] bool StartsWith(const CKvString& prefix, bool caseSensitive = true) const;
    [[nodiscard]] bool EndsWith(const CKvString& suffix, bool caseSensitive = true) const;
    /// True when the string matches one of the ';'- or ','-separated wildcard patterns ('*', '?'), ignoring case.
    [[nodiscard]] bool MatchesWildcards(const CKvString& patterns) const;
    /// The CRC-32 register over the text (of its upper-case form with `ignoreCase`), not inverted at the end.
    [[nodiscard]] std::uint32_t Crc32(bool ignoreCase = false) const;

    // UTF-8 and wide text.
    /// Length of the UTF-8 sequence at `p`: 1 below 0x80 (NUL included), 0 for a continuation byte or a
    /// sequence cut by a NUL, else the count of leading one bits of the lead byte (2 to 8).
    [[nodiscard]] static int Utf8CharLength(const char* p);
    [[nodiscard]] int Utf8CharLengthAt(int index) const;
    /// Writes the UTF-8 form of `codePoint` (1 to 4 bytes) at `out` and advances it.
    static void PutUtf8(std::uint32_t codePoint, char*& out);
    /// Decodes the sequence at `in` and advances past it. An invalid start gives 0 and does not advance; a
    /// sequence of 5 to 8 bytes gives 0 and is skipped.
    [[nodiscard]] static std::uint32_t NextUtf8CodePoint(const char*& in);
    void AssignUtf16(const char16_t* units, int count = -1);
    void AssignUtf32(const char32_t* codePoints, int count = -1);
    /// The text as UTF-16 up to the first invalid sequence.
    [[nodiscard]] std::u16string ToUtf16() const;
    [[nodiscard]] std::u32string ToUtf32() const;

    // Formatting.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    // Values to text; each Set replaces the text and each From returns a new string.
    void SetInt(std::int32_t value);
    void SetUInt(std::uint32_t value);
    void SetInt64(std::int64_t value);
    void SetUInt64(std::uint64_t value);
    void SetByte(std::uint8_t value);
    void SetBool(bool value);
    /// `decimals` fixed decimals; `trim` drops redundant zeros and point; `dropLeadingZero` writes ".5".
    void SetDouble(double value, int decimals, bool dropLeadingZero = false, bool trim = false);
    void SetPoint(std::int32_t x, std::int32_t y);
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void SetDouble2(double a, double b);
    void SetDouble3(double a, double b, double c);
    void SetFloat4(float a, float b, float c, float d);
    /// "r,g,b" of a packed 0xAABBGGRR colour, or "r,g,b,a" when alpha is not 255.
    void SetRgba(std::uint32_t color);
    /// Upper-case hexadecimal (`hex`) or the 'X'-prefixed six-bit form.
    void SetBinary(const void* bytes, int count, bool hex);

    [[nodiscard]] static CKvString FromInt(std::int32_t value);
    [[nodiscard]] static CKvString FromUInt(std::uint32_t value);
    [[nodiscard]] static CKvString FromInt64(std::int64_t value);
    [[nodiscard]] static CKvString FromUInt64(std::uint64_t value);
    [[nodiscard]] static CKvString FromByte(std::uint8_t value);
    [[nodiscard]] static CKvString FromBool(bool value);
    [[nodiscard]] static CKvString FromDouble(double value, int decimals, bool dropLeadingZero = false,
                                              bool trim = false);
    [[nodiscard]] static CKvString FromPoint(std::int32_t x, std::int32_t y);
    [[nodiscard]] static CKvString FromRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                            std::int32_t bottom);
    [[nodiscard]] static CKvString FromDouble2(double a, double b);
    [[nodiscard]] static CKvString FromDouble3(double a, double b, double c);
    [[nodiscard]] static CKvString FromFloat4(float a, float b, float c, float d);
    [[nodiscard]] static CKvString FromRgba(std::uint32_t color);
    /// Calendar times in the UTC form "%Y-%m-%d %H:%M:%S" of settings and XML files; empty for no time.
    void SetTime(const CKvDateTime& time);
    /// With `local`, the locale's date and time ("%c") instead.
    [[nodiscard]] static CKvString FromTime(const CKvDateTime& time, bool local);

    // Text to values. A To operation writes its output only when the whole text parses and lies in range; an
    // As operation gives the value over the full range, or 0 (false) when the text does not parse.
    [[nodiscard]] bool ToInt(std::int32_t& out, std::int32_t min = INT32_MIN, std::int32_t max = INT32_MAX) const;
    [[nodiscard]] bool ToUInt(std::uint32_t& out, std::uint32_t min = 0, std::uint32_t max = UINT32_MAX) const;
    [[nodiscard]] bool ToByte(std::uint8_t& out, std::uint8_t min = 0, std::uint8_t max = 255) const;
    /// Leading digits only, like `atoll`: "12abc" reads 12 and "abc" reads 0.
    [[nodiscard]] bool ToInt64(std::int64_t& out, std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX) const;
    [[nodiscard]] bool ToUInt64(std::uint64_t& out, std::uint64_t min = 0, std::uint64_t max = UINT64_MAX) const;
    [[nodiscard]] bool ToDouble(double& out, double min = -1.7976931348623157e308,
                                double max = 1.7976931348623157e308) const;
    /// "1", "true", "on", "yes" and "0", "false", "off", "no", in any case.
    [[nodiscard]] bool ToBool(bool& out) const;
    [[nodiscard]] bool ToPoint(std::int32_t& x, std::int32_t& y) const;
    [[nodiscard]] bool ToRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom) const;
    [[nodiscard]] bool ToDouble2(double& a, double& b) const;
    [[nodiscard]] bool ToDouble3(double& a, double& b, double& c) const;
    /// Reads "v", "v,a", "r,g,b" or "r,g,b,a" into four floats (red, green, blue, alpha).
    [[nodiscard]] bool ToColorF(float* rgba) const;
    /// Reads hex bytes, a packed decimal, a colour name ("dark red") or "r,g,b[,a]" as 0xAABBGGRR.
    [[nodiscard]] bool ToColor(std::uint32_t& out) const;
    /// Reads the UTC form of `SetTime`; false when it is not one.
    [[nodiscard]] bool ToTime(CKvDateTime& out) const;
    /// Reads a dotted IPv4 address into `bytes` (four bytes, or null to only check it).
    [[nodiscard]] bool ToIPv4(std::uint8_t* bytes) const;
    /// Rewrites a valid IPv4 address without leading zeros or blanks; false when it is not one.
    bool NormalizeIPv4();
    /// Bytes that the text decodes to as binary text, 0 when it is none.
    [[nodiscard]] int BinaryLength() const;
    [[nodiscard]] bool IsBinaryText() const { return BinaryLength() != 0; }
    [[nodiscard]] bool ToBinary(void* buffer, int size) const;

    [[nodiscard]] std::int32_t AsInt() const;
    [[nodiscard]] std::uint32_t AsUInt() const;
    [[nodiscard]] std::uint8_t AsByte() const;
    [[nodiscard]] std::int64_t AsInt64() const;
    [[nodiscard]] std::uint64_t AsUInt64() const;
    [[nodiscard]] double AsDouble() const;
    [[nodiscard]] bool AsBool() const;
    [[nodiscard]] std::uint32_t AsColor() const;

    // Frame-number patterns of file names.
    /// The text with its last digit run replaced by a printf pattern ("shot_0042.dpx" gives "shot_%04i.dpx"
    /// and 42); a '%' of the name itself becomes "%%".
    [[nodiscard]] CKvString ToNumberPattern(std::uint32_t& number) const;
    /// Replaces "%0<n>d" for n from 1 to 15 by "#".
    void ReplaceNumberFormats();
    /// Cuts the string at the last `separator` when the text after it is an unsigned number.
    bool RemoveNumberSuffix(char separator);
    /// "hh:mm:ss:ff" of a frame count.
    [[nodiscard]] static CKvString FramesToTimecodeText(double fps, std::int64_t frames);

    // Standard-library interop.
    [[nodiscard]] std::string_view View() const { return std::string_view(m_text).substr(m_start); }
    [[nodiscard]] std::string Str() const { return std::string(View()); }
    [[nodiscard]] const char* begin() const { return GetText(); }
    [[nodiscard]] const char* end() const { return GetText() + GetLength(); }

    friend bool operator==(const CKvString& a, const CKvString& b) { return a.View() == b.View(); }
    friend bool operator==(const CKvString& a, const char* b) { return a.View() == std::string_view(b ? b : ""); }
    friend std::strong_ordering operator<=>(const CKvString& a, const CKvString& b) { return a.View() <=> b.View(); }

private:
    /// Drops the bytes that `RemoveLeft` skipped, so that `m_text` is the text itself.
    std::string& Compact();

    // `RemoveLeft` only advances m_start (no bytes move); every other change first compacts.
    std::string m_text;
    std::size_t m_start = 0;
};

[[nodiscard]] CKvString operator+(const CKvString& a, const CKvString& b);
[[nodiscard]] CKvString operator+(const CKvString& a, const char* b);
[[nodiscard]] CKvString operator+(const char* a, const CKvString& b);

template <>
struct std::hash<CKvString> {
    std::size_t operator()(const CKvString& s) const noexcept { return std::hash<std::string_view>{}(s.View()); }
};
