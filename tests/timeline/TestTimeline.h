#pragma once

#include "core/Metadata.h"
#include "media/assets/ReelTable.h"
#include "timeline/clips/TrackTimeline.h"

/// A timeline for the clip tests: a reel table, properties, a title, and one previewed grading replacement.
class CKvTestTimeline : public IKvTrackTimeline {
public:
    void RefreshPlayheads() override { ++refreshes; }
    void UpdateRanges() override {}
    [[nodiscard]] CKvReelTable* GetReelTable() override { return &reelTable; }
    [[nodiscard]] CKvString GetTitle() const override { return "Reel 1 conform"; }
    [[nodiscard]] const CKvMetadata* GetMetadata() const override { return &metadata; }
    [[nodiscard]] CKvGrading* GetGradingReplacement(const CKvGrading* grading) const override {
        return grading == replaced ? replacement : nullptr;
    }
    [[nodiscard]] CKvMask* GetMaskReplacement(const CKvMask*) const override { return nullptr; }

    CKvReelTable reelTable;
    CKvMetadata metadata;
    const CKvGrading* replaced = nullptr;
    CKvGrading* replacement = nullptr;
    int refreshes = 0;
};
