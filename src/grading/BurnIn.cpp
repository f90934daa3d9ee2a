#include "grading/BurnIn.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/Metadata.h"
#include "core/MetadataTemplate.h"
#include "core/PathOps.h"
#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/Drawing.h"
#include "grading/DrawingContour.h"
#include "grading/ModelXml.h"
#include "imaging/FrameBuffer.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"

namespace {

const char* const kNoBurnIn = "$$$/Errors/NotBurnIn=This is not a burn-in template";
const char* const kBadBurnInSize = "$$$/Errors/BadBurnInSize=Invalid reference size in burn-in template";

// The largest reference side: texts and strokes are laid out in pixels of it.
constexpr std::uint32_t kMaxReferenceSide = 16384;

// The font's alignment codes for a text note's anchors: horizontal 0 left, 1 right, 2 centred; vertical 2 centred,
// 3 top, 4 bottom. A free position (5) puts the text's top left corner on the point.
[[nodiscard]] std::int32_t HorizontalAlignment(std::uint32_t anchor) {
    return anchor == 1 || anchor == 2 ? static_cast<std::int32_t>(anchor) : 0;
}
[[nodiscard]] std::int32_t VerticalAlignment(std::uint32_t anchor) {
    if (anchor == 2) return 2;
    if (anchor == 4) return 5;  // the bottom of the block
    return 3;
}

// The box that the text covers when drawn at the point with the alignment codes.
[[nodiscard]] CKvRect TextBox(CKvFont& font, const char* text, float size, CKvPoint point, std::int32_t horizontal,
                              std::int32_t vertical) {
    const CKvTextSize extent = font.MeasureText(text, size);
    const std::int32_t left = horizontal == 1   ? point.x - extent.width
                              : horizontal == 2 ? point.x - extent.width / 2
                                                : point.x;
    const std::int32_t top = vertical == 2   ? point.y - extent.height / 2
                             : vertical == 5 ? point.y - extent.height
                                             : point.y;
    return {left, top, left + extent.width, top + extent.height};
}

// Each contour fitted to the picture by its own scale mode, then scaled with the area that shows the picture.
void DrawStrokes(const CKvDrawing& drawing, SKvVec2 reference, SKvVec2 target, CKvRasterImage& raster,
                 const CKvRect& area, const CKvRect& clip) {
    const double scale = std::min(area.Width() / reference.x, area.Height() / reference.y);
    for (const auto& source : drawing.Data().contours) {
        if (source->GetPointCount() < 2) continue;
        CKvContour contour(*source);  // the outline is built on a copy: the template is shared by renderers
        const double weight = std::max(1.0, contour.lineWeight * scale);
        contour.DrawSoftware(raster, contour.MapToView(area, target, reference), weight, clip);
    }
}

}  // namespace

CKvString CKvBurnInTemplate::ToText() const {
    CKvString text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<burnin>\n");
    text += XMLElementLine(2, CKvString("width"), width);
    text += XMLElementLine(2, CKvString("height"), height);
    text += "  <note>\n";
    note.WriteXml(text, 2);
    text += "  </note>\n</burnin>\n";
    return text;
}

