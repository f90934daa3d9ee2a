#pragma once

#include <memory>
#include <vector>

#include "app/tangent/TangentModel.h"

class CKvXMLReader;

/// Reads a state of "TangentDevices.xml" from the reader standing on its start tag, up to its end tag. Trackballs
/// and modifier keys met on the way join the manager's lists. The root (`root` true) needs no name. Throws
/// `CKvError` with the file, line and reason, or `CKvXMLParseError`.
[[nodiscard]] std::unique_ptr<CKvTangentState> ReadTangentState(
    CKvXMLReader& reader, std::vector<std::unique_ptr<CKvTangentTrackball>>& trackballs,
    std::vector<TangentControlCode>& modifiers, bool root);

/// The whole binding file: null when it cannot be opened; throws as above for a file that holds no element or a
/// fault anywhere in it.
[[nodiscard]] std::unique_ptr<CKvTangentState> ReadTangentBindingFile(
    const CKvString& path, std::vector<std::unique_ptr<CKvTangentTrackball>>& trackballs,
    std::vector<TangentControlCode>& modifiers);

/// The panel of a reference: a number 0 to 255 after an optional "Panel" or "Tangent", or "WAVE" (255).
[[nodiscard]] std::optional<std::uint8_t> ReadTangentPanel(CKvString text);
