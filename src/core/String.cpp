#include "core/String.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/AsciiCase.h"
#include "core/Crc32.h"
#include "core/SubstringSearch.h"

namespace {

// Negative counts and starts read as the huge unsigned values that callers pass -1 for.
std::size_t AsCount(int count) {
    return count < 0 ? std::string_view::npos : std::size_t(count);
}

std::size_t MeasureUpTo(const char* text, int length) {
    if (length < 0) return std::strlen(text);
    const void* nul = std::memchr(text, 0, std::size_t(length));
    return nul ? std::size_t(static_cast<const char*>(nul) - text) : std::size_t(length);
}

bool InSet(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

int ToIndex(std::size_t position) {
    return position == std::string_view::npos ? -1 : int(position);
}

/// The strcasecmp order: both sides folded to lower case, the difference of the first bytes that differ.
int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = static_cast<unsigned char>(AsciiLower(a[i]));
        const int y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x - y;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -static_cast<unsigned char>(AsciiLower(b[n]))
                               : static_cast<unsigned char>(AsciiLower(a[n]));
}

int CompareBytes(std::string_view a, std::string_view b) {
    const int order = a.compare(b);  // char_traits<char> compares as unsigned char
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The digit run that starts at `at`, without its leading zeros ("007" reads as "7", "000" as "").
std::string_view DigitRun(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    std::string_view run = text.substr(start, at - start);
    while (!run.empty() && run.front() == '0') run.remove_prefix(1);
    return run;
}

/// Orders two digit runs (leading zeros gone) by value, however long: the difference when it is small, else -1 or 1.
int CompareNumbers(std::string_view a, std::string_view b) {
    if (a.size() <= 9 && b.size() <= 9) {
        const auto value = [](std::string_view digits) {
            int v = 0;
            for (const char c : digits) v = v * 10 + (c - '0');
            return v;
        };
        return value(a) - value(b);
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

/// Natural order: the texts are walked side by side, each run of digits counting as one number compared by value,
/// every other byte by `compare`. Numbers that differ only in leading zeros are equal ("a01" and "a1"). Where one
/// side has a digit and the other not, the bytes decide, so all numbers sort together between '/' and ':'. This is
/// a strict weak order, which sorting and binary searches over file names need.
template <class CompareTexts>
int CompareNatural(std::string_view a, std::string_view b, CompareTexts compare) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = DigitRun(a, i), y = DigitRun(b, j);
            if (const int order = CompareNumbers(x, y); order != 0) return order;
            continue;
        }
        if (const int order = compare(a.substr(i, 1), b.substr(j, 1)); order != 0) return order;
        ++i;
        ++j;
    }
    return compare(a.substr(i), b.substr(j));
}

/// Wildcard match of an upper-cased name against one upper-cased pattern. '*' backtracks, so "*A" matches
/// "BANANA"; the work is bounded by name length times pattern length.
bool MatchOne(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

/// The part of a path that ".." never climbs over: "/", "X:/" or "//server/share/".
std::size_t RootLength(std::string_view path) {
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        const std::size_t server = path.find('/', 2);
        if (server == std::string_view::npos) return path.size();
        const std::size_t share = path.find('/', server + 1);
        return share == std::string_view::npos ? path.size() : share + 1;
    }
    if (!path.empty() && path[0] == '/') return 1;
    const bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (letter && path[1] == ':' && path[2] == '/') return 3;
    return 0;
}

/// Takes the folder that a ".." climbs out of off the end of `kept`, with the empty folders of doubled slashes
/// behind it: "a//.." is "a/..", not "a/". False, and `kept` unchanged, when there is no such folder.
bool CancelsAFolder(std::vector<std::string_view>& kept) {
    std::size_t end = kept.size();
    while (end > 0 && kept[end - 1].empty()) --end;
    if (end == 0 || kept[end - 1] == "..") return false;
    kept.resize(end - 1);
    return true;
}

}  // namespace

CKvString::CKvString() {
    m_text.reserve(32);
}

CKvString::CKvString(int room) {
    m_text.reserve(std::size_t(std::max(room, 0)));
}

