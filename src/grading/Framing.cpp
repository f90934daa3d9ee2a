#include "grading/Framing.h"

#include <algorithm>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"
#include "imaging/Transform2D.h"

namespace {

std::int32_t Round(double x) {
    return static_cast<std::int32_t>(std::floor(x + 0.5));
}

/// `inner` centred on the canvas (integer division of the margins).
CKvRect Centred(const CKvRect& canvas, std::int32_t width, std::int32_t height) {
    CKvRect rect;
    rect.left = canvas.left + (canvas.Width() - width) / 2;
    rect.top = canvas.top + (canvas.Height() - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return rect;
}

}  // namespace

void CKvFraming::Assign(const CKvFraming& other) {
    if (&other == this) return;
    crop = other.crop;
    resample = other.resample;
    pixelAspectX = other.pixelAspectX;
    pixelAspectY = other.pixelAspectY;
    fit = other.fit;
    outputSize = other.outputSize;
    enabled = other.enabled;
}

CKvRef<CKvSharedResource> CKvFraming::GetSharedData() const {
    return MakeRef<CKvFraming>(*this);
}

bool CKvFraming::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf<CKvFraming>()) return false;
    Assign(static_cast<const CKvFraming&>(*payload));
    return true;
}

bool CKvFraming::IsIdentity() const {
    return !crop.IsActive() && resample.IsIdentity() && std::fabs(pixelAspectX - 1.0) <= 1e-9 &&
           std::fabs(pixelAspectY - 1.0) <= 1e-9;
}

CKvPictureSize CKvFraming::GetResampledSize(CKvPictureSize source) const {
    if (!enabled) return source;
    CKvRect rect{0, 0, static_cast<std::int32_t>(source.width), static_cast<std::int32_t>(source.height)};
    (void)crop.GetRect(rect.right, rect.bottom, rect);
    CKvPictureSize size;
    resample.Apply(static_cast<std::uint32_t>(std::max(rect.Width(), 0)),
                   static_cast<std::uint32_t>(std::max(rect.Height(), 0)), size.width, size.height);
    return size;
}

CKvPictureSize CKvFraming::GetOutputSize(CKvPictureSize size) const {
    if (!enabled) return size;
    CKvPictureSize out;
    outputSize.Apply(size.width, size.height, out.width, out.height);
    return out;
}

CKvPictureSize CKvFraming::ApplyPixelAspect(CKvPictureSize size, const double* aspect) const {
    double ax = 1.0;
    double ay = 1.0;
    if (aspect) {
        ax = aspect[0];
        ay = aspect[1];
    } else if (enabled) {
        ax = pixelAspectX;
        ay = pixelAspectY;
    } else {
        return size;
    }
    return {static_cast<std::uint32_t>(std::floor(std::fabs(size.width * ax) + 0.5)),
            static_cast<std::uint32_t>(std::floor(std::fabs(size.height * ay) + 0.5))};
}

void CKvFraming::GetFitScale(CKvPictureSize resampled, CKvPictureSize output, double& x, double& y) const {
    x = y = 1.0;
    if (!enabled || fit == EFit::Crop || resampled.width == 0 || resampled.height == 0) return;
    x = static_cast<double>(output.width) / resampled.width;
    y = static_cast<double>(output.height) / resampled.height;
    if (fit == EFit::Inside) x = y = std::min(x, y);
    if (fit == EFit::Outside) x = y = std::max(x, y);
}

CKvFraming::Layout CKvFraming::ComputeLayout(CKvPictureSize source, CKvPictureSize resampled,
                                             CKvPictureSize output) const {
    const double fx = resampled.width ? static_cast<double>(output.width) / resampled.width : 1.0;
    const double fy = resampled.height ? static_cast<double>(output.height) / resampled.height : 1.0;
    const auto ow = static_cast<std::int32_t>(output.width);
    const auto oh = static_cast<std::int32_t>(output.height);
    Layout layout;
    if (enabled && (fit == EFit::Inside || fit == EFit::Outside)) {
        const double f = fit == EFit::Inside ? std::min(fx, fy) : std::max(fx, fy);
        layout.canvas = {0, 0, Round(resampled.width * f), Round(resampled.height * f)};
        layout.scaledSource = Centred(layout.canvas, Round(source.width * f), Round(source.height * f));
        layout.outputWindow = Centred(layout.canvas, ow, oh);
    } else if (enabled && fit == EFit::Crop) {
        layout.canvas = {0, 0, static_cast<std::int32_t>(resampled.width), static_cast<std::int32_t>(resampled.height)};
        layout.scaledSource =
            Centred(layout.canvas, static_cast<std::int32_t>(source.width), static_cast<std::int32_t>(source.height));
        layout.outputWindow = Centred(layout.canvas, ow, oh);
    } else {
        layout.canvas = {0, 0, ow, oh};
        layout.scaledSource = Centred(layout.canvas, Round(source.width * fx), Round(source.height * fy));
        layout.outputWindow = layout.canvas;
    }
    return layout;
}

