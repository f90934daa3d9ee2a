#pragma once

#include "core/StringList.h"

/// The process-wide argument list: element 0 is the program path, the arguments follow in order, all UTF-8.
/// Made empty on first use; the entry point fills it, the run loop may delete element 1, and a forwarded
/// command line replaces it. Used from the main thread.
[[nodiscard]] CKvStringList& CommandLineArguments();
