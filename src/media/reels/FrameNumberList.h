#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

/// One run of a frame-number list: start, start + step, ..., start + (count - 1) × step.
struct CKvFrameNumberRun {
    std::int32_t start = 0;
    std::int32_t step = 1;  // may be 0 (a repeat) or negative
    std::uint32_t count = 0;
};

/// Frame numbers as runs, with a compact text form: "1..100", "1..99(2)", "100..1(-1)", "3x7", joined by ",".
/// Values come back out in the order in which they were added or written.
class CKvFrameNumberList {
public:
    /// Lists longer than this are refused by `Parse`: a reel of ten million frames is past any real material,
    /// and a longer list in a file can only be damage that would exhaust memory.
    static constexpr std::uint32_t kMaxValues = 10'000'000;
    static constexpr std::int32_t kEnd = INT32_MAX;

    /// The list of the text, or null when the text is empty or malformed. The iteration starts at the first value.
    [[nodiscard]] static std::unique_ptr<CKvFrameNumberList> Parse(const CKvString& text);

    /// The next value of the iteration, or `kEnd` when there is none.
    [[nodiscard]] std::int32_t Next();
    /// Appends a value and restarts the iteration.
    void Add(std::int32_t value);
    /// Turns pending values into runs: all of them, or only the first.
    void Flush(bool all);
    /// Flushes every pending value and appends the text form to `out`.
    void Write(CKvString& out);
    [[nodiscard]] CKvString ToText();
    void Clear();
    void Restart();

    /// Values added or parsed.
    [[nodiscard]] std::uint32_t GetTotal() const { return m_total; }
    [[nodiscard]] const std::vector<CKvFrameNumberRun>& GetRuns() const { return m_runs; }

private:
    std::int32_t m_pending[3] = {};
    int m_pendingCount = 0;
    std::uint32_t m_total = 0;
    std::vector<CKvFrameNumberRun> m_runs;
    std::size_t m_cursorRun = 0;
    std::uint32_t m_cursorIndex = 0;
};
