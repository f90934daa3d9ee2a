#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "core/TimeCode.h"
#include "media/reels/MediaPathInfo.h"

/// One file of a reel, with its classification, its time codes and its place in the reel's keyframe groups.
/// The reel that holds it owns it.
class CKvReelSequence {
public:
    explicit CKvReelSequence(const CKvString& path);

    /// The same path, classified afresh, with every other field copied.
    [[nodiscard]] std::unique_ptr<CKvReelSequence> Clone() const;

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    [[nodiscard]] const CKvMediaPathInfo& GetMediaPath() const { return m_mediaPath; }
    [[nodiscard]] EMediaKind GetKind() const { return m_mediaPath.GetKind(); }
    /// Folder plus name pattern: equal for every file of one numbered sequence.
    [[nodiscard]] CKvString GetSequencePath() const { return m_mediaPath.GetSequencePath(); }
    [[nodiscard]] std::int32_t GetFrameNumber() const { return m_mediaPath.GetFrameNumber(); }
    [[nodiscard]] std::int32_t GetDigitCount() const { return m_mediaPath.GetDigitCount(); }
    [[nodiscard]] bool IsZeroPadded() const { return m_mediaPath.IsZeroPadded(); }

    /// The effective time code: the relative one (from a slate) when there is one, else the scanned one.
    [[nodiscard]] const CKvTimeCode& GetTimeCode() const {
        return m_hasRelativeTimeCode ? m_relativeTimeCode : m_scannedTimeCode;
    }
    [[nodiscard]] std::int32_t GetTimeCodeFrames() const {
        return m_hasRelativeTimeCode ? m_relativeFrames : m_scannedFrames;
    }
    [[nodiscard]] bool HasTimeCode() const { return m_hasScannedTimeCode || m_hasRelativeTimeCode; }
    [[nodiscard]] const CKvTimeCode& GetScannedTimeCode() const { return m_scannedTimeCode; }
    [[nodiscard]] std::int32_t GetScannedFrames() const { return m_scannedFrames; }
    [[nodiscard]] bool HasScannedTimeCode() const { return m_hasScannedTimeCode; }
    [[nodiscard]] const CKvTimeCode& GetRelativeTimeCode() const { return m_relativeTimeCode; }
    [[nodiscard]] bool HasRelativeTimeCode() const { return m_hasRelativeTimeCode; }
    void SetTimeCode(const CKvTimeCode& timeCode);
    void SetRelativeTimeCode(const CKvTimeCode& timeCode);
    void ClearRelativeTimeCode() { m_hasRelativeTimeCode = false; }
    /// Gives both time codes the rate, each keeping its drop-frame flag, and recounts their frames.
    void SetFps(double fps);
    /// Exchanges hours with frames and minutes with seconds of the scanned time code: the fix for headers that
    /// store the fields in reverse order.
    void ReverseTimeCodeFields();

    [[nodiscard]] std::int32_t GetKeyframeIndex() const { return m_keyframeIndex; }
    [[nodiscard]] bool IsKeyframe() const { return m_isKeyframe; }
    void SetKeyframe(bool isKeyframe, std::int32_t keyframeIndex) {
        m_isKeyframe = isKeyframe;
        m_keyframeIndex = keyframeIndex;
    }
    [[nodiscard]] std::int32_t GetSlateIndex() const { return m_slateIndex; }
    void SetSlateIndex(std::int32_t index) { m_slateIndex = index; }

    /// Seconds since 1970, -1 when unknown; set by folder enumerations.
    [[nodiscard]] std::int64_t GetCreationTime() const { return m_creationTime; }
    [[nodiscard]] std::int64_t GetModificationTime() const { return m_modificationTime; }
    void SetFileTimes(std::int64_t creation, std::int64_t modification) {
        m_creationTime = creation;
        m_modificationTime = modification;
    }

private:
    CKvString m_path;
    CKvMediaPathInfo m_mediaPath;
    CKvTimeCode m_scannedTimeCode;
    CKvTimeCode m_relativeTimeCode;
    std::int32_t m_keyframeIndex = 0;
    std::int32_t m_slateIndex = -1;
    std::int32_t m_scannedFrames = 0;
    std::int32_t m_relativeFrames = 0;
    bool m_isKeyframe = false;
    bool m_hasScannedTimeCode = false;
    bool m_hasRelativeTimeCode = false;
    std::int64_t m_creationTime = -1;
    std::int64_t m_modificationTime = -1;
};
