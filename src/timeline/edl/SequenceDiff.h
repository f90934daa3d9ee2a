#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CKvTrack;

/// One run of a sequence difference. The kinds keep their numbers.
struct CKvSequenceRun {
    enum class EKind : std::uint32_t {
        Kept = 0,      ///< elements of A that match elements of B one to one
        Inserted = 1,  ///< elements only in B
        Deleted = 2,   ///< elements only in A
        Replaced = 3,  ///< elements of A each replaced by the element at the same place in B
    };
    EKind kind = EKind::Kept;
    std::uint32_t length = 0;
    friend bool operator==(const CKvSequenceRun&, const CKvSequenceRun&) = default;
};

/// Describes a new sequence B as an edit of an old one A, for carrying gradings from a graded cut to a new cut.
/// Greedy and windowed, not minimal: from the current places it takes the longest run of matches that starts
/// at B's current element (skipping elements of A) or at A's (skipping elements of B), looking at most `window`
/// elements ahead in each; where nothing matches, one element replaces one. Each sequence is read once, forward.
/// A final Deleted or Inserted run may have length 0; readers skip such runs.
class CKvSequenceDiff {
public:
    /// A sequence: `reset` restarts it, `next` gives the following element or null at its end.
    struct SSequence {
        std::function<void()> reset;
        std::function<const void*()> next;
    };
    using Matcher = std::function<bool(const void* a, const void* b)>;

    /// Fills the runs that turn A into B.
    void Compute(const SSequence& a, const SSequence& b, std::uint32_t window, const Matcher& matches);
    /// The shots of two shot tracks, matched by source and overlapping source range.
    void Compute(CKvTrack& a, CKvTrack& b, std::uint32_t window);
    void Clear() { m_runs.clear(); }

    /// Oldest first.
    [[nodiscard]] const std::vector<CKvSequenceRun>& GetRuns() const { return m_runs; }

private:
    void Append(CKvSequenceRun::EKind kind, std::uint32_t length) { m_runs.push_back({kind, length}); }

    std::vector<CKvSequenceRun> m_runs;
};