CKvString::CKvString(const char* text, int length) {
    Assign(text, length);
}

CKvString::CKvString(std::string_view text) : m_text(text.substr(0, text.find('\0'))) {}

CKvString::CKvString(const char16_t* units, int count) {
    AssignUtf16(units, count);
}

CKvString::CKvString(CKvString&& other) noexcept : m_text(std::move(other.m_text)), m_start(other.m_start) {
    other.m_text.clear();
    other.m_start = 0;
}

CKvString& CKvString::operator=(const CKvString& other) {
    if (this != &other) Assign(other.GetText(), other.GetLength());
    return *this;
}

CKvString& CKvString::operator=(CKvString&& other) noexcept {
    if (this != &other) {
        m_text = std::move(other.m_text);
        m_start = other.m_start;
        other.m_text.clear();
        other.m_start = 0;
    }
    return *this;
}

CKvString& CKvString::operator=(const char* text) {
    Assign(text);
    return *this;
}

std::string& CKvString::Compact() {
    if (m_start != 0) {
        m_text.erase(0, m_start);
        m_start = 0;
    }
    return m_text;
}

void CKvString::Assign(const char* text, int length) {
    if (text == nullptr) {
        m_text.clear();
        m_start = 0;
        return;
    }
    // `assign` copes with a source inside m_text itself.
    const std::size_t n = MeasureUpTo(text, length);
    m_text.assign(text, n);
    m_start = 0;
}

const char* CKvString::AssignString(const CKvString& other) {
    if (this != &other) Assign(other.GetText(), other.GetLength());
    return GetText();
}

void CKvString::Append(const char* text, int length) {
    if (text == nullptr) return;
    const std::size_t n = MeasureUpTo(text, length);
    m_text.append(text, n);  // safe when `text` lies inside m_text
}

CKvString& CKvString::operator+=(const CKvString& other) {
    Append(other.GetText(), other.GetLength());
    return *this;
}

void CKvString::Swap(CKvString& other) noexcept {
    m_text.swap(other.m_text);
    std::swap(m_start, other.m_start);
}

const CKvString& CKvString::EmptyString() {
    static const CKvString empty;
    return empty;
}

char CKvString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? GetText()[index] : '\0';
}

void CKvString::SetAt(int index, char c) {
    if (index < 0 || index >= GetLength()) return;
    if (c == '\0') {
        Truncate(index);
        return;
    }
    m_text[m_start + std::size_t(index)] = c;
}

void CKvString::Reserve(int bytes) {
    if (bytes > 1) Compact().reserve(std::size_t(bytes - 1));
}

char* CKvString::GetBuffer(int length) {
    Compact().resize(std::size_t(std::max(length, 0)));
    return m_text.data();
}

void CKvString::ReleaseBuffer() {
    std::string& text = Compact();
    // Measured within the room handed out, and terminated again: a writer that filled the byte behind it (the
    // terminator's) must not make the scan run into stale bytes of a larger earlier text.
    const std::size_t length = ::strnlen(text.data(), text.size());
    text.resize(length);
    text[length] = '\0';
}

CKvString CKvString::Mid(int start, int count) const {
    const std::string_view text = View();
    if (start < 0 || std::size_t(start) >= text.size()) return CKvString();
    return CKvString(text.substr(std::size_t(start), AsCount(count)));
}

CKvString CKvString::Right(int count) const {
    const std::string_view text = View();
    const std::size_t n = std::min(AsCount(count), text.size());
    return CKvString(text.substr(text.size() - n));
}

CKvString CKvString::Repeat(char c, int count) {
    CKvString result;
    if (c != '\0' && count > 0) result.m_text.assign(std::size_t(count), c);
    return result;
}

void CKvString::RemoveLeft(int count) {
    if (AsCount(count) >= std::size_t(GetLength())) {
        m_text.clear();
        m_start = 0;
        return;
    }
    m_start += std::size_t(count);
}

void CKvString::RemoveRight(int count) {
    if (AsCount(count) >= std::size_t(GetLength())) {
        m_text.clear();
        m_start = 0;
        return;
    }
    m_text.erase(m_text.size() - std::size_t(count));
}

