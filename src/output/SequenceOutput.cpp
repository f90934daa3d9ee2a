#include "output/SequenceOutput.h"

#include <cstdio>
#include <string>

#include "core/FileSystem.h"
#include "core/Metadata.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "formats/ImageFileIO.h"
#include "formats/MetadataTokens.h"
#include "output/MoviePath.h"

namespace {

// Longest zero or blank padding a template may ask for; more would only make absurd names.
constexpr int kMaxNumberWidth = 32;
// What a frame file may hold beside its pixels (the largest still-image header, with room to spare).
constexpr std::uint64_t kHeaderRoom = 1 << 16;

[[nodiscard]] CKvString FormatNumber(std::int32_t value, int width, bool zeroPad) {
    char text[kMaxNumberWidth + 16];
    std::snprintf(text, sizeof text, zeroPad ? "%0*d" : "%*d", std::min(width, kMaxNumberWidth), value);
    return CKvString(text);
}

// Where the template's own number goes: the first run of '#', or else the one '%' directive of digits and 'i',
// 'd' or 'u'. `begin`/`end` bound the text that the number replaces.
struct NumberDirective {
    int begin = -1;
    int end = -1;
    int width = 0;
    bool zeroPad = true;
};

[[nodiscard]] NumberDirective FindDirective(const CKvString& name) {
    NumberDirective directive;
    const int hash = name.FindChar('#');
    if (hash >= 0) {
        int end = hash;
        while (name.GetAt(end) == '#') ++end;
        directive = {hash, end, end - hash, true};
        return directive;
    }
    if (name.Count('%') != 1) return directive;
    const int percent = name.FindChar('%');
    int at = percent + 1;
    while (name.GetAt(at) >= '0' && name.GetAt(at) <= '9') ++at;
    const char kind = name.GetAt(at);
    if (kind != 'i' && kind != 'd' && kind != 'u') return directive;
    const CKvString digits = name.Mid(percent + 1, at - percent - 1);
    directive.begin = percent;
    directive.end = at + 1;
    directive.width = digits.IsEmpty() ? 0 : std::atoi(digits.GetText());
    directive.zeroPad = digits.GetAt(0) == '0';
    return directive;
}

}  // namespace

CKvSequenceOutput::CKvSequenceOutput(const CKvString& pathTemplate, const CKvString& profileText)
    : CKvOutput(profileText), m_template(pathTemplate) {
    const CKvString name = GetSettings().GetString(CKvString("ConverterName"), CKvString());
    m_converter = CKvImageFileIO::Instance().FindByName(name.GetText());
    if (m_converter && m_converter->CanWrite()) m_writer = std::make_unique<CKvAsyncWriter>();
}

CKvSequenceOutput::~CKvSequenceOutput() = default;

bool CKvSequenceOutput::Open(CKvOutputFrame&, std::int32_t, IKvAudioSource*, double, CKvString& error) {
    if (m_converter) return true;
    error = "Converter " + GetSettings().GetString(CKvString("ConverterName"), CKvString()) +
            " unavailable on this system.";
    return false;
}

void CKvSequenceOutput::FilterValue(const CKvString& name, CKvString& value) {
    if (IsSourceFrameToken(name.GetText())) {
        m_appendNumber = false;
        std::int32_t number = 0;
        if (value.ToInt(number) && number < 0) m_negative = true;
    }
    value.ReplaceChar(':', '-');
    CleanTokenValue(value);
}

bool CKvSequenceOutput::CheckFrameFile(const CKvString& path, const CKvImageBuffer& image, CKvString& error) const {
    // The frame's own source is the file a mistaken template most likely lands on; its neighbours in the same
    // sequence are frames that this or another renderer still has to read.
    const CKvString source = image.GetMetadata().GetString(CKvString("Src.FilePath"));
    if (!CheckOutputPath(path, m_template, {source}, error)) return false;
    if (!source.IsEmpty() && IsFrameOfSequence(source, path)) {
        error = "The output file " + path + " is a frame of the sequence of " + source + ", which this render reads";
        return false;
    }
    return true;
}

void CKvSequenceOutput::CleanTokenValue(CKvString& value) {
    MakeValidFileName(value, '_');
    for (const char c : {'/', '\\', '#', '%'}) value.ReplaceChar(c, '_');
    while (value.Replace(CKvString(".."), CKvString("_"))) {
    }
}

