#pragma once

#include <memory>

#include "core/String.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsSection.h"
#include "media/reels/Reel.h"

/// A reel's metadata tree: a settings store with the root element "MetaData", bound to the reel's file beside
/// the material ("/shoot/A001_#.dpx.reel", "/shoot/day1.dir.reel"), which also knows whether it differs from the
/// file. Keys: "FrameN.Keyframe", "FrameN.Take", ".Scene", ".CameraID", ".LabReel", ".CameraReel", ".ShootDate",
/// ".Notes", ".CircleTake", "FrameN.TimeCode" (cached file time code), "FrameN.Slate.TimeCode" and
/// ".Slate.AtFrame", "FirstFrameNo"; in folder reels each sequence's keys lie in a section "SequenceK" that
/// records its sequence path as "SequenceK.Path". Gradings and masks are attached objects of the store.
class CKvReelMetadata : public CKvSettings {
public:
    explicit CKvReelMetadata(const CKvString& filePath) : CKvSettings(filePath, "MetaData", false) {}

    [[nodiscard]] bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

private:
    bool m_modified = false;
};

/// The node of one sequence of a folder reel.
struct CKvReel::Section {
    CKvString name;          // "SequenceK"
    CKvString sequencePath;  // folder plus pattern
    std::unique_ptr<CKvSettingsSection> view;
};