void CKvString::Truncate(int length) {
    if (length >= 0 && length < GetLength()) m_text.erase(m_start + std::size_t(length));
}

bool CKvString::RemovePrefix(const CKvString& prefix, bool caseSensitive) {
    if (!StartsWith(prefix, caseSensitive)) return false;
    RemoveLeft(prefix.GetLength());
    return true;
}

int CKvString::Count(char c) const {
    return int(std::count(begin(), end(), c));
}

int CKvString::FindChar(char c, int start) const {
    if (start < 0 || c == '\0') return -1;
    return ToIndex(View().find(c, std::size_t(start)));
}

int CKvString::ReverseFindChar(char c, int start) const {
    if (c == '\0') return -1;
    return ToIndex(View().rfind(c, AsCount(start)));
}

int CKvString::FindOneOf(const char* set, int start) const {
    if (set == nullptr || *set == '\0' || start < 0) return -1;
    return ToIndex(View().find_first_of(set, std::size_t(start)));
}

int CKvString::ReverseFindOneOf(const char* set, int start) const {
    if (set == nullptr || *set == '\0') return -1;
    return ToIndex(View().find_last_of(set, AsCount(start)));
}

int CKvString::Find(const char* text, int start, bool caseSensitive) const {
    if (text == nullptr || *text == '\0' || start < 0) return -1;
    if (caseSensitive) return ToIndex(CKvSubstringSearch(text).Find(View(), std::size_t(start)));
    const std::string needle = AsciiUpperCopy(text);
    const std::string haystack = AsciiUpperCopy(View());
    return ToIndex(CKvSubstringSearch(needle).Find(haystack, std::size_t(start)));
}

int CKvString::ReverseFind(const char* text, int start, bool caseSensitive) const {
    if (text == nullptr || *text == '\0') return -1;
    if (caseSensitive) return ToIndex(View().rfind(text, AsCount(start)));
    return ToIndex(std::string_view(AsciiUpperCopy(View())).rfind(AsciiUpperCopy(text), AsCount(start)));
}

bool CKvString::ContainsOnly(const CKvString& set) const {
    return View().find_first_not_of(set.View()) == std::string_view::npos;
}

int CKvString::ReplaceChar(char from, char to) {
    if (from == '\0') return 0;
    std::string& text = Compact();
    const int replaced = int(std::count(text.begin(), text.end(), from));
    if (to == '\0') {
        // A NUL ends the text: it cannot stand inside it.
        if (replaced > 0) text.erase(text.find(from));
        return replaced;
    }
    std::replace(text.begin(), text.end(), from, to);
    return replaced;
}

bool CKvString::Replace(const CKvString& search, const CKvString& with, bool caseSensitive) {
    const std::string_view needle = search.View();
    if (needle.empty()) return false;
    // Folding only matters when the needle holds a letter.
    if (!caseSensitive && std::none_of(needle.begin(), needle.end(), IsAsciiLetter)) caseSensitive = true;
    if (caseSensitive && needle.size() == 1 && with.GetLength() == 1)
        return ReplaceChar(needle[0], with.GetText()[0]) > 0;

    // One pass: the searcher is built once and every byte is looked at a bounded number of times.
    const std::string_view text = View();
    const std::string folded = caseSensitive ? std::string() : AsciiUpperCopy(text);
    const std::string foldedNeedle = caseSensitive ? std::string() : AsciiUpperCopy(needle);
    const std::string_view haystack = caseSensitive ? text : std::string_view(folded);
    const CKvSubstringSearch searcher(caseSensitive ? needle : std::string_view(foldedNeedle));

    std::string result;
    std::size_t position = 0;
    for (std::size_t hit = searcher.Find(haystack, 0); hit != std::string_view::npos;
         hit = searcher.Find(haystack, position)) {
        if (result.empty()) result.reserve(text.size());
        result.append(text, position, hit - position);
        result.append(with.View());
        position = hit + needle.size();
    }
    if (position == 0) return false;
    result.append(text, position);
    m_text.swap(result);
    m_start = 0;
    return true;
}

