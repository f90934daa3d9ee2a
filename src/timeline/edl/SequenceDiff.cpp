#include "timeline/edl/SequenceDiff.h"

#include <utility>

#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

constexpr std::uint32_t kUnknown = 0xFFFFFFFF;  // an index or total not known yet

/// The elements of A and B in view and which of them match: bit (i, j) for element i of A's window and element
/// j of B's. Windows only move forward, and the elements already read are kept when they slide.
class CMatchWindow {
public:
    using SSequence = CKvSequenceDiff::SSequence;

    CMatchWindow(const SSequence& a, const SSequence& b, std::uint32_t size, const CKvSequenceDiff::Matcher& matches)
        : m_a(a, size), m_b(b, size), m_size(size), m_matches(matches), m_bits(std::size_t{size} * size, false) {
        a.reset();
        b.reset();
        Slide(0, 0);
    }

    void Slide(std::uint32_t a, std::uint32_t b) {
        if (m_a.exhausted && m_b.exhausted) return;  // everything that is left is in view
        const bool movedA = m_a.Slide(a);
        const bool movedB = m_b.Slide(b);
        if (!movedA && !movedB) return;
        std::fill(m_bits.begin(), m_bits.end(), false);
        const std::uint32_t countA = m_a.end - m_a.start;
        const std::uint32_t countB = m_b.end - m_b.start;
        for (std::uint32_t j = 0; j < countB; ++j)
            for (std::uint32_t i = 0; i < countA; ++i)
                m_bits[std::size_t{j} * m_size + i] = m_matches(m_a.elements[i], m_b.elements[j]);
    }

    bool Test(std::uint32_t a, std::uint32_t b) {
        if (a >= m_a.end || b >= m_b.end) Slide(a, b);
        if (!m_a.Holds(a) || !m_b.Holds(b)) return false;
        return m_bits[std::size_t{b - m_b.start} * m_size + (a - m_a.start)];
    }

    struct SRun {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
    };
    /// The longest run of matches starting at (a0, b0) after skipping elements of A, or of B; ties keep the
    /// smallest skip of A, and a skip of B wins only when strictly longer.
    bool FindLongestRun(std::uint32_t a0, std::uint32_t b0, SRun& run) {
        std::uint32_t best = 0;
        if (a0 >= m_a.end) Slide(a0, b0);
        for (std::uint32_t i = a0; i < m_a.end; ++i) {
            if (!Test(i, b0)) continue;
            const std::uint32_t length = Diagonal(i, b0);
            if (length > best) {
                best = length;
                run = {i, b0};
            }
        }
        for (std::uint32_t b = b0; b < m_b.end; ++b) {
            if (a0 >= m_a.end || !Test(a0, b)) continue;
            const std::uint32_t length = Diagonal(a0, b);
            if (length > best) {
                best = length;
                run = {a0, b};
            }
        }
        return best > 0;
    }

    [[nodiscard]] std::uint32_t TotalA() const { return m_a.total; }
    [[nodiscard]] std::uint32_t TotalB() const { return m_b.total; }
    /// Elements from `index` to the end of the sequence: those in view and those not read yet.
    std::uint32_t RemainingA(std::uint32_t index) { return m_a.Remaining(index); }
    std::uint32_t RemainingB(std::uint32_t index) { return m_b.Remaining(index); }

private:
    struct SSide {
        SSide(const SSequence& s, std::uint32_t size) : sequence(s), elements(size), scratch(size) {}

        bool Holds(std::uint32_t index) const { return start != kUnknown && index >= start && index < end; }

        // True when the window's start changed.
        bool Slide(std::uint32_t first) {
            if (first == start) return false;
            std::uint32_t held = 0;
            if (start != kUnknown)
                for (std::uint32_t index = std::max(first, start); index < end; ++index)
                    scratch[held++] = elements[index - start];
            start = first;
            if (!exhausted) {
                for (; held < scratch.size(); ++held) {
                    const void* element = sequence.next();
                    if (!element) {
                        exhausted = true;
                        end = total = first + held;
                        break;
                    }
                    scratch[held] = element;
                }
                if (!exhausted) end = first + held;
            }
            std::swap(elements, scratch);
            return true;
        }

        std::uint32_t Remaining(std::uint32_t index) {
            std::uint32_t count = end > index ? end - index : 0;
            if (!exhausted)
                while (sequence.next()) ++count;
            return count;
        }

        const SSequence& sequence;
        std::vector<const void*> elements;
        std::vector<const void*> scratch;
        std::uint32_t start = kUnknown;
        std::uint32_t end = 0;
        std::uint32_t total = kUnknown;
        bool exhausted = false;
    };

    std::uint32_t Diagonal(std::uint32_t a, std::uint32_t b) {
        std::uint32_t length = 0;
        while (b + length < m_b.end && a + length < m_a.end && Test(a + length, b + length)) ++length;
        return length;
    }

    SSide m_a;
    SSide m_b;
    const std::uint32_t m_size;
    const CKvSequenceDiff::Matcher& m_matches;
    std::vector<bool> m_bits;
};

}  // namespace

void CKvSequenceDiff::Compute(const SSequence& a, const SSequence& b, std::uint32_t window, const Matcher& matches) {
    using EKind = CKvSequenceRun::EKind;
    Clear();
    if (window == 0) window = 1;
    CMatchWindow view(a, b, window, matches);
    std::uint32_t j = 0;  // in A
    std::uint32_t i = 0;  // in B
    bool inRun = false;
    std::uint32_t runStart = 0;
    bool aDone = view.TotalA() == 0;
    if (!aDone) {
        while (i < view.TotalB()) {
            if (inRun) {
                if (view.Test(j, i)) {
                    ++j;
                    ++i;
                } else {
                    Append(EKind::Kept, j - runStart);
                    runStart = j;
                    view.Slide(j, i);
                    inRun = false;
                }
            } else {
                CMatchWindow::SRun run;
                if (view.FindLongestRun(j, i, run)) {
                    if (run.b != i) {
                        Append(EKind::Inserted, run.b - i);
                        i = run.b;
                    }
                    if (run.a != j) {
                        Append(EKind::Deleted, run.a - j);
                        j = run.a;
                    }
                    runStart = j;
                    view.Slide(j, i);
                    inRun = true;
                } else if (j >= view.TotalA()) {
                    aDone = true;
                    break;
                } else if (i < view.TotalB()) {
                    if (!m_runs.empty() && m_runs.back().kind == EKind::Replaced)
                        ++m_runs.back().length;
                    else
                        Append(EKind::Replaced, 1);
                    ++j;
                    ++i;
                }
            }
            if (j >= view.TotalA()) break;
        }
        if (!aDone) {
            if (inRun) Append(EKind::Kept, j - runStart);
            if (j < view.TotalA()) Append(EKind::Deleted, view.RemainingA(j));
        }
    }
    if (i < view.TotalB()) Append(EKind::Inserted, view.RemainingB(i));
}

void CKvSequenceDiff::Compute(CKvTrack& a, CKvTrack& b, std::uint32_t window) {
    const SSequence first{[&a] { a.Reset(); }, [&a]() -> const void* { return a.Next(); }};
    const SSequence second{[&b] { b.Reset(); }, [&b]() -> const void* { return b.Next(); }};
    Compute(first, second, window, [](const void* x, const void* y) {
        return static_cast<const CKvShotClip*>(x)->SameSourceAs(*static_cast<const CKvShotClip*>(y));
    });
}
