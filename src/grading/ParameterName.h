#pragma once

#include "core/String.h"

/// The name with a one-letter component suffix after its last dot written as the component it stands for:
/// r, h and x give X; g, l and y give Y; b, s and z give Z; a and w give W (either case). "Lift.r" and
/// "lift.X" then name one parameter of a layer (the layer's lookups ignore case). Other names stay as they are.
[[nodiscard]] CKvString NormalizeParameterName(const CKvString& name);
