#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"

class CKvClip;
class CKvGrading;
class CKvLogger;
class CKvTimeline;
class CKvTrack;
class CKvUsageProgram;

/// What the program tells the usage programme: clips added to, removed from or moved on a timeline with the
/// timeline's figures, the layer stacks of edited gradings, render passes and video memory. Nothing is recorded
/// until the programme hands out a log handle. The programme and the log outlive the reporter. Main thread only.
class CKvUsageReporter {
public:
    /// What happened to a clip.
    enum EClipAction : std::int32_t { Addition = 0, Removal = 2, Reorder = 1 };

    CKvUsageReporter(CKvUsageProgram& program, CKvLogger& log) : m_program(program), m_log(log) {}
    /// Reports the grading under observation, then ends the programme.
    ~CKvUsageReporter();
    CKvUsageReporter(const CKvUsageReporter&) = delete;
    CKvUsageReporter& operator=(const CKvUsageReporter&) = delete;

    /// Starts the programme once; true when it started or waits for the user's opt-in.
    bool Initialize();
    /// After a clip of the track was added, removed or moved (any action but the two named is a move).
    void ReportTimelineEdit(const CKvClip* clip, const CKvTrack& track, const CKvTimeline& timeline,
                            std::int32_t action);
    /// The look panel shows this grading (null: none any more). The state that it moves away from is reported
    /// once, with its layers' shaders.
    void ReportGradingEdit(const CKvGrading* grading);
    /// The compositing engine's passes, reported when they change.
    void ReportRenderPasses(std::uint32_t count);
    /// The display's video memory, reported in MiB when that changes.
    void ReportVideoMemory(std::uint64_t bytes);

private:
    CKvUsageProgram& m_program;
    CKvLogger& m_log;
    CKvString m_extraText;
    void* m_handle = nullptr;
    std::uint32_t m_lastPasses = 0;
    std::uint32_t m_lastVideoMemoryMiB = 0;
    std::uint32_t m_gradingStamp = 0;  // 0: none under observation
    CKvString m_gradingOpName;
    std::vector<CKvString> m_shaderIds;  // in layer order
    bool m_initialised = false;
};
