#pragma once

/// Keeps the graphics driver's modules loaded to the end of the process; call it once a display is initialised.
/// The driver keeps some allocations until it is unloaded; loaded, they carry its module's name, and the sanitizer
/// builds' leak check leaves them out by that name instead of reporting allocations of an unknown module. Linking
/// this also brings in those names.
void KvPinGraphicsDriverModules();
