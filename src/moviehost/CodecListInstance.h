#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EncoderTable.h"
#include "VideoDecoderInstance.h"

/// Answers the main program's questions about the video codecs that movies can be written with: the rows of the
/// codec table whose encoder this build has, in name order. It has no worker and no settings dialogs: no codec
/// keeps settings of its own beyond what the output profile says.
class CKvCodecListOoPInstance : public CKvOoPInstance {
public:
    /// The reply is the id and the number of codecs.
    explicit CKvCodecListOoPInstance(std::uint32_t id);

    /// A sub-command of "CODEC LIST" (the text after the id): "GET INFO", "CAN CONFIGURE" or "CONFIGURE". The
    /// answer's text, "ERROR" for anything that does not parse.
    [[nodiscard]] std::string Handle(const std::string& command) const;

private:
    std::vector<const SKvVideoCodecRow*> m_codecs;
};
