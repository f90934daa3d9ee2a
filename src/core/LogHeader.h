#pragma once

#include "core/String.h"

/// The machine block of a log's header: computer, user, word size, display, driver, processor, program folder
/// and the command line, each line labelled in a column of eleven characters, and an empty line after them.
[[nodiscard]] CKvString MachineHeaderBlock();
