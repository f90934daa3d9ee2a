#include "media/reels/FrameNumberList.h"

#include <charconv>
#include <string_view>

namespace {

bool ParseInt32(std::string_view text, std::int32_t& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last;
}

bool ParseUInt32(std::string_view text, std::uint32_t& out) {
    if (text.empty() || text.front() == '-') return false;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, out);
    return error == std::errc() && end == last;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One token: "c x v", "a..b(s)", "a..b", "a". False when it breaks the grammar.
bool ParseToken(std::string_view token, CKvFrameNumberRun& run) {
    std::size_t cross = token.find('x');
    if (cross == std::string_view::npos) cross = token.find('X');
    if (cross != std::string_view::npos) {
        std::uint32_t count = 0;
        std::int32_t value = 0;
        if (!ParseUInt32(TrimBlanks(token.substr(0, cross)), count) || count == 0) return false;
        if (!ParseInt32(TrimBlanks(token.substr(cross + 1)), value)) return false;
        run = {value, 0, count};
        return true;
    }
    std::int32_t step = 1;
    std::string_view range = token;
    if (!token.empty() && token.back() == ')') {
        const std::size_t open = token.find('(');
        if (open == std::string_view::npos) return false;
        if (!ParseInt32(token.substr(open + 1, token.size() - open - 2), step) || step == 0) return false;
        range = token.substr(0, open);
    }
    std::int32_t start = 0;
    std::int32_t end = 0;
    const std::size_t dot = range.find('.');
    if (dot == std::string_view::npos) {
        if (!ParseInt32(range, start)) return false;
        end = start;
    } else {
        std::string_view rest = range.substr(dot + 1);
        while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
        if (!ParseInt32(range.substr(0, dot), start) || !ParseInt32(rest, end)) return false;
    }
    const std::int64_t distance = static_cast<std::int64_t>(end) - start;
    if (distance < 0 ? step > 0 : step < 0) return false;
    const std::int64_t magnitude = step < 0 ? -static_cast<std::int64_t>(step) : step;
    if (distance % magnitude != 0) return false;
    const std::int64_t count = (distance < 0 ? -distance : distance) / magnitude + 1;
    if (count > CKvFrameNumberList::kMaxValues) return false;
    run = {start, step, static_cast<std::uint32_t>(count)};
    return true;
}

}  // namespace

std::unique_ptr<CKvFrameNumberList> CKvFrameNumberList::Parse(const CKvString& text) {
    const std::string_view all = text.View();
    if (all.empty() || all.find_first_not_of("-0123456789().,xX") != std::string_view::npos) return nullptr;
    auto list = std::make_unique<CKvFrameNumberList>();
    std::uint64_t total = 0;
    std::size_t position = 0;
    while (position <= all.size()) {
        std::size_t comma = all.find(',', position);
        if (comma == std::string_view::npos) comma = all.size();
        const std::string_view token = all.substr(position, comma - position);
        position = comma + 1;
        if (token.empty()) continue;
        CKvFrameNumberRun run;
        if (!ParseToken(token, run)) return nullptr;
        total += run.count;
        if (total > kMaxValues) return nullptr;
        list->m_runs.push_back(run);
    }
    if (list->m_runs.empty()) return nullptr;
    list->m_total = static_cast<std::uint32_t>(total);
    return list;
}

std::int32_t CKvFrameNumberList::Next() {
    while (m_cursorRun < m_runs.size()) {
        const CKvFrameNumberRun& run = m_runs[m_cursorRun];
        if (m_cursorIndex < run.count) {
            const std::int64_t value = run.start + static_cast<std::int64_t>(m_cursorIndex) * run.step;
            ++m_cursorIndex;
            return static_cast<std::int32_t>(value);
        }
        ++m_cursorRun;
        m_cursorIndex = 0;
    }
    return kEnd;
}

void CKvFrameNumberList::Add(std::int32_t value) {
    ++m_total;
    bool extended = false;
    if (m_pendingCount == 0 && !m_runs.empty()) {
        CKvFrameNumberRun& last = m_runs.back();
        const std::int64_t next = last.start + static_cast<std::int64_t>(last.count) * last.step;
        if (next == value) {
            ++last.count;
            extended = true;
        }
    }
    if (!extended) {
        m_pending[m_pendingCount++] = value;
        if (m_pendingCount == 3) Flush(false);
    }
    Restart();
}

void CKvFrameNumberList::Flush(bool all) {
    while (m_pendingCount > 0) {
        if (m_pendingCount == 3) {
            const std::int64_t a = m_pending[0];
            const std::int64_t b = m_pending[1];
            const std::int64_t c = m_pending[2];
            // The step must itself be a 32-bit value (0 and 2147483647 are three apart only in 64 bits).
            if (2 * b == a + c && b - a >= INT32_MIN && b - a <= INT32_MAX) {
                m_runs.push_back({m_pending[0], static_cast<std::int32_t>(b - a), 3});
                m_pendingCount = 0;
                return;
            }
        }
        m_runs.push_back({m_pending[0], 1, 1});
        for (int i = 1; i < m_pendingCount; ++i) m_pending[i - 1] = m_pending[i];
        --m_pendingCount;
        if (!all) return;
    }
}

void CKvFrameNumberList::Write(CKvString& out) {
    Flush(true);
    bool first = true;
    for (const CKvFrameNumberRun& run : m_runs) {
        if (!first) out.Append(",");
        first = false;
        CKvString part;
        if (run.count == 1) {
            part.SetInt(run.start);
        } else if (run.step == 0) {
            part.Format("%ux%d", run.count, run.start);
        } else {
            const std::int64_t last = run.start + static_cast<std::int64_t>(run.count - 1) * run.step;
            part.Format("%d..%lld", run.start, static_cast<long long>(last));
            // A falling run always names its step: "10..1" alone would read as a rising range and be refused.
            if (run.step > 1 || run.step < 0) {
                CKvString step;
                step.Format("(%d)", run.step);
                part += step;
            }
        }
        out += part;
    }
    Restart();
}

CKvString CKvFrameNumberList::ToText() {
    CKvString text;
    Write(text);
    return text;
}

void CKvFrameNumberList::Clear() {
    m_runs.clear();
    m_pendingCount = 0;
    m_total = 0;
    Restart();
}

void CKvFrameNumberList::Restart() {
    m_cursorRun = 0;
    m_cursorIndex = 0;
}
