#include <gtest/gtest.h>

#include <array>

#include "core/XMLReader.h"
#include "core/undo/UndoManager.h"
#include "grading/Annotations.h"

namespace {

void OpenElement(CKvXMLReader& reader, const CKvString& body) {
    ASSERT_TRUE(reader.Open(CKvString("<annotations>\n") + body + "</annotations>\n", false));
    ASSERT_FALSE(reader.NextElement());
}

CKvString Written(const CKvAnnotations& notes) {
    CKvString text;
    notes.WriteXml(text, 2, true);
    return text;
}

void Scribble(CKvAnnotation& note, double x) {
    CKvDrawing& drawing = note.GetDrawing();
    for (const SKvVec2 p : {SKvVec2{x, 0}, {x + 30, 40}, {x + 60, 10}}) drawing.AddStrokePoint(p);
    drawing.FinishStroke(5);
}

}  // namespace

TEST(Annotations, ClipAndFrameNotesRoundTripAndShareUntilChanged) {
    CKvRef<CKvAnnotations> notes = MakeRef<CKvAnnotations>();
    EXPECT_EQ(Written(*notes), "");
    CKvAnnotation* clip = notes->GetNote(false);
    ASSERT_NE(clip, nullptr);
    CKvAnnotationDrawing text(12.5, 40, CKvString("grain \"too\" strong"));
    text.modifiedBy = CKvString("ana");
    text.modified = CKvDateTime(1800000000);
    text.textColour = 0xFF0000FF;  // opaque red
    text.arrow = true;
    clip->textNotes.push_back(text);

    notes->frameMode = true;
    notes->SetCurrentTime(24.75);
    EXPECT_EQ(notes->GetNote(false), nullptr);
    CKvAnnotation* frame = notes->GetNote(true);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(notes->GetCurrentFrame(), 24);
    EXPECT_EQ(frame->GetDrawing().GetLineWeight(), 5.0f);
    Scribble(*frame, 100);

    const CKvString first = Written(*notes);
    EXPECT_NE(first.Find("<frame>\"24\"</frame>"), -1) << first.GetText();
    CKvXMLReader reader;
    OpenElement(reader, first);
    std::unique_ptr<CKvError> error;
    CKvRef<CKvAnnotations> read = CKvAnnotations::ReadXml(reader, error);
    ASSERT_TRUE(read) << (error ? error->GetMessage().GetText() : "");
    EXPECT_EQ(Written(*read), first);
    EXPECT_EQ(read->Data().clipNote.textNotes[0].text, "grain \"too\" strong");

    // A copy shares the notes; a change on one side leaves the other as it was, and the current note follows.
    CKvRef<CKvAnnotations> copy = MakeRef<CKvAnnotations>(*notes);
    EXPECT_EQ(copy->GetSharedData().Get(), notes->GetSharedData().Get());
    Scribble(*copy->GetNote(false), 300);
    EXPECT_NE(copy->GetSharedData().Get(), notes->GetSharedData().Get());
    EXPECT_EQ(Written(*notes), first);
    EXPECT_NE(Written(*copy), first);

    copy->ShiftFrames(-20);
    EXPECT_EQ(copy->GetCurrentFrame(), 4);
    copy->SetCurrentTime(4.5);
    EXPECT_NE(copy->GetNote(false), nullptr);
    copy->RemoveCurrentFrameNote();
    EXPECT_EQ(copy->GetNote(false), nullptr);
    EXPECT_TRUE(notes->Data().frameNotes.contains(24));

    notes->MoveDrawing(1920, 1080);
    EXPECT_EQ(notes->Data().frameNotes.at(24)->GetDrawing().GetReferenceWidth(), 1920);
    EXPECT_EQ(notes->Data().clipNote.GetDrawing().GetReferenceHeight(), 1080);
}

TEST(Annotations, GarbledNotesAreRefusedWithAMessage) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"<framenote>\n<frame>\"x\"</frame>\n</framenote>\n", "Invalid frame number in annotation"},
        {"<framenote>\n<drawing>\"\"</drawing>\n</framenote>\n", "Invalid frame number in annotation"},
        {"<clipnote>\n<textnote>\n<position>\"1\"</position>\n</textnote>\n</clipnote>\n",
         "Invalid text note in annotation"},
        {"<clipnote>\n<textnote>\n<anchors>\"5,9\"</anchors>\n</textnote>\n</clipnote>\n",
         "Invalid text note in annotation"},
        {"<clipnote>\n<drawing>\n<contour>\n<point>\n<spline>1</spline>\n</point>\n</contour>\n</drawing>\n"
         "</clipnote>\n",
         "Incomplete drawing point definition"},
    };
    for (const auto& c : cases) {
        CKvXMLReader reader;
        OpenElement(reader, CKvString(c.body));
        std::unique_ptr<CKvError> error;
        EXPECT_FALSE(CKvAnnotations::ReadXml(reader, error)) << c.body;
        ASSERT_NE(error, nullptr) << c.body;
        EXPECT_EQ(error->GetMessage(), c.message) << c.body;
    }
}

TEST(Annotations, AnUndoThatPutsNotesBackFindsTheCurrentFrameNoteAgain) {
    CKvUndoManager undo;
    undo.Enable(CKvString("start"));
    CKvRef<CKvAnnotations> notes = MakeRef<CKvAnnotations>();
    notes->frameMode = true;
    notes->SetCurrentTime(12.5);
    const std::array<IKvSharedDataHolder*, 1> objects{notes.Get()};
    // A note made at frame 12, then the undo of that step and its redo.
    undo.RecordStep(objects, CKvString("Freehand drawing"));
    Scribble(*notes->GetNote(true), 10);
    ASSERT_EQ(notes->GetCurrentFrame(), 12);
    undo.Undo(false);
    EXPECT_TRUE(notes->Data().frameNotes.empty());
    EXPECT_FALSE(notes->GetCurrentFrame()) << "the current note names a frame that has none";
    EXPECT_EQ(notes->GetNote(false), nullptr);
    undo.Redo(false);
    EXPECT_EQ(notes->GetCurrentFrame(), 12);
    ASSERT_NE(notes->GetNote(false), nullptr);
    EXPECT_FALSE(notes->GetNote(false)->IsEmpty());
    undo.Disable();
}
