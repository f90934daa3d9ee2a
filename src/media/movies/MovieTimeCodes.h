#pragma once

#include <vector>

#include "core/String.h"
#include "core/TimeCode.h"

/// One time code per frame of a movie file, from its own time-code tracks: through the loader plug-in that
/// serves the file (first and second track), else from the first of our readers that knows the file
/// (QuickTime, AVI, CINE, SIV). With scan mode 1 the plug-in's time codes are counted on from the first one
/// and a QuickTime edit list is not read. Both lists stay empty when the file has no time code.
void ReadMovieTimeCodes(const CKvString& path, int mode, std::vector<CKvTimeCode>& timeCodes,
                        std::vector<CKvTimeCode>& alternate);
