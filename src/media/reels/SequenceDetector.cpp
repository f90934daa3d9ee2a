#include "media/reels/SequenceDetector.h"

#include "core/FileSystem.h"

bool IsR3DContinuationFile(const CKvString& path) {
    if (path.GetLength() < 8) return false;
    const CKvString tail = path.Right(8);
    if (!tail.MatchesWildcards("_*.R3D;_*.r3d")) return false;
    std::int32_t part = 0;
    if (!tail.Mid(1, 3).ToInt(part) || part < 2) return false;
    CKvString previous;
    previous.Format("%03d", part - 1);
    const CKvString head = path.Left(path.GetLength() - 8);
    return FileExists(head + "_" + previous + ".R3D", true) || FileExists(head + "_" + previous + ".r3d", true);
}

bool IsReelMetadataFile(const CKvString& sequencePath) {
    return sequencePath.EndsWith(".meta", false) || sequencePath.EndsWith(".reel", false) ||
           sequencePath.EndsWith(".reelinfo", false);
}
