#pragma once

#include <cstdint>
#include <memory>

#include "core/Rect.h"
#include "core/String.h"
#include "grading/Annotations.h"

class CKvFont;
class CKvFrameBuffer;
class CKvMetadata;
class CKvRasterImage;

/// A burn-in: texts and strokes laid out on a reference picture size and drawn over every rendered (or shown)
/// frame, scaled to the picture. A text may hold metadata tokens ({Src.TimeCode}, {Src.FileName},
/// {TimeLine.TimeCode}), filled from each frame's metadata. The file form (".burnin") is in docs/formats.md.
class CKvBurnInTemplate {
public:
    /// The reference size that positions, text sizes and line weights are given in.
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    /// The texts (text notes) and strokes (the drawing's contours).
    CKvAnnotation note;
    /// The file it was read from; empty for a template made in memory.
    CKvString path;

    /// The frames per second that time-code tokens count in; the render job sets its composition's rate.
    void SetFrameRate(double frameRate) { m_frameRate = frameRate > 0 ? frameRate : 24.0; }
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }

    /// The whole file: declaration, `burnin` element, line feeds.
    [[nodiscard]] CKvString ToText() const;
    /// Null, with the reason, when the text is no burn-in template or one of its values does not read.
    [[nodiscard]] static std::unique_ptr<CKvBurnInTemplate> Parse(const CKvString& text, CKvString& error);

private:
    double m_frameRate = 24.0;
};

/// Reads a ".burnin" file; null, with the reason when `error` is given, when it does not read as a template.
[[nodiscard]] std::unique_ptr<CKvBurnInTemplate> ReadBurnInTemplate(const CKvString& path, CKvString* error = nullptr);
/// Writes the template to the file by a temporary file beside it; false when any step fails.
[[nodiscard]] bool WriteBurnInTemplate(const CKvBurnInTemplate& burnIn, const CKvString& path);

/// Draws a note's strokes and texts into `raster` within `area`, scaling from the reference size to the area; each
/// stroke is fitted to the picture by its own scale mode, the picture here being as many pixels as the area.
/// With `metadata`, the texts' tokens are filled from it first (time codes at `frameRate`). The raster keeps
/// premultiplied pixels, so it can be laid over a picture as it is; nothing is drawn outside the area.
void RenderAnnotationBurnIn(const CKvAnnotation& note, double referenceWidth, double referenceHeight,
                            CKvRasterImage& raster, const CKvRect& area, const CKvMetadata* metadata, double frameRate,
                            CKvFont& font);
/// The template's strokes and texts for the frame whose metadata is given.
void RenderAnnotationBurnIn(const CKvBurnInTemplate& burnIn, CKvRasterImage& raster, const CKvRect& area,
                            const CKvMetadata& metadata, CKvFont& font);
/// The same for the picture that the note or the template is drawn over, shown in `area` and `pictureSize` pixels
/// at full quality (the strokes' scale modes fit them to it): its metadata fill the tokens, and
/// {Internal.Pipeline} is its pipeline log, a line a step.
void RenderAnnotationBurnIn(const CKvAnnotation& note, double referenceWidth, double referenceHeight,
                            CKvRasterImage& raster, const CKvRect& area, const CKvFrameBuffer& picture,
                            SKvVec2 pictureSize, double frameRate, CKvFont& font);
void RenderAnnotationBurnIn(const CKvBurnInTemplate& burnIn, CKvRasterImage& raster, const CKvRect& area,
                            const CKvFrameBuffer& picture, SKvVec2 pictureSize, CKvFont& font);
