#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/DateTime.h"
#include "core/Error.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "core/String.h"
#include "core/Versioned.h"
#include "grading/Drawing.h"

class CKvXMLReader;

/// A text note placed on the picture, with who changed it last and when.
struct CKvAnnotationDrawing {
    CKvAnnotationDrawing(double x, double y, CKvString noteText);

    double x = 0;  ///< position in pixels of the drawing's reference size
    double y = 0;
    CKvString text;
    std::uint32_t horizontalAnchor = 5;  ///< 5: free position
    std::uint32_t verticalAnchor = 5;
    CKvString modifiedBy;
    CKvDateTime modified;
    std::uint32_t textColour = 0xFFFFFFFF;  ///< ABGR bytes, red lowest
    std::uint32_t borderColour = 0;
    std::uint32_t backgroundColour = 0;
    std::uint32_t textSize = 12;  ///< points
    bool arrow = false;
    bool selected = false;  ///< editor state; not stored
};

/// One note of a clip or a frame: a drawing and the text notes on it.
class CKvAnnotation {
public:
    /// An empty drawing whose active contour draws 5 pixels wide.
    CKvAnnotation();
    /// A deep copy: the drawing is not shared.
    CKvAnnotation(const CKvAnnotation& source);
    CKvAnnotation& operator=(const CKvAnnotation&) = delete;

    [[nodiscard]] CKvDrawing& GetDrawing() { return *m_drawing; }
    [[nodiscard]] const CKvDrawing& GetDrawing() const { return *m_drawing; }
    std::vector<CKvAnnotationDrawing> textNotes;
    /// No point in any contour and no text note.
    [[nodiscard]] bool IsEmpty() const;
    /// Makes the text note at the index selected (-1 or out of range: none).
    void SelectDrawing(int index);
    [[nodiscard]] int GetSelectedDrawing() const { return m_selected; }
    /// Names this note in every copy of the notes: a copy keeps it, a new note takes one of its own.
    [[nodiscard]] std::uint64_t GetIdentity() const { return m_identity; }

    /// "drawing" (without its size) at indent + 2, then the "textnote" elements.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the children of the element whose start tag was just read; faults join `errors`.
    void ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& errors);

private:
    CKvRef<CKvDrawing> m_drawing;
    int m_selected = -1;
    std::uint64_t m_identity;
};

/// What the copies of one clip's notes share until one changes.
class CKvAnnotationsData : public CKvSharedResource {
public:
    CKvAnnotationsData() { AddTypeId<CKvAnnotationsData>(); }
    CKvAnnotationsData(const CKvAnnotationsData& source);
    CKvAnnotationsData& operator=(const CKvAnnotationsData&) = delete;

    CKvAnnotation clipNote;
    std::map<std::int32_t, std::unique_ptr<CKvAnnotation>> frameNotes;  // by frame, ascending

protected:
    ~CKvAnnotationsData() override = default;
};

/// The notes of a clip: one for the whole clip and one per annotated frame. Copies share the notes until one
/// changes (`MakeUnique` before a change); every change takes a new stamp. The undo history keeps and puts back
/// the shared notes as one state, or one note's drawing through `GetDrawingHolder`.
class CKvAnnotations : public CKvSharedResource, public CKvVersioned, public IKvSharedDataHolder {
public:
    CKvAnnotations();
    /// Shares the source's notes.
    CKvAnnotations(const CKvAnnotations& source);
    CKvAnnotations& operator=(const CKvAnnotations&) = delete;

    [[nodiscard]] const CKvAnnotationsData& Data() const { return m_data.Read(); }
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return m_data.GetSharedData(); }
    /// Puts notes back (undo): the current frame note is looked up again at the current time, since the frame
    /// that was current may have no note in the state put back.
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    /// Copies the notes when they are shared; the current frame note stays current (the copy's).
    void MakeUnique();
    /// The drawing of `note`, one of these notes, as an undo step names it. A change made while someone else
    /// shares the notes (an autosave's copy, an earlier step) gives these notes new drawings, so the holder finds
    /// the drawing anew by the note's identity each time the history asks, and takes the notes for writing
    /// before it puts a state back: the copies that share them keep theirs. It lives as long as these notes.
    [[nodiscard]] IKvSharedDataHolder& GetDrawingHolder(const CKvAnnotation& note);
    /// Whether `object` is one of the holders that `GetDrawingHolder` gave.
    [[nodiscard]] bool IsDrawingHolder(const IKvSharedDataHolder* object) const;

    bool frameMode = false;  ///< edits go to frame notes

    /// Stores the time and makes the note of frame floor(time) current (none when there is none).
    void SetCurrentTime(double time);
    [[nodiscard]] double GetCurrentTime() const { return m_currentTime; }
    /// The frame of the current frame note; none when there is none.
    [[nodiscard]] std::optional<std::int32_t> GetCurrentFrame() const { return m_currentFrame; }
    /// In clip mode the clip note; in frame mode the current frame note, created at floor(time) with `create`.
    /// Null when there is none. The note is writable: the notes were made private.
    [[nodiscard]] CKvAnnotation* GetNote(bool create);
    void RemoveCurrentFrameNote();
    void RemoveAllFrameNotes();
    /// Adds the delta to every frame note's frame.
    void ShiftFrames(std::int32_t delta);
    /// Sets the reference size of the notes' drawings; nothing when it stays within 1e-9.
    void MoveDrawing(double width, double height);
    [[nodiscard]] double GetReferenceWidth() const { return m_width; }
    [[nodiscard]] double GetReferenceHeight() const { return m_height; }

    /// The content at the indent: the "clipnote" and, with `withFrames`, every "framenote"; empty notes are
    /// not written.
    void WriteXml(CKvString& out, std::uint32_t indent, bool withFrames) const;
    /// Reads the content of the element whose start tag was just read. Null with a report when a frame number
    /// does not read or a point of a drawing is incomplete.
    [[nodiscard]] static CKvRef<CKvAnnotations> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

protected:
    ~CKvAnnotations() override;

private:
    class DrawingHolder;

    CKvSharedDataHolder<CKvAnnotationsData> m_data;
    std::map<std::uint64_t, std::unique_ptr<DrawingHolder>> m_drawingHolders;  // by note identity; not copied
    std::optional<std::int32_t> m_currentFrame;
    double m_currentTime = -1;  // no time yet: the first SetCurrentTime looks up
    double m_width = 0;
    double m_height = 0;
};