bool CKvString::ReplaceFirst(const CKvString& search, const CKvString& with, bool caseSensitive) {
    const int at = Find(search.GetText(), 0, caseSensitive);
    if (at < 0) return false;
    Compact().replace(std::size_t(at), std::size_t(search.GetLength()), with.View());
    return true;
}

bool CKvString::ReplaceLast(const CKvString& search, const CKvString& with, bool caseSensitive) {
    const int at = ReverseFind(search.GetText(), -1, caseSensitive);
    if (at < 0) return false;
    Compact().replace(std::size_t(at), std::size_t(search.GetLength()), with.View());
    return true;
}

void CKvString::RemoveChars(const CKvString& set) {
    std::string& text = Compact();
    const std::string_view bytes = set.View();
    std::erase_if(text, [bytes](char c) { return InSet(bytes, c); });
}

void CKvString::RemoveAnyOf(const CKvString& set) {
    std::string& text = Compact();
    const std::string bytes = AsciiUpperCopy(set.View());
    std::erase_if(text, [&bytes](char c) { return InSet(bytes, AsciiUpper(c)); });
}

void CKvString::RemoveDigits() {
    RemoveAnyOf("0123456789");
}

void CKvString::ReplaceCharsNotIn(const CKvString& set, char c) {
    if (c == '\0') return;
    const std::string_view bytes = set.View();
    for (char& byte : Compact()) {
        if (!InSet(bytes, byte)) byte = c;
    }
}

void CKvString::MakeUpper() {
    for (char& c : Compact()) c = AsciiUpper(c);
}

void CKvString::MakeLower() {
    for (char& c : Compact()) c = AsciiLower(c);
}

void CKvString::CopyCase(const CKvString& pattern) {
    const std::string_view model = pattern.View();
    if (model.empty()) return;
    bool upper = true;
    std::string& text = Compact();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i < model.size()) upper = AsciiUpper(model[i]) == model[i];
        text[i] = upper ? AsciiUpper(text[i]) : AsciiLower(text[i]);
    }
}

void CKvString::Trim(const CKvString& set) {
    const std::string_view text = View();
    const std::size_t last = text.find_last_not_of(set.View());
    if (last == std::string_view::npos) {
        m_text.clear();
        m_start = 0;
        return;
    }
    RemoveRight(int(text.size() - last - 1));
    RemoveLeft(int(View().find_first_not_of(set.View())));
}

bool CKvString::NextToken(const CKvString& separators, CKvString& token, bool quotes, char escape) {
    if (IsEmpty()) return false;
    token.Assign("");
    const std::string_view text = View();
    const std::string_view seps = separators.View();
    const std::size_t start = text.find_first_not_of(seps);
    if (start == std::string_view::npos) {
        m_text.clear();
        m_start = 0;
        return false;
    }

    std::size_t end = text.size();
    bool quoteChecked = !quotes;
    for (std::size_t from = start;;) {
        const std::size_t sep = text.find_first_of(seps, from);
        if (sep == std::string_view::npos) break;
        if (escape != '\0' && text[sep - 1] == escape) {  // sep > start: text[start] is no separator
            from = sep + 1;
            continue;
        }
        if (!quoteChecked) {
            // Only the first quoted section protects its separators; the quotes stay in the token.
            quoteChecked = true;
            const std::size_t open = text.find('"', start);
            if (open != std::string_view::npos && open < sep) {
                const std::size_t close = text.find('"', open + 1);
                if (close == std::string_view::npos) break;
                if (close > sep) {
                    from = close + 1;
                    continue;
                }
            }
        }
        end = sep;
        break;
    }

    token.m_text.assign(text.substr(start, end - start));
    token.m_start = 0;
    std::size_t next = text.find_first_not_of(seps, end);
    if (next == std::string_view::npos) next = text.size();
    RemoveLeft(int(next));
    return true;
}

