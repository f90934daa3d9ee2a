#pragma once

#include <functional>
#include <list>

#include "core/String.h"
#include "timeline/clips/ClipKind.h"

class CKvRenderQuality;

/// One track's contribution to a frame's composition string, before the layering folds the list into one
/// string: its text (terms joined by "|") and the kind of the track that made it.
struct CKvCompositionTerm {
    CKvString text;
    EKvClipKind kind = EKvClipKind::Shot;
};

/// The terms of one eye in track order, the bottom track first.
using CKvCompositionTerms = std::list<CKvCompositionTerm>;

/// Folds the terms from `first` up to, without, `end` into at most one, in place, by the layering rules:
/// groups are composed on their own and their markers removed; a mask takes in the term above it; an operator
/// (a transition) joins the layers below it with the one above; shots take in the gradings and masks above
/// them up to the next shot or pan and scan; what is left is laid over the first term, every further shot with
/// "*over 1". A grading with nothing below it in the whole list is dropped. Returns the first term of what is
/// left of the range (`end` when nothing is).
CKvCompositionTerms::iterator KvComposeLayers(CKvCompositionTerms& terms, CKvCompositionTerms::iterator first,
                                              CKvCompositionTerms::iterator end);

/// The whole list.
inline void KvComposeLayers(CKvCompositionTerms& terms) {
    (void)KvComposeLayers(terms, terms.begin(), terms.end());
}

/// Whether a term of a composition string names an input picture: not empty, no operator ("*") and not the
/// missing picture "?".
[[nodiscard]] bool KvIsInputTerm(const CKvString& term);

/// Calls `input` with every input term of the string, in order.
void KvForEachInputTerm(const CKvString& string, const std::function<void(const CKvString&)>& input);

/// Gives every input key of the string the quality's suffix ("::{" + its text form + "}"), so that the frame
/// cache loads the picture at that quality. Nothing changes without a quality.
void KvQualifyInputKeys(CKvString& string, const CKvRenderQuality* quality);
