// The undo actions and launching a program.

#include <vector>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/FileSystem.h"
#include "core/Metadata.h"
#include "core/MetadataTemplate.h"
#include "core/Path.h"
#include "core/undo/UndoManager.h"

namespace {

using Context = SKvActionContext;
using Message = CKvCommandMessage;

template <typename Body>
void WithUndo(Context& context, Body body) {
    if (context.undo != nullptr) body(*context.undo);
}

}  // namespace

bool LaunchCommand(const CKvString& command, const CKvMetadata* metadata, double frameRate) {
    // The words are split before the metadata is expanded, so a value from the media (a reel name with blanks or
    // quotes in it) stays inside its one argument and cannot add arguments of its own. The program itself is what
    // the user wrote: media never chooses it.
    std::vector<CKvString> words = SplitCommandLine(command);
    for (CKvString& word : words) word.Trim(CKvString("\n\t \r"));
    if (words.empty() || words.front().IsEmpty()) return false;
    const CKvString program = words.front();
    std::vector<CKvString> arguments(words.begin() + 1, words.end());
    if (metadata != nullptr) {
        for (CKvString& argument : arguments) ExpandMetadataTemplate(nullptr, argument, *metadata, frameRate);
    }
    return LaunchProcess(program, arguments, GetFolder(program), false, nullptr, false);
}

namespace {

void Launch(Context& context, const Message& message) {
    const CKvString command = message.GetParameter();
    if (command.IsEmpty()) return;
    const CKvMetadata* metadata = context.masterMetadata ? context.masterMetadata() : nullptr;
    const double rate = context.engine != nullptr ? context.BaseFrameRate() : 24.0;
    (void)LaunchCommand(command, metadata, rate);  // a program that does not start leaves no trace
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Undo.Undo", [](Context& c, const Message&) { WithUndo(c, [](CKvUndoManager& u) { u.Undo(false); }); }},
    {"Undo.Redo", [](Context& c, const Message&) { WithUndo(c, [](CKvUndoManager& u) { u.Redo(false); }); }},
    {"Undo.PrevReference", [](Context& c, const Message&) { WithUndo(c, [](CKvUndoManager& u) { u.Undo(true); }); }},
    {"Undo.NextReference", [](Context& c, const Message&) { WithUndo(c, [](CKvUndoManager& u) { u.Redo(true); }); }},
    {"Undo.SaveReference",
     [](Context& c, const Message&) { WithUndo(c, [](CKvUndoManager& u) { u.MarkNextAsReference(); }); }},
    {"System.Launch", Launch},
};

}  // namespace

std::span<const SKvActionHandlerEntry> SystemActionHandlers() {
    return kHandlers;
}
