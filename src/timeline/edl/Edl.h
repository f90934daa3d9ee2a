#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/String.h"
#include "timeline/edl/EdlEvent.h"

class CKvGrading;
class CKvTimeline;

/// An edit decision list in memory: the CMX 3600 style cut list that editing systems exchange, with its events
/// in file order, its title and frame code mode, and what the reader learnt about it. Read with `Parse`, written
/// with `ToText`, conformed into a timeline with `BuildTimeline`.
class CKvEdl {
public:
    enum class EClipNameKind { From = 0, To = 1, Source = 2 };

    CKvEdl() = default;
    virtual ~CKvEdl() = default;
    CKvEdl(const CKvEdl&) = delete;
    CKvEdl& operator=(const CKvEdl&) = delete;

    /// Reads EDL text. Throws a `CKvError` that names the line (its text and its number among the non-empty
    /// lines) and the event when a line cannot be read.
    [[nodiscard]] static std::unique_ptr<CKvEdl> Parse(CKvString text);
    /// The EDL text, lines ended by "\n". Throws a `CKvError` when the events' line slots are out of order.
    [[nodiscard]] CKvString ToText() const;

    /// Appends the event as the newest.
    void AddEvent(std::unique_ptr<CKvEdlEvent> event) { m_events.push_back(std::move(event)); }
    [[nodiscard]] const std::vector<std::unique_ptr<CKvEdlEvent>>& GetEvents() const { return m_events; }

    /// Gives the name to the event a comment describes: the newest that is no motion line, or for a dissolve its
    /// outgoing (From) clip. A name from a source-file comment outranks the others; no other replaces one.
    void AttachClipName(const CKvString& name, EClipNameKind kind, bool fromSourceFile);
    /// Renames the reel in the events read since the previous replacement.
    void ReplaceReelName(const CKvString& oldName, const CKvString& newName);
    /// Whether every reel name stands for one clip name.
    void DetectUniqueReels();
    /// Whether record out points name the last frame of an event rather than the first after it, judged from
    /// neighbouring video events at the rate (or the frames seen, when more).
    void DetectInclusiveOutPoints(double rate);
    void SetNewestFlipFlop(bool flip, bool flop);

    /// Conforms the list into a new timeline at `fps` (or at the list's own rate, per "EDL.CustomFootageFps"):
    /// one shot per video event on a shot track, a grading clip per event when `grading` is given, dissolves as
    /// switches between A and B tracks with fades on an operator track, and motion lines as speed changes of the
    /// shot before them. `report` receives warnings about frame rates, or null. False, with nothing made, when
    /// `gradingsOnly` is asked without a grading.
    [[nodiscard]] bool BuildTimeline(double fps, bool dropFrame, std::unique_ptr<CKvTimeline>& timeline,
                                     std::unique_ptr<CKvError>& report, const CKvGrading* grading, bool gradingsOnly);

    CKvString title;
    CKvString fcm;
    /// The list's own rate: 24 after a "DIGITAL TV 24P" comment, else 0.
    double fps = 0.0;
    /// The largest frames field plus one of the record and of the source time codes.
    std::uint32_t recordFrameLimit = 0;
    std::uint32_t sourceFrameLimit = 0;
    bool reelsUnique = true;
    bool inclusiveOutPoints = false;

private:
    std::vector<std::unique_ptr<CKvEdlEvent>> m_events;
};

/// Reel names of edit lists are the same when they differ only in case, in '/' against '\', or in one trailing
/// separator.
[[nodiscard]] bool IsSameEdlReel(const CKvString& a, const CKvString& b);
