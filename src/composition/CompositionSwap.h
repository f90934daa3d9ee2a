#pragma once

#include <memory>

#include "core/Error.h"
#include "core/String.h"

class CKvComposition;
class IKvCompositionPlayer;
class IKvSoundFileOpener;

// How the player replaces the composition it shows. The playback engine's `SetComposition` and
// `LoadComposition` are these; they live here, beside the document, because only the document knows how a
// copy and a read are bound to a player.

/// The player shows a copy of `snapshot` (an undo state, say), bound to it; the snapshot stays as it was, so that
/// it can serve again for redo. The listener hears of the replacement.
void KvSetComposition(IKvCompositionPlayer& player, const CKvComposition& snapshot);

/// Reads `text` into a new composition for the player and, when it reads, puts it in place of the open one; a
/// text that does not read leaves the open composition as it was. With `reuseSources`, the reels and sound files
/// of the open composition are shared with the new one. `report` receives the problems. True when the new
/// composition was installed.
bool KvLoadComposition(IKvCompositionPlayer& player, const CKvString& text, const CKvString& sourceName,
                       std::unique_ptr<CKvError>& report, bool reuseSources, IKvSoundFileOpener* soundOpener = nullptr);
