#pragma once

#include "cpushader/EffectCatalogue.h"

/// The programs of the engines' own effects that the effect catalogue does not hold: the transitions ("*over",
/// "*overp", "*fade", "*copyalpha"), the interlace patterns, the display effects and the 38 channel views
/// ("*channelview1" to "*channelview38"), written once over the shader builder so that the software engine runs
/// them and the OpenGL engine prints them. Two-input programs read the deeper layer on unit 0 and the top layer
/// on unit 1; "phase" is their parameter. A fragment the OpenGL program discards is transparent black here.
/// Null for another name (letter case ignored).
[[nodiscard]] const CKvCpuEffect* FindBuiltInProgram(const CKvString& name);
