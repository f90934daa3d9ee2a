#pragma once

#include <memory>

#include "core/String.h"
#include "media/reels/FrameNumberList.h"
#include "media/reels/Reel.h"

class CKvXMLReader;

/// The `<sequence>` block of a composition: the files of a reel as segments of a wildcard path with a frame-number
/// list, and the scanned time codes as a base plus offsets, so that opening the composition reads no folder and no
/// file header.
class CKvReelXml {
public:
    /// Appends the block at `indent` blanks.
    static void WriteSequenceXml(CKvReel& reel, CKvString& out, int indent);
    static void WriteSegmentXml(CKvString& out, int indent, const CKvString& wildcard, CKvFrameNumberList& numbers,
                                int padding);
    /// The reader stands on the `<sequence>` element. Null for a block without files. Parse errors of the XML
    /// itself propagate; malformed values drop their part.
    [[nodiscard]] static std::unique_ptr<CKvReel> ReadSequenceXml(CKvXMLReader& reader, const CKvString& reelPath,
                                                                  EMediaKind kind);

    /// Longest zero padding read: a frame number has at most 10 digits, and file names seldom pad further.
    static constexpr std::uint32_t kMaxPadding = 32;
};
