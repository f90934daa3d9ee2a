#include "CommandLoop.h"

#include "AudioDecoderInstance.h"
#include "CodecListInstance.h"
#include "HostLog.h"
#include "VideoEncoderInstance.h"
#include "core/Dictionary.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

std::string Trim(const std::string& text, const char* characters = "\n\t \r") {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

/// The id of a whole token, as the C library's unsigned conversion reads it; false for anything after the digits
/// or a value past 32 bits.
bool ParseId(const std::string& token, std::uint32_t& id) {
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    if (errno != 0 || end == token.c_str() || *end != '\0' || value < 0 || value > 0xFFFFFFFFll) return false;
    id = static_cast<std::uint32_t>(value);
    return true;
}

/// Cuts the first blank-separated token off `text`.
std::string NextToken(std::string& text) {
    const std::size_t blank = text.find(' ');
    std::string token = text.substr(0, blank);
    text = blank == std::string::npos ? std::string() : Trim(text.substr(blank));
    return token;
}

/// A flag token: "1" or "true" (any case) is set; anything else is not.
bool ParseFlag(const std::string& token) {
    return token == "1" || CKvString(token.c_str()).EqualsNoCase("true");
}

/// Cuts a path token off `text`: a double-quoted one (which holds no quote, the main program refuses such paths)
/// or a blank-separated one.
std::string NextPath(std::string& text) {
    if (text.empty() || text.front() != '"') return NextToken(text);
    const std::size_t close = text.find('"', 1);
    if (close == std::string::npos) {
        std::string path = text.substr(1);
        text.clear();
        return path;
    }
    std::string path = text.substr(1, close - 1);
    text = Trim(text.substr(close + 1));
    return path;
}

/// A path as the main program sends it, in double quotes: only the enclosing pair is removed, so a path that
/// itself begins or ends with a quote or a blank keeps it. An unquoted path is taken as it stands.
std::string Unquote(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

void CKvCommandLoop::Log(const std::string& text) {
    KvMovieHostLog(text);
}

void CKvCommandLoop::Reply(const std::string& text, const std::string& shown) {
    Log("Sending response: " + (shown.empty() ? text : shown));
    std::string line = text;
    line.push_back('\0');
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = write(m_output, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            m_connected = false;
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

std::string CKvCommandLoop::Run(int input, int output) {
    m_output = output;
    Log("Starting main loop");
    std::string pending;
    char chunk[4096];
    bool stopped = false;
    while (m_connected && !stopped) {
        const ssize_t got = read(input, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(got));
        // Every complete line that arrived is executed, those after a "STOP" too.
        std::size_t end;
        while ((end = pending.find_first_of(std::string("\0\r\n", 3))) != std::string::npos) {
            const std::string line = Trim(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!line.empty() && !Execute(line)) stopped = true;
        }
    }
    if (stopped) {
        Log("Exiting main loop due to: STOP command");
        return "STOP command";
    }
    Log("Exiting main loop due to: disconnect");
    return "disconnect";
}

bool CKvCommandLoop::Execute(const std::string& line) {
    Log("Received command: " + line);
    if (StartsWithNoCase(line, "STOP") && line.size() == 4) return false;
    static const std::string kOpenVideo = "OPEN VIDEO DECODER", kOpenAudio = "OPEN AUDIO DECODER", kClose = "CLOSE",
                             kOpenEncoder = "OPEN VIDEO ENCODER", kOpenCodecList = "OPEN CODEC LIST",
                             kCodecList = "CODEC LIST";
    if (StartsWithNoCase(line, kOpenEncoder))
        OpenEncoder(Trim(line.substr(kOpenEncoder.size())));
    else if (StartsWithNoCase(line, kOpenCodecList))
        OpenCodecList(Trim(line.substr(kOpenCodecList.size())));
    else if (StartsWithNoCase(line, kCodecList))
        CodecList(Trim(line.substr(kCodecList.size())));
    else if (StartsWithNoCase(line, kOpenVideo))
        OpenDecoder(Trim(line.substr(kOpenVideo.size())), false);
    else if (StartsWithNoCase(line, kOpenAudio))
        OpenDecoder(Trim(line.substr(kOpenAudio.size())), true);
    else if (StartsWithNoCase(line, kClose))
        Close(Trim(line.substr(kClose.size())));
    else
        Log("  Unknown command");
    return true;
}

void CKvCommandLoop::OpenDecoder(const std::string& arguments, bool audio) {
    std::string rest = arguments;
    const std::string token = NextToken(rest);
    std::uint32_t id = 0;
    if (!ParseId(token, id)) {
        Log("  Invalid / missing parameters");
        return;
    }
    if (m_instances.count(id) != 0) {
        Log("  Instance with this ID already exists");
        return;
    }
    const std::string path = Unquote(rest);
    std::string error;
    std::unique_ptr<CKvOoPInstance> instance;
    if (audio)
        instance = CKvAudioDecoderOoPInstance::Create(id, path);
    else
        instance = CKvVideoDecoderOoPInstance::Create(id, path, error);
    if (instance == nullptr) {
        // The answer carries the literal, which the main program translates; the log shows the text.
        if (audio)
            Reply(token + " ERROR");
        else
            Reply(token + " ERROR " + error,
                  token + " ERROR " + CKvDictionary::Instance().Translate(CKvString(error.c_str())).GetText());
        return;
    }
    const std::string reply = instance->GetReply();
    m_instances.emplace(id, std::move(instance));
    Reply(reply);
}

void CKvCommandLoop::OpenEncoder(const std::string& arguments) {
    std::string rest = arguments;
    const std::string token = NextToken(rest);
    SKvEncoderRequest request;
    if (!ParseId(token, request.id)) {
        Log("  Invalid / missing parameter");
        return;
    }
    if (m_instances.count(request.id) != 0) {
        Log("  Instance with this ID already exists");
        return;
    }
    request.path = NextPath(rest);
    std::uint32_t numbers[3] = {};
    bool flags[2] = {};
    const bool parsed = ParseId(NextToken(rest), numbers[0]) && ParseId(NextToken(rest), numbers[1]) &&
                        ((flags[0] = ParseFlag(NextToken(rest))), true) && ParseId(NextToken(rest), numbers[2]) &&
                        ((flags[1] = ParseFlag(NextToken(rest))), true);
    if (!parsed || request.path.empty() || numbers[0] == 0 || numbers[1] == 0) {
        Log("  Parameter syntax error");
        Reply(token + " ERROR $$$/OoPInstances/Errors/MovieSetupError=Encountered an error during movie file setup.");
        return;
    }
    request.width = numbers[0];
    request.height = numbers[1];
    request.alpha = flags[0];
    request.frames = numbers[2];
    request.sound = flags[1];
    request.profile = rest;
    std::string error;
    std::unique_ptr<CKvVideoEncoderOoPInstance> instance = CKvVideoEncoderOoPInstance::Create(request, error);
    if (instance == nullptr) {
        Reply(token + " ERROR " + error,
              token + " ERROR " + CKvDictionary::Instance().Translate(CKvString(error.c_str())).GetText());
        return;
    }
    const std::string reply = instance->GetReply();
    m_instances.emplace(request.id, std::move(instance));
    Reply(reply);
}

void CKvCommandLoop::OpenCodecList(const std::string& arguments) {
    std::uint32_t id = 0;
    if (!ParseId(arguments, id)) {
        Log("  Invalid / missing parameter");
        return;
    }
    if (m_instances.count(id) != 0) {
        Log("  Instance with this ID already exists");
        return;
    }
    auto instance = std::make_unique<CKvCodecListOoPInstance>(id);
    const std::string reply = instance->GetReply();
    m_instances.emplace(id, std::move(instance));
    Reply(reply);
}

void CKvCommandLoop::CodecList(const std::string& arguments) {
    std::string rest = arguments;
    const std::string token = NextToken(rest);
    std::uint32_t id = 0;
    const auto it = ParseId(token, id) ? m_instances.find(id) : m_instances.end();
    auto* list = it == m_instances.end() ? nullptr : dynamic_cast<CKvCodecListOoPInstance*>(it->second.get());
    if (list == nullptr) {
        Log(!ParseId(token, id)       ? "  Invalid / missing parameter"
            : it == m_instances.end() ? "  Instance with this ID doesn't exists"
                                      : "  The instance with this ID is not a codec list instance");
        Reply(token + " ERROR");  // the client asks only its own list: an answer spares it the wait
        return;
    }
    const std::string result = list->Handle(rest);
    // The log keeps the head of a long answer (a codec's settings can run to kilobytes).
    Reply(token + " " + result, token + " " + (result.size() > 80 ? result.substr(0, 80) + "..." : result));
}

void CKvCommandLoop::Close(const std::string& arguments) {
    // The id is the first word; anything after it must not keep the instance, its movie and its block open.
    std::string rest = arguments;
    std::uint32_t id = 0;
    if (!ParseId(NextToken(rest), id)) {
        Log("  Invalid / missing parameter");
        return;
    }
    const auto it = m_instances.find(id);
    if (it == m_instances.end()) {
        Log("  Instance with this ID doesn't exists");
        return;
    }
    m_instances.erase(it);  // stops and joins the worker, then releases the block and the movie
    Log("  Instance closed");
}
