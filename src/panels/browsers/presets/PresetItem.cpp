#include "panels/browsers/presets/PresetItem.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/SharedBuffer.h"
#include "formats/ImageFileIO.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ImageResampler.h"
#include "imaging/RenderQuality.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"

namespace {

/// A thumbnail file larger than this is not read.
constexpr std::int64_t kMaximumThumbnailBytes = 209'715'200;

/// `width` x `height` scaled to fit inside `maxWidth` x `maxHeight`, aspect kept, at least one pixel a side.
CKvRect FitSize(std::int32_t width, std::int32_t height, std::int32_t maxWidth, std::int32_t maxHeight) {
    CKvRect rect{0, 0, width, height};
    FitRectInto(rect, CKvRect{0, 0, maxWidth, maxHeight});
    return {0, 0, std::max(rect.Width(), 1), std::max(rect.Height(), 1)};
}

/// The grey picture of a preset without a thumbnail, with "Thumbnail missing" in two lines.
std::unique_ptr<CKvRasterImage> MakeMissingThumbnail() {
    auto picture = CKvRasterImage::Create(kPresetThumbWidth, kPresetThumbHeight, 4, true);
    if (!picture) return nullptr;
    picture->Fill(0xff808080u);
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    const CKvString text = Tr("$$$/LooksBrowser/Thumbnails/Missing=Thumbnail\nmissing");
    font.DrawText(*picture, text.GetText(), {kPresetThumbWidth / 2, 45}, CKvRect{0, 0, kPresetThumbWidth, 90}, 16,
                  0xffffffffu, 2, 2);
    return picture;
}

/// A raster copy of `picture` fitted into the thumbnail size; null when it cannot be made.
std::unique_ptr<CKvRasterImage> FittedCopy(const CKvFrameBuffer& picture) {
    if (picture.GetWidth() == 0 || picture.GetHeight() == 0) return nullptr;
    const CKvRect size = FitSize(static_cast<std::int32_t>(picture.GetWidth()),
                                 static_cast<std::int32_t>(picture.GetHeight()), kPresetThumbWidth, kPresetThumbHeight);
    auto copy = CKvRasterImage::Create(static_cast<std::uint32_t>(size.Width()),
                                       static_cast<std::uint32_t>(size.Height()), 4, true);
    // The resampler reads but does not change its source.
    if (!copy || !CKvImageResampler::Resample(nullptr, const_cast<CKvFrameBuffer&>(picture), *copy)) return nullptr;
    return copy;
}

}  // namespace

CKvString PresetThumbnailPath(const CKvString& presetPath) {
    return presetPath + ".jpg";
}

CKvString PresetBaseName(const CKvString& presetPath) {
    CKvString name;
    SplitPath(presetPath, nullptr, nullptr, &name, nullptr);
    return name;
}

bool WritePresetThumbnail(const CKvFrameBuffer& picture, const CKvString& path) {
    const CKvImageFileFormat* jpeg = CKvImageFileIO::Instance().FindByName("JPEG");
    if (!jpeg || picture.GetWidth() == 0 || picture.GetHeight() == 0) return false;
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> image = CKvImageBuffer::Create(picture.GetWidth(), picture.GetHeight(), format);
    if (!image || !CKvImageResampler::Resample(nullptr, const_cast<CKvFrameBuffer&>(picture), *image)) return false;
    CKvString error;
    return CKvImageFileIO::WriteFrame(*jpeg, path, nullptr, *image, error, nullptr);
}

CKvPresetItem::CKvPresetItem(const CKvString& path) : m_path(path) {
    AddTypeId<CKvPresetItem>();
}

CKvPresetItem::~CKvPresetItem() = default;

bool CKvPresetItem::MoveTo(const CKvString& path, EPresetSource source) {
    if (path == m_path) return true;
    if (!CopyFile(m_path, path, true)) return false;
    const CKvString thumbnail = PresetThumbnailPath(m_path);
    if (FileExists(thumbnail, false)) (void)CopyFile(thumbnail, PresetThumbnailPath(path), false);
    if (source == EPresetSource::Remove) DeleteFiles();
    m_path = path;
    OnRenamed(PresetBaseName(path));
    return true;
}

bool CKvPresetItem::DeleteFiles() {
    const bool removed = DeleteFile(m_path) || !FileExists(m_path, true);
    (void)DeleteFile(PresetThumbnailPath(m_path));
    return removed;
}

void CKvPresetItem::SetThumbnail(const CKvFrameBuffer& picture) {
    std::unique_ptr<CKvRasterImage> copy = FittedCopy(picture);
    std::lock_guard lock(m_thumbnailMutex);
    m_thumbnail = std::move(copy);
}

void CKvPresetItem::LoadThumbnail() {
    const CKvString path = PresetThumbnailPath(m_path);
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, true)) return;
    auto bytes = MakeRef<CKvSharedBuffer>();
    if (!bytes->ReadFromFile(file, 0, -1, 0, kMaximumThumbnailBytes)) return;
    try {
        const std::unique_ptr<CKvImageBuffer> image =
            CKvImageFileIO::Instance().Read(*bytes, path, CKvRenderQuality(), false);
        if (image) SetThumbnail(*image);
    } catch (...) {
        // An undecodable thumbnail: the item shows the missing picture.
    }
}

const CKvRasterImage* CKvPresetItem::GetThumbnail() {
    std::lock_guard lock(m_thumbnailMutex);
    if (!m_thumbnail) m_thumbnail = MakeMissingThumbnail();
    return m_thumbnail.get();
}

bool CKvPresetItem::HasThumbnail() const {
    std::lock_guard lock(m_thumbnailMutex);
    return m_thumbnail != nullptr;
}

CKvLookPreset::CKvLookPreset(const CKvString& path)
    : CKvPresetItem(path), m_grading(MakeRef<CKvKeyframedGrading>()), m_mask(MakeRef<CKvMask>()) {
    AddTypeId<CKvLookPreset>();
}

CKvLookPreset::~CKvLookPreset() = default;

CKvGrading& CKvLookPreset::GetGrading() const {
    return *m_grading->GetCurrentGrading();
}

void CKvLookPreset::SetMask(CKvRef<CKvMask> mask) {
    m_mask = mask ? std::move(mask) : MakeRef<CKvMask>();
}

void CKvLookPreset::OnRenamed(const CKvString& baseName) {
    m_grading->MakeUnique();
    m_grading->SetName(baseName);
    m_mask->MakeUnique();
    m_mask->SetName(baseName);
}

CKvMaskPreset::CKvMaskPreset(const CKvString& path, CKvRef<CKvMask> mask)
    : CKvPresetItem(path), m_mask(mask ? std::move(mask) : MakeRef<CKvMask>()) {
    AddTypeId<CKvMaskPreset>();
}

CKvMaskPreset::~CKvMaskPreset() = default;

void CKvMaskPreset::OnRenamed(const CKvString& baseName) {
    m_mask->MakeUnique();
    m_mask->SetName(baseName);
}
