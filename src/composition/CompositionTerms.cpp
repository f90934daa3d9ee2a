#include "composition/CompositionTerms.h"

#include "media/cache/FrameKey.h"

namespace {

using Iterator = CKvCompositionTerms::iterator;

/// A stretch of the term list that the passes rewrite. Erasing its first term moves `begin` on, so that callers
/// always see where the stretch starts now.
struct Range {
    CKvCompositionTerms& terms;
    Iterator begin;
    Iterator end;

    Iterator Erase(Iterator term) {
        const Iterator next = terms.erase(term);
        if (term == begin) begin = next;
        return next;
    }
    /// Composes [from, to) on its own and keeps `begin` right when the stretch started there.
    Iterator Compose(Iterator from, Iterator to) {
        const bool atBegin = from == begin;
        const Iterator first = KvComposeLayers(terms, from, to);
        if (atBegin) begin = first;
        return first;
    }
};

bool IsKind(const CKvCompositionTerm& term, EKvClipKind kind) {
    return term.kind == kind;
}

// A group is composed on its own and ends as at most one term; unmatched markers are dropped.
void ComposeGroups(Range& range) {
    for (Iterator term = range.begin; term != range.end;) {
        if (IsKind(*term, EKvClipKind::GroupEnd)) {
            term = range.Erase(term);
            continue;
        }
        if (!IsKind(*term, EKvClipKind::GroupBegin)) {
            ++term;
            continue;
        }
        Iterator close = std::next(term);
        for (int depth = 1; close != range.end; ++close) {
            if (IsKind(*close, EKvClipKind::GroupBegin)) ++depth;
            if (IsKind(*close, EKvClipKind::GroupEnd) && --depth == 0) break;
        }
        if (close == range.end) {
            term = range.Erase(term);
            continue;
        }
        (void)KvComposeLayers(range.terms, std::next(term), close);
        (void)range.Erase(term);
        term = range.Erase(close);
    }
}

// A mask takes in the term above it, and the one above that while what it took was a mask too.
void ComposeMasks(Range& range) {
    for (Iterator term = range.begin; term != range.end; ++term) {
        if (!IsKind(*term, EKvClipKind::Mask)) continue;
        for (Iterator above = std::next(term); above != range.end;) {
            const bool wasMask = IsKind(*above, EKvClipKind::Mask);
            term->text += "|" + above->text;
            if (!wasMask) term->kind = above->kind;
            above = range.Erase(above);
            if (!wasMask) break;
        }
    }
}

// A transition joins the layers below it, back to the nearest shot or term of the kind above it, with the term
// above it. The transition's own term always goes.
void ComposeOperators(Range& range) {
    for (Iterator op = range.begin; op != range.end;) {
        if (!IsKind(*op, EKvClipKind::Operator)) {
            ++op;
            continue;
        }
        const Iterator above = std::next(op);
        if (above == range.end || IsKind(*above, EKvClipKind::Operator)) {
            op = range.Erase(op);
            continue;
        }
        Iterator below = op;
        bool found = false;
        while (below != range.begin) {
            --below;
            if (IsKind(*below, EKvClipKind::Shot) || below->kind == above->kind) {
                found = true;
                break;
            }
        }
        if (found) {
            const Iterator layer = range.Compose(below, op);
            if (layer != op) {
                if (IsKind(*above, EKvClipKind::Shot))
                    layer->text += "|" + above->text + "|" + op->text;
                else if (!IsKind(*layer, EKvClipKind::Shot))
                    layer->text = "|*push|" + layer->text + "|*pop|" + above->text + "|" + op->text;
                else
                    layer->text += "|*push|*pop|" + above->text + "|" + op->text;
                (void)range.Erase(above);
            }
        }
        op = range.Erase(op);
    }
}

// A shot takes in the modifiers above it up to the next shot or pan and scan. A grading with nothing below it
// grades nothing.
void ComposeShots(Range& range) {
    for (Iterator term = range.begin; term != range.end;) {
        if (IsKind(*term, EKvClipKind::Grading) && term == range.terms.begin()) {
            term = range.Erase(term);
            continue;
        }
        if (IsKind(*term, EKvClipKind::Shot)) {
            for (Iterator above = std::next(term);
                 above != range.end && !IsKind(*above, EKvClipKind::Shot) && !IsKind(*above, EKvClipKind::PanScan);) {
                term->text += "|" + above->text;
                above = range.Erase(above);
            }
        }
        ++term;
    }
}

// What is left is laid over the first term; every shot after the first goes over what is below it.
void Flatten(Range& range) {
    if (range.begin == range.end) return;
    CKvCompositionTerm& first = *range.begin;
    bool seenShot = IsKind(first, EKvClipKind::Shot);
    for (Iterator term = std::next(range.begin); term != range.end;) {
        first.text += "|" + term->text;
        if (IsKind(*term, EKvClipKind::Shot)) {
            if (seenShot) first.text += "|*over 1";
            seenShot = true;
        }
        if (!IsKind(first, EKvClipKind::Shot) && first.kind != term->kind &&
            (IsKind(*term, EKvClipKind::Shot) || IsKind(first, EKvClipKind::Mask)))
            first.kind = term->kind;
        term = range.Erase(term);
    }
}

}  // namespace

CKvCompositionTerms::iterator KvComposeLayers(CKvCompositionTerms& terms, CKvCompositionTerms::iterator first,
                                              CKvCompositionTerms::iterator end) {
    Range range{terms, first, end};
    ComposeGroups(range);
    ComposeMasks(range);
    ComposeOperators(range);
    ComposeShots(range);
    Flatten(range);
    return range.begin;
}

bool KvIsInputTerm(const CKvString& term) {
    return !term.IsEmpty() && term.GetAt(0) != '*' && !(term.GetLength() == 1 && term.GetAt(0) == '?');
}

namespace {

// Calls `term` with every term of the string between its "|" separators, empty ones too.
void ForEachTerm(const CKvString& string, const std::function<void(const CKvString&)>& term) {
    const int length = string.GetLength();
    for (int start = 0; start <= length;) {
        int bar = string.FindChar('|', start);
        if (bar < 0) bar = length;
        term(string.Mid(start, bar - start));
        start = bar + 1;
    }
}

}  // namespace

void KvForEachInputTerm(const CKvString& string, const std::function<void(const CKvString&)>& input) {
    ForEachTerm(string, [&](const CKvString& term) {
        if (KvIsInputTerm(term)) input(term);
    });
}

void KvQualifyInputKeys(CKvString& string, const CKvRenderQuality* quality) {
    if (quality == nullptr) return;
    CKvString qualified;
    bool first = true;
    ForEachTerm(string, [&](const CKvString& term) {
        if (!first) qualified += "|";
        first = false;
        qualified += KvIsInputTerm(term) ? MakeQualityKey(term, *quality) : term;
    });
    string = qualified;
}
