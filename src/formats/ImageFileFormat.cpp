#include "formats/ImageFileFormat.h"

#include <string>

#include "core/Error.h"
#include "formats/ImageBufferBridge.h"
#include "platform/FileIo.h"

bool CKvImageFileFormat::Write(CKvByteSink& sink, const CKvStillImage& image, const IKvSettings* options,
                               CKvString& error) const {
    return EncodeInto(
        sink, [&](std::vector<std::uint8_t>& out) { return Encode(out, image, options, error); }, error);
}

bool CKvImageFileFormat::EncodeInto(CKvByteSink& sink, const std::function<bool(std::vector<std::uint8_t>&)>& encode,
                                    CKvString& error) const {
    // Encoded where the bytes are to stay: no copy, and a sink that is reused keeps its memory.
    if (std::vector<std::uint8_t>* memory = sink.GetEmptyMemory()) {
        if (!encode(*memory)) {
            memory->clear();
            return false;
        }
        (void)sink.Seek(0, ESeekOrigin::End);
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (!encode(bytes)) return false;
    if (!sink.WriteAll(bytes.data(), bytes.size())) {
        error = CKvString("the " + GetName().Str() + " file could not be written whole");
        return false;
    }
    return true;
}

bool CKvImageFileFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                                CKvString& error) const {
    error = CKvString(GetName().Str() + " files cannot be written");
    return false;
}

bool CKvImageFileFormat::WriteFile(const CKvString& path, const CKvStillImage& image, const IKvSettings* options,
                                   CKvString& error) const {
    if (!CanWrite(path, image, options)) {
        error = CKvString("Cannot write " + path.Str() + " as " + GetName().Str() + ": the format does not take a " +
                          std::to_string(image.Channels()) + "-channel " + std::to_string(image.BitDepth()) +
                          "-bit picture");
        return false;
    }
    std::vector<std::uint8_t> bytes;
    CKvString reason;
    if (!Encode(bytes, image, options, reason)) {
        error = CKvString("Cannot write " + path.Str() + ": " + reason.Str());
        return false;
    }
    const platform::Status status =
        platform::ReplaceFile(path.Str(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!status) {
        error = CKvString(status.message);
        return false;
    }
    return true;
}

bool CKvImageFileFormat::WriteFile(const CKvString& path, CKvFrameBuffer& frame, const IKvSettings* options,
                                   CKvString& error) const {
    CKvStillImage image;
    CKvString reason;
    const auto* buffer = dynamic_cast<const CKvImageBuffer*>(&frame);
    const CKvImageBuffer view = buffer ? CKvImageBuffer(*buffer) : CKvImageBuffer(frame);
    if (!kvbridge::FromImageBuffer(view, image, reason, TakesFloatSamples())) {
        error = CKvString("Cannot write " + path.Str() + ": " + reason.Str());
        return false;
    }
    return WriteFile(path, image, options, error);
}

void CKvImageFileFormat::Fail(const CKvString& path, std::string_view reason) const {
    throw CKvError(CKvString("Cannot read " + path.Str() + " as " + GetName().Str() + ": " + std::string(reason)), path,
                   0, 0);
}

std::unique_ptr<CKvStillImage> CKvImageFileFormat::NewImage(const CKvString& path, std::uint64_t width,
                                                            std::uint64_t height, std::uint32_t channels,
                                                            std::uint32_t bitDepth) const {
    if (width == 0 || height == 0) Fail(path, "the picture has no pixels");
    if (width > CKvStillImage::kMaxSamples || height > CKvStillImage::kMaxSamples ||
        width * height * channels > CKvStillImage::kMaxSamples) {
        Fail(path, std::to_string(width) + " x " + std::to_string(height) + " pixels is beyond the reader's limit");
    }
    auto image = std::make_unique<CKvStillImage>();
    if (!image->Allocate(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels, bitDepth)) {
        Fail(path, "the picture is too large");
    }
    return image;
}