void CKvFraming::ApplyToTransform(CKvPictureSize source, CKvTransform2D& transform, const double* aspect) const {
    if (enabled) {
        const auto width = static_cast<std::int32_t>(source.width);
        const auto height = static_cast<std::int32_t>(source.height);
        CKvRect rect{0, 0, width, height};
        (void)crop.GetRect(width, height, rect);
        const double left = rect.left;
        const double top = rect.top;
        const double right = width - rect.right;
        const double bottom = height - rect.bottom;
        transform.Translate((width - left - right) / 2.0, (height - top - bottom) / 2.0);
        const CKvPictureSize resampled = GetResampledSize(source);
        if (rect.Width() > 0 && rect.Height() > 0)
            transform.Scale(static_cast<double>(resampled.width) / rect.Width(),
                            static_cast<double>(resampled.height) / rect.Height());
    }
    if (aspect) {
        transform.Scale(aspect[0], aspect[1]);
    } else if (enabled) {
        transform.Scale(pixelAspectX, pixelAspectY);
    }
}

void CKvFraming::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    out += blanks + "<framing>\n";
    out += XMLElementLine(indent + 2, CKvString("enable"), enabled);
    out += XMLElementLine(indent + 2, CKvString("crop"), crop.ToText());
    out += XMLElementLine(indent + 2, CKvString("resample"), resample.ToText());
    out += XMLElementLine(indent + 2, CKvString("pixelaspect"), pixelAspectX, pixelAspectY);
    out += XMLElementLine(indent + 2, CKvString("outputfit"), static_cast<std::uint32_t>(fit));
    out += XMLElementLine(indent + 2, CKvString("outputsize"), outputSize.ToText());
    out += blanks + "</framing>\n";
}

CKvRef<CKvFraming> CKvFraming::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    const auto fail = [&](const char* literal) {
        error = MakeModelReadError(reader, literal);
        return CKvRef<CKvFraming>();
    };
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString tag = reader.GetTagName();
            if (tag.EqualsNoCase("pixelaspect")) {
                if (!ReadLeafText(reader).ToDouble2(framing->pixelAspectX, framing->pixelAspectY))
                    return fail(
                        "$$$/Errors/InvalidPixelAspectRationInFramingSection=Invalid pixel aspect ratio in <framing> "
                        "section");
            } else if (tag.EqualsNoCase("crop")) {
                const CKvString text = ReadLeafText(reader);
                if (!text.IsEmpty() && !framing->crop.Parse(text))
                    return fail(
                        "$$$/Errors/InvalidCropDefinitionInFramingSection=Invalid crop definition in <framing> "
                        "section");
            } else if (tag.EqualsNoCase("resample") || tag.EqualsNoCase("outputsize")) {
                const bool isResample = tag.EqualsNoCase("resample");
                const CKvString text = ReadLeafText(reader);
                CKvScaleSpec& spec = isResample ? framing->resample : framing->outputSize;
                if (!text.IsEmpty() && !spec.Parse(text))
                    return fail(isResample ? "$$$/Errors/InvalidResampleDefinitionInFramingSection=Invalid resample "
                                             "definition in <framing> section"
                                           : "$$$/Errors/InvalidOutputSizeDefinitionInFramingSection=Invalid output "
                                             "size definition in <framing> section");
            } else if (tag.EqualsNoCase("outputfit")) {
                std::uint32_t value = 0;
                if (!ReadLeafText(reader).ToUInt(value, 0, 3))
                    return fail(
                        "$$$/Errors/InvalidOutputFitValueInFramingSection=Invalid output fit value in "
                        "<framing> section");
                framing->fit = static_cast<EFit>(value);
            } else if (tag.EqualsNoCase("enable")) {
                if (!ReadLeafText(reader).ToBool(framing->enabled))
                    return fail(
                        "$$$/Errors/InvalidEnableValueInFramingSection=Invalid enable value in <framing> "
                        "section");
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    return framing;
}