void CKvString::NormalizePath() {
    std::string& path = Compact();
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t rootLength = RootLength(path);

    // Split what follows the root at '/', keeping empty folders ("a//b") as they are.
    std::vector<std::string_view> kept;
    const std::string_view rest = std::string_view(path).substr(rootLength);
    for (std::size_t from = 0;;) {
        const std::size_t slash = rest.find('/', from);
        const std::string_view segment = rest.substr(from, slash == std::string_view::npos ? slash : slash - from);
        const bool last = slash == std::string_view::npos;
        // A folder that goes leaves its trailing '/': "a/." and "a/b/.." both become "a/".
        if (segment == ".") {
            if (last) kept.emplace_back();
        } else if (segment.empty() && !last && kept.empty() && from > 0) {
            // A doubled slash where every folder before it went ("a/..//b", ".//b"): kept, it would begin the
            // path with a separator, which makes a relative path absolute and "/" a network share's "//".
        } else if (segment == ".." && CancelsAFolder(kept)) {
            if (last) kept.emplace_back();
        } else {
            kept.push_back(segment);
        }
        if (last) break;
        from = slash + 1;
    }

    std::string result(path, 0, rootLength);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += '/';
        result.append(kept[i]);
    }
    if (result.empty() && !path.empty()) result = ".";
    path.swap(result);
}

int CKvString::Compare(const CKvString& other, EStringCompare mode, bool natural) const {
    std::string_view a = View(), b = other.View();
    CKvString pathA, pathB;  // in path mode, the normalised copies that a and b view
    if (mode == EStringCompare::Path) {
        if (a.empty()) return b.empty() ? 0 : -1;
        if (b.empty()) return 1;
        pathA = *this;
        pathB = other;
        for (CKvString* path : {&pathA, &pathB}) {
            path->NormalizePath();
            if (path->EndsWith("/")) path->RemoveRight(1);
        }
        a = pathA.View();
        b = pathB.View();
        // File identity is case-sensitive here: A.dpx and a.dpx are two files.
        mode = EStringCompare::Exact;
    }
    const auto compare = [mode](std::string_view x, std::string_view y) {
        return mode == EStringCompare::NoCase ? CompareFolded(x, y) : CompareBytes(x, y);
    };
    if (natural) return CompareNatural(a, b, compare);
    return compare(a, b);
}

int CKvString::CompareNoCase(const char* text) const {
    return CompareFolded(View(), text ? text : "");
}

bool CKvString::StartsWith(const CKvString& prefix, bool caseSensitive) const {
    const std::string_view text = View(), head = prefix.View();
    if (head.empty()) return text.empty();
    if (head.size() > text.size()) return false;
    return caseSensitive ? text.starts_with(head) : CompareFolded(text.substr(0, head.size()), head) == 0;
}

bool CKvString::EndsWith(const CKvString& suffix, bool caseSensitive) const {
    const std::string_view text = View(), tail = suffix.View();
    if (tail.empty()) return text.empty();
    if (tail.size() > text.size()) return false;
    return caseSensitive ? text.ends_with(tail) : CompareFolded(text.substr(text.size() - tail.size()), tail) == 0;
}

bool CKvString::MatchesWildcards(const CKvString& patterns) const {
    const std::string name = AsciiUpperCopy(View());
    CKvString list(patterns);
    CKvString pattern;
    while (list.NextToken(";,", pattern)) {
        pattern.Replace("*.*", "*");  // "*.*" also matches names without a dot
        if (pattern == "*") return true;
        pattern.MakeUpper();
        if (MatchOne(name, pattern.View())) return true;
    }
    return false;
}

std::uint32_t CKvString::Crc32(bool ignoreCase) const {
    if (!ignoreCase) return CKvCrc32::Compute(GetText(), std::size_t(GetLength()));
    const std::string upper = AsciiUpperCopy(View());
    return CKvCrc32::Compute(upper.data(), upper.size());
}

CKvString operator+(const CKvString& a, const CKvString& b) {
    CKvString result(a);
    result += b;
    return result;
}

CKvString operator+(const CKvString& a, const char* b) {
    CKvString result(a);
    result.Append(b);
    return result;
}

CKvString operator+(const char* a, const CKvString& b) {
    CKvString result(a);
    result += b;
    return result;
}