std::unique_ptr<CKvBurnInTemplate> CKvBurnInTemplate::Parse(const CKvString& text, CKvString& error) {
    auto burnIn = std::make_unique<CKvBurnInTemplate>();
    CKvXMLReader reader;
    if (!reader.Open(text, false)) {
        error = Tr(kNoBurnIn);
        return nullptr;
    }
    try {
        if (reader.NextElement() || reader.IsAtEnd() || !reader.GetTagName().EqualsNoCase("burnin")) {
            error = Tr(kNoBurnIn);
            return nullptr;
        }
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString& tag = reader.GetTagName();
            if (tag.EqualsNoCase("width") || tag.EqualsNoCase("height")) {
                std::uint32_t& side = tag.EqualsNoCase("width") ? burnIn->width : burnIn->height;
                if (!ReadLeafText(reader).ToUInt(side, 1, kMaxReferenceSide)) {
                    error = Tr(kBadBurnInSize);
                    return nullptr;
                }
            } else if (tag.EqualsNoCase("note")) {
                std::unique_ptr<CKvError> report;
                burnIn->note.ReadXml(reader, report);
                if (report) {
                    error = report->GetMessage();
                    return nullptr;
                }
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = parseError.GetMessage();
        return nullptr;
    }
    return burnIn;
}

std::unique_ptr<CKvBurnInTemplate> ReadBurnInTemplate(const CKvString& path, CKvString* error) {
    CKvString text;
    CKvString reason;
    std::unique_ptr<CKvBurnInTemplate> burnIn;
    if (!LoadFromFile(text, path, false))
        reason = "Could not read " + path;
    else if ((burnIn = CKvBurnInTemplate::Parse(text, reason)))
        burnIn->path = path;
    else
        reason = path + ": " + reason;
    if (!burnIn && error) *error = reason;
    return burnIn;
}

bool WriteBurnInTemplate(const CKvBurnInTemplate& burnIn, const CKvString& path) {
    return SaveToFile(burnIn.ToText(), path, false);
}

namespace {

// A note's text with its tokens filled from the metadata; {Internal.Pipeline} is the log when one is given.
CKvString ExpandNoteText(const CKvString& text, const CKvMetadata& metadata, const CKvFrameBufferPipeline* pipeline,
                         double frameRate) {
    CKvString shown = text;
    if (pipeline && shown.Find("{Internal.Pipeline", 0, false) >= 0) {
        CKvMetadata withLog(metadata);
        CKvString log;
        pipeline->Describe(log);
        withLog.Add(CKvString("Internal.Pipeline"), log);
        ExpandMetadataTemplate(nullptr, shown, withLog, frameRate);
    } else {
        ExpandMetadataTemplate(nullptr, shown, metadata, frameRate);
    }
    return shown;
}

void DrawNote(const CKvAnnotation& note, SKvVec2 reference, SKvVec2 target, CKvRasterImage& raster, const CKvRect& area,
              const CKvMetadata* metadata, const CKvFrameBufferPipeline* pipeline, double frameRate, CKvFont& font) {
    CKvRect clip = area;
    if (!clip.Intersect(raster.Bounds()) || reference.x <= 0 || reference.y <= 0) return;
    const double scaleX = area.Width() / reference.x, scaleY = area.Height() / reference.y;
    DrawStrokes(note.GetDrawing(), reference, target, raster, area, clip);
    for (const CKvAnnotationDrawing& text : note.textNotes) {
        const CKvString shown = metadata ? ExpandNoteText(text.text, *metadata, pipeline, frameRate) : text.text;
        if (shown.IsEmpty()) continue;
        // Text sizes follow the picture's height, so a burn-in keeps its look on a proxy.
        const float size = static_cast<float>(std::max(1.0, text.textSize * scaleY));
        const CKvPoint point{static_cast<std::int32_t>(std::lround(area.left + text.x * scaleX)),
                             static_cast<std::int32_t>(std::lround(area.top + text.y * scaleY))};
        const std::int32_t horizontal = HorizontalAlignment(text.horizontalAnchor);
        const std::int32_t vertical = VerticalAlignment(text.verticalAnchor);
        if ((text.backgroundColour >> 24) != 0 || (text.borderColour >> 24) != 0) {
            const std::int32_t margin = std::max(1, static_cast<std::int32_t>(std::lround(size / 6)));
            CKvRect box = TextBox(font, shown.GetText(), size, point, horizontal, vertical);
            box = {box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
            if ((text.backgroundColour >> 24) != 0) raster.BlendFillRect(box, text.backgroundColour, &clip);
            if ((text.borderColour >> 24) != 0) raster.BlendRect(box, text.borderColour, &clip);
        }
        raster.DrawTextClipped(shown.GetText(), point, clip, font, size, text.textColour, horizontal, vertical,
                               nullptr);
    }
}

}  // namespace

void RenderAnnotationBurnIn(const CKvAnnotation& note, double referenceWidth, double referenceHeight,
                            CKvRasterImage& raster, const CKvRect& area, const CKvMetadata* metadata, double frameRate,
                            CKvFont& font) {
    DrawNote(note, {referenceWidth, referenceHeight}, {double(area.Width()), double(area.Height())}, raster, area,
             metadata, nullptr, frameRate, font);
}

void RenderAnnotationBurnIn(const CKvBurnInTemplate& burnIn, CKvRasterImage& raster, const CKvRect& area,
                            const CKvMetadata& metadata, CKvFont& font) {
    DrawNote(burnIn.note, {double(burnIn.width), double(burnIn.height)}, {double(area.Width()), double(area.Height())},
             raster, area, &metadata, nullptr, burnIn.GetFrameRate(), font);
}

void RenderAnnotationBurnIn(const CKvAnnotation& note, double referenceWidth, double referenceHeight,
                            CKvRasterImage& raster, const CKvRect& area, const CKvFrameBuffer& picture,
                            SKvVec2 pictureSize, double frameRate, CKvFont& font) {
    DrawNote(note, {referenceWidth, referenceHeight}, pictureSize, raster, area, &picture.GetMetadata(),
             &picture.GetPipeline(), frameRate, font);
}

void RenderAnnotationBurnIn(const CKvBurnInTemplate& burnIn, CKvRasterImage& raster, const CKvRect& area,
                            const CKvFrameBuffer& picture, SKvVec2 pictureSize, CKvFont& font) {
    DrawNote(burnIn.note, {double(burnIn.width), double(burnIn.height)}, pictureSize, raster, area,
             &picture.GetMetadata(), &picture.GetPipeline(), burnIn.GetFrameRate(), font);
}
