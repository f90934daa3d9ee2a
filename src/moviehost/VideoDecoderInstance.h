#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "MovieDecoder.h"
#include "SharedBlock.h"

/// An object that the main program opened in this process, under its own id: it owns a worker thread and the
/// reply line of its open command.
class CKvOoPInstance {
public:
    virtual ~CKvOoPInstance() = default;
    [[nodiscard]] const std::string& GetReply() const { return m_reply; }

protected:
    std::string m_reply;
};

/// Serves the frames of one movie file through a shared block: the main program writes the wanted frame index
/// at byte 0 (after the request fields), the worker produces the picture at byte 96 and then copies the index to
/// byte 4.
class CKvVideoDecoderOoPInstance : public CKvOoPInstance {
public:
    static constexpr std::size_t kHeaderBytes = 96;

    ~CKvVideoDecoderOoPInstance() override;

    /// Null with one of the protocol's error literals in `error` when the movie cannot be served.
    [[nodiscard]] static std::unique_ptr<CKvVideoDecoderOoPInstance> Create(std::uint32_t id, const std::string& path,
                                                                            std::string& error);

private:
    CKvVideoDecoderOoPInstance() = default;
    void Run(const std::stop_token& stop);
    void ServeFrame(std::uint32_t index);

    CKvMovieDecoder m_decoder;
    CKvHostSharedBlock m_block;
    std::jthread m_worker;  // last: stops and joins before the block and decoder go
};
