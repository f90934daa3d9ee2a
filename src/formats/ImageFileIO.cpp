#include "formats/ImageFileIO.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Error.h"
#include "formats/ImageBufferBridge.h"
#include "formats/StillImport.h"
#include "formats/TextCase.h"
#include "formats/YuvFormat.h"
#include "platform/FileIo.h"

namespace {

[[noreturn]] void Fail(const CKvString& path, const std::string& reason) {
    throw CKvError(CKvString("Cannot read " + path.Str() + ": " + reason), path, 0, 0);
}

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

CKvImageFileIO& CKvImageFileIO::Instance() {
    static CKvImageFileIO registry;
    return registry;
}

CKvImageFileIO::CKvImageFileIO() : m_formats(MakeRegisteredFormats()) {}

const CKvImageFileFormat* CKvImageFileIO::GetFormat(std::uint32_t index) const {
    return index < m_formats.size() ? m_formats[index].get() : nullptr;
}

const CKvImageFileFormat* CKvImageFileIO::FindByName(std::string_view name) const {
    name = kvtext::TrimBlanks(name);
    constexpr std::string_view kConverter = "Converter";
    if (name.size() >= kConverter.size() &&
        kvtext::EqualsNoCase(name.substr(name.size() - kConverter.size()), kConverter)) {
        name = kvtext::TrimBlanks(name.substr(0, name.size() - kConverter.size()));
    }
    for (const auto& format : m_formats) {
        if (kvtext::EqualsNoCase(format->GetName().View(), name)) return format.get();
    }
    return nullptr;
}

const CKvImageFileFormat* CKvImageFileIO::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    for (const auto& format : m_formats) {
        if (bytes.size() >= format->MinimumFileBytes() && format->Probe(bytes, path)) return format.get();
    }
    return nullptr;
}

std::unique_ptr<CKvStillImage> CKvImageFileIO::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    const CKvImageFileFormat* format = Probe(bytes, path.View());
    if (!format && bytes.size() < kMinimumFileBytes) {
        Fail(path, "the file holds " + std::to_string(bytes.size()) + " bytes, too few for a picture");
    }
    if (!format) {
        const std::string_view unread = RecogniseUnreadFormat(bytes, path.View());
        if (!unread.empty()) Fail(path, "unsupported format: " + std::string(unread) + " files are not read");
        Fail(path, "unsupported format: the file is of no known picture format");
    }
    std::unique_ptr<CKvStillImage> image = format->Read(bytes, path);
    image->SetProperty("Src.FileFormat", format->GetName());
    image->SetProperty("Src.FileName", CKvString(FileName(path.View())));
    image->SetProperty("Src.FilePath", path);
    return image;
}

std::unique_ptr<CKvStillImage> CKvImageFileIO::ReadFile(const CKvString& path) const {
    std::error_code code;
    const std::filesystem::path file(path.Str());
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (!code && size > kMaximumFileBytes) {
        Fail(path, "the file holds " + std::to_string(size) + " bytes, more than a picture file may");
    }
    std::string bytes;
    const platform::Status status = platform::ReadWholeFile(path.Str(), bytes);
    if (!status) throw CKvError(CKvString(status.message), path, 0, 0);
    std::unique_ptr<CKvStillImage> image =
        Read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), path);
    const auto modified = std::filesystem::last_write_time(file, code);
    if (!code) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(modified).time_since_epoch());
        const std::time_t stamp = static_cast<std::time_t>(seconds.count());
        std::tm local{};
        localtime_r(&stamp, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        image->SetProperty("Src.FileModified", CKvString(text));
    }
    return image;
}

std::unique_ptr<CKvImageBuffer> CKvImageFileIO::Read(const CKvSharedBuffer& file, const CKvString& path,
                                                     const CKvRenderQuality& quality, bool nonRgbAllowed) const {
    const std::span<const std::uint8_t> bytes(file.GetData(), static_cast<std::size_t>(file.GetSize()));
    const CKvImageFileFormat* format = Probe(bytes, path.View());
    if (const auto* yuv = dynamic_cast<const CKvYuvFormat*>(format); yuv && nonRgbAllowed) {
        if (std::unique_ptr<CKvImageBuffer> frame = yuv->DecodeFrame(bytes, quality, true)) {
            frame->GetMetadata().Add("Src.FileFormat", yuv->GetName());
            return frame;
        }
    }
    if (format) {
        std::unique_ptr<CKvImageBuffer> frame;
        if (!quality.GetSize().IsIdentity())
            frame = format->ReadReduced(bytes, path, quality.GetDepth(), quality.GetSize());
        if (frame == nullptr) frame = format->ReadBuffer(bytes, path, quality.GetDepth());
        if (frame != nullptr) {
            // The registry's own properties, last, as `Read` adds them to the picture.
            frame->GetMetadata().Add(CKvString("Src.FileFormat"), format->GetName());
            frame->GetMetadata().Add(CKvString("Src.FileName"), CKvString(FileName(path.View())));
            frame->GetMetadata().Add(CKvString("Src.FilePath"), path);
            return frame;
        }
    }
    return ImportStill(*Read(bytes, path), quality.GetDepth());
}

bool CKvImageFileIO::WriteFrame(const CKvImageFileFormat& format, const CKvString& path, const IKvSettings* options,
                                const CKvImageBuffer& frame, CKvString& error, CKvByteSink* sink) {
    if (sink && format.CanWrite()) {
        CKvString reason;
        switch (format.WriteBuffer(*sink, frame, options, reason)) {
            case EDirectWrite::Written:
                return true;
            case EDirectWrite::Failed:
                error = reason;
                return false;
            case EDirectWrite::NotTaken:
                break;
        }
    }
    CKvStillImage image;
    CKvString reason;
    if (!kvbridge::FromImageBuffer(frame, image, reason, format.TakesFloatSamples())) {
        error = CKvString("Cannot write " + path.Str() + ": " + reason.Str());
        return false;
    }
    return WriteFrame(format, path, options, image, error, sink);
}

bool CKvImageFileIO::WriteFrame(const CKvImageFileFormat& format, const CKvString& path, const IKvSettings* options,
                                const CKvStillImage& frame, CKvString& error, CKvByteSink* sink) {
    if (!sink) return format.WriteFile(path, frame, options, error);
    if (!format.CanWrite(path, frame, options)) {
        error = CKvString(format.GetName().Str() + " cannot write this picture");
        return false;
    }
    return format.Write(*sink, frame, options, error);
}
