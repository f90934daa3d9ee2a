#pragma once

#include "core/String.h"

class CKvMetadata;

/// Sees every value that a template produces, with the name of its token, and may rewrite it: the render
/// output puts its own start time into the General.RenderStart* tokens and keeps colons out of file names.
class IKvTemplateValueFilter {
public:
    virtual ~IKvTemplateValueFilter() = default;
    /// Leaves the value as it is.
    virtual void FilterValue(const CKvString& name, CKvString& value);
};

/// Replaces every {Token} of a text by its value: a metadata property, a frame number or time code with an
/// optional offset ({Src.FrameNumber+100}, {TimeLine.TimeCode - 1}), a padded number
/// ({Src.FrameNumberPadded.4}), the current date and time, the frame rate, or the listing of {__All}.
/// The frame rate (frames per second) drives every time code. The filter may be null.
void ExpandMetadataTemplate(IKvTemplateValueFilter* filter, CKvString& text, const CKvMetadata& metadata,
                            double frameRate);

/// Removes every token with its braces and keeps the literal text.
void RemovePlaceholders(CKvString& text);
