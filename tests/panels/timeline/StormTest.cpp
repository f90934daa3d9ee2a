#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "panels/timeline/EditStorm.h"

// A seeded storm of edits through the editor's own operations: trims, slides, splits, drops of new material and
// of moved or copied clips, dissolves, reconforms and clips dragged out of the editor. Undoing all of them gives
// back the saved composition byte for byte, and redoing all gives the one after. TINTARA_STORM_EDITS and
// TINTARA_STORM_SEED choose a longer or another run; the short form runs with the other tests.

using namespace edit_storm;

TEST(TimelineStorm, UndoingEveryEditGivesBackTheCompositionAndRedoingEveryEditGivesTheEditedOne) {
    // The history keeps what its memory limit holds, so a long storm is judged in rounds, each of which it keeps
    // whole: every round's edits undone give back the composition before them, redone the one after them.
    const std::uint64_t edits = FromEnvironment("TINTARA_STORM_EDITS", 300);
    const std::uint64_t seed = FromEnvironment("TINTARA_STORM_SEED", 20261229);
    constexpr std::uint64_t kRound = 300;
    EditorRig rig;
    ShowTimelines(rig);
    CStorm storm(rig, seed);
    for (std::uint64_t done = 0; done < edits; done += kRound) {
        // Each round starts a history of its own.
        rig.player.undo.Disable();
        rig.player.undo.Enable(CKvString("Round"));
        const std::string before = Saved(rig);
        for (std::uint64_t i = done; i < std::min(edits, done + kRound); ++i) storm.Edit();
        const std::string after = Saved(rig);
        std::int32_t undone = 0;
        for (; rig.player.undo.CanUndo(); ++undone) rig.player.undo.Undo(false);
        ASSERT_GT(undone, 0);
        ASSERT_EQ(FirstDifference(Saved(rig), before), "")
            << "seed " << seed << ", edits " << done << " on, " << undone << " steps undone";
        while (rig.player.undo.CanRedo()) rig.player.undo.Redo(false);
        ASSERT_EQ(FirstDifference(Saved(rig), after), "") << "seed " << seed << ", edits " << done << " on";
    }
}