CKvString CKvSequenceOutput::MakeFileName(const CKvMetadata& metadata, std::int32_t frameIndex, bool* negative,
                                          bool* numbered) {
    std::int32_t number = 0;
    const bool overflow = __builtin_add_overflow(frameIndex, m_offset, &number);
    CKvString name = m_template;
    bool append = true;
    {
        std::lock_guard lock(m_nameMutex);
        m_appendNumber = true;
        m_negative = false;
        ExpandMetadataTemplate(this, name, metadata, GetSettings().GetDouble(CKvString("FPS"), 24.0));
        append = m_appendNumber;
        if (negative) *negative = m_negative;
    }
    if (overflow) number = frameIndex;

    const NumberDirective directive = FindDirective(name);
    const bool hasNumber = directive.begin >= 0 || append;
    if (numbered) *numbered = hasNumber;
    if (directive.begin >= 0) {
        name = name.Left(directive.begin) + FormatNumber(number, directive.width, directive.zeroPad) +
               name.Mid(directive.end);
        append = false;
    }
    CKvString drive, folder, file, extension;
    SplitPath(name, &drive, &folder, &file, &extension);
    if (append) {
        const auto padding = static_cast<int>(GetSettings().GetUInt(CKvString("FramePadding"), 4));
        file += FormatNumber(number, padding, true);
    }
    if (extension.IsEmpty()) {
        extension = GetSettings().GetString(CKvString("Extension"), CKvString());
        MakeValidFileName(extension, '_');
        extension.ReplaceChar('/', '_');
        extension.MakeLower();
    }
    if (hasNumber && number < 0 && negative) *negative = true;
    return MakePath(drive, folder, file, extension);
}

bool CKvSequenceOutput::TakeWriteError(CKvString& error) {
    m_failedIndex.reset();
    if (!m_writer) return false;
    const auto failed = m_writer->TakeError();
    if (!failed) return false;
    error = failed->GetMessage();  // names the file and the reason
    for (const auto& [path, index] : m_queued)
        if (path.Compare(failed->GetFile()) == 0) m_failedIndex = index;
    return true;
}

bool CKvSequenceOutput::EncodeFrame(const CKvImageBuffer& image, std::int32_t frameIndex, CKvEncodedFrame& encoded,
                                    CKvString& error) {
    if (!m_converter || !m_writer) {
        error = "Converter " + GetSettings().GetString(CKvString("ConverterName"), CKvString()) +
                " cannot write into memory.";
        return false;
    }
    bool negative = false;
    encoded.path = MakeFileName(image.GetMetadata(), frameIndex, &negative, &encoded.numbered);
    encoded.frameIndex = frameIndex;
    if (!CheckFrameFile(encoded.path, image, error)) return false;
    encoded.warning = negative ? CKvString("Negative frame number in file name.") : CKvString();
    encoded.bytes = m_writer->GetBuffer();
    // Room for the picture's own bytes and a header: no file of it is larger but by its compression's worst case.
    encoded.bytes->Reserve(image.GetFormat().ImageBytes(image.GetWidth(), image.GetHeight()) + kHeaderRoom);
    if (!CKvImageFileIO::WriteFrame(*m_converter, encoded.path, &GetSettings(), image, error, encoded.bytes.get())) {
        m_writer->ReturnBuffer(std::move(encoded.bytes));
        return false;
    }
    if (encoded.bytes->Bytes().empty()) {
        m_writer->ReturnBuffer(std::move(encoded.bytes));
        error = m_converter->GetName() + " wrote nothing for " + encoded.path;
        return false;
    }
    return true;
}

bool CKvSequenceOutput::WriteEncoded(CKvEncodedFrame& encoded, CKvString& error) {
    // A disk write of an earlier frame that failed ends the job here, naming that file.
    if (TakeWriteError(error)) return false;
    if (!MakeFolderFor(encoded.path, error)) return false;
    m_writer->QueueWrite(std::move(encoded.bytes), encoded.path);
    // A failed write is reported at one of the next frames, long before this many more were queued.
    constexpr std::size_t kReportedWithin = 64;
    m_queued.emplace_back(encoded.path, encoded.frameIndex);
    if (m_queued.size() > kReportedWithin) m_queued.pop_front();
    if (!encoded.warning.IsEmpty() && error.IsEmpty()) error = encoded.warning;
    return true;
}

bool CKvSequenceOutput::MakeFolderFor(const CKvString& path, CKvString& error) {
    const CKvString folder = GetFolder(path);
    if (folder.IsEmpty() || FolderExists(folder) || CreateFolderPath(folder)) return true;
    error = "Could not create the folder " + folder + " for " + GetFileName(path);
    return false;
}

bool CKvSequenceOutput::Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                              CKvString* writtenFile) {
    if (frame.empty() || !frame.front()) {
        error = "No picture to write for frame " + CKvString(std::to_string(frameIndex));
        return false;
    }
    if (!m_converter) return Open(frame, 0, nullptr, 0, error);
    const CKvImageBuffer& image = *frame.front();  // one file a frame: the first eye
    if (m_writer) {
        if (TakeWriteError(error)) return false;
        CKvEncodedFrame encoded;
        if (!EncodeFrame(image, frameIndex, encoded, error)) return false;
        if (writtenFile) *writtenFile = encoded.path;
        return WriteEncoded(encoded, error);
    }
    bool negative = false;
    const CKvString path = MakeFileName(image.GetMetadata(), frameIndex, &negative);
    if (writtenFile) *writtenFile = path;
    if (!CheckFrameFile(path, image, error)) return false;
    if (!MakeFolderFor(path, error)) return false;
    if (!CKvImageFileIO::WriteFrame(*m_converter, path, &GetSettings(), image, error, nullptr)) return false;
    if (negative && error.IsEmpty()) error = "Negative frame number in file name.";
    return true;
}

bool CKvSequenceOutput::Close(CKvString& error) {
    if (!m_writer) return true;
    m_writer->WaitForAll();
    return !TakeWriteError(error);
}
