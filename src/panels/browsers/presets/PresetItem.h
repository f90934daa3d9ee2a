#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/Rect.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "ui/core/DragPayload.h"

class CKvFrameBuffer;
class CKvGrading;
class CKvKeyframedGrading;
class CKvMask;
class CKvRasterImage;

/// The largest thumbnail a preset keeps: its JPEG is scaled to fit inside it, aspect kept.
inline constexpr std::int32_t kPresetThumbWidth = 160;
inline constexpr std::int32_t kPresetThumbHeight = 120;

/// The thumbnail file of a preset: its full path with ".jpg" appended (Warm.look.jpg beside Warm.look).
[[nodiscard]] CKvString PresetThumbnailPath(const CKvString& presetPath);
/// The base name of a preset: its file name without folder and extension.
[[nodiscard]] CKvString PresetBaseName(const CKvString& presetPath);
/// Writes `picture` as a JPEG with every writer option at its default; false when it cannot be written (no file
/// is left then).
[[nodiscard]] bool WritePresetThumbnail(const CKvFrameBuffer& picture, const CKvString& path);

/// One preset file as the preset browsers see it: its path, its thumbnail, and (in the two kinds) the grading or
/// mask read from it. An item moves and deletes its own files, the preset and its thumbnail beside it, and is
/// itself the drag payload when a preset is dragged. Reference counted: the browser's list holds one reference,
/// a drag another. Main thread only, but for the thumbnail, which its mutex guards.
/// What a move does with the files it copied from.
enum class EPresetSource { Remove, Keep };

class CKvPresetItem : public CKvSharedObject, public CKvDragPayload {
public:
    static constexpr std::uint32_t kUnordered = 0xFFFFFFFFu;

    explicit CKvPresetItem(const CKvString& path);

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    void SetPath(const CKvString& path) { m_path = path; }
    [[nodiscard]] CKvString GetBaseName() const { return PresetBaseName(m_path); }
    [[nodiscard]] bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    /// The place the folder's order file gives it; `kUnordered` when the file does not name it.
    [[nodiscard]] std::uint32_t GetOrder() const { return m_order; }
    void SetOrder(std::uint32_t order) { m_order = order; }

    /// Copies the preset to `path` (refused when a file is there), copies its thumbnail beside it, then deletes
    /// the old files and takes the new path; the kinds rename their contents after the new base name. True, and
    /// nothing done, when `path` is the item's own path (paths compare case-sensitively: Warm and warm are two). False,
    /// with nothing changed, when the preset cannot be copied. `Keep` leaves the old files where they are (a look
    /// that ships with the program).
    [[nodiscard]] bool MoveTo(const CKvString& path, EPresetSource source = EPresetSource::Remove);
    /// Deletes the preset file and its thumbnail; true when the preset file is gone.
    bool DeleteFiles();

    /// Makes a copy of `picture` the thumbnail.
    void SetThumbnail(const CKvFrameBuffer& picture);
    /// Reads the thumbnail file beside the preset, scaled to fit 160 x 120; a file that cannot be read or decoded
    /// leaves the item without one.
    void LoadThumbnail();
    /// The thumbnail, or once there is none the grey "Thumbnail missing" picture, which then stays the thumbnail.
    /// Borrowed until the next call that changes the thumbnail.
    [[nodiscard]] const CKvRasterImage* GetThumbnail();
    /// Whether a real or a made-up thumbnail is there.
    [[nodiscard]] bool HasThumbnail() const;

    // The drag payload: the picture that follows the pointer is the thumbnail.
    [[nodiscard]] const CKvRasterImage* GetDragImage() override { return GetThumbnail(); }

protected:
    ~CKvPresetItem() override;
    /// The new base name after a move: the kinds rename what they hold.
    virtual void OnRenamed(const CKvString& baseName) { (void)baseName; }

private:
    CKvString m_path;
    bool m_readOnly = false;
    std::uint32_t m_order = kUnordered;
    mutable std::mutex m_thumbnailMutex;  // painting and loading
    std::unique_ptr<CKvRasterImage> m_thumbnail;
};

/// A look: a keyframed grading read from a ".look" file, and the mask that came with it (empty when none).
class CKvLookPreset final : public CKvPresetItem {
public:
    explicit CKvLookPreset(const CKvString& path);

    [[nodiscard]] CKvKeyframedGrading& GetKeyframedGrading() const { return *m_grading; }
    /// The grading of the look, for previews, drops and the look export.
    [[nodiscard]] CKvGrading& GetGrading() const;
    [[nodiscard]] CKvMask& GetMask() const { return *m_mask; }
    /// Null puts a new empty mask in its place.
    void SetMask(CKvRef<CKvMask> mask);

protected:
    ~CKvLookPreset() override;
    void OnRenamed(const CKvString& baseName) override;

private:
    CKvRef<CKvKeyframedGrading> m_grading;
    CKvRef<CKvMask> m_mask;
};

/// A mask read from a ".mask" file.
class CKvMaskPreset final : public CKvPresetItem {
public:
    CKvMaskPreset(const CKvString& path, CKvRef<CKvMask> mask);

    [[nodiscard]] CKvMask& GetMask() const { return *m_mask; }

protected:
    ~CKvMaskPreset() override;
    void OnRenamed(const CKvString& baseName) override;

private:
    CKvRef<CKvMask> m_mask;
};
