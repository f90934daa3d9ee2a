#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "VideoDecoderInstance.h"

/// The child's side of the command protocol: command lines on standard input (ended by NUL, CR or LF), one reply
/// line ended by NUL on standard output for each open, and a log of what happened.
class CKvCommandLoop {
public:
    /// Reads commands from `input` until "STOP" or the end of the input, writing replies to `output`. Returns the
    /// reason the loop ended: "STOP command" or "disconnect".
    [[nodiscard]] std::string Run(int input, int output);

    /// Handles one command line (already cut from its terminator); false when it was "STOP".
    [[nodiscard]] bool Execute(const std::string& line);

    /// Appends one line, taken literally, to the movie host's log.
    static void Log(const std::string& text);

private:
    /// Writes `text` and its NUL; the log shows `shown` ("Sending response: " and the text when empty).
    void Reply(const std::string& text, const std::string& shown = {});
    /// "OPEN VIDEO DECODER" and "OPEN AUDIO DECODER": id and path.
    void OpenDecoder(const std::string& arguments, bool audio);
    /// "OPEN VIDEO ENCODER": id, path, width, height, alpha, frames, sound and the profile's text.
    void OpenEncoder(const std::string& arguments);
    /// "OPEN CODEC LIST": id.
    void OpenCodecList(const std::string& arguments);
    /// "CODEC LIST": id and a sub-command; the answer is the id and the sub-command's text.
    void CodecList(const std::string& arguments);
    void Close(const std::string& arguments);

    int m_output = -1;
    bool m_connected = true;
    std::map<std::uint32_t, std::unique_ptr<CKvOoPInstance>> m_instances;
};
