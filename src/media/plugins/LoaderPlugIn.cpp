#include "media/plugins/LoaderPlugIn.h"

#include <vector>

#include "core/Environment.h"
#include "core/Logger.h"
#include "core/SharedBuffer.h"
#include "core/settings/ObservableSettings.h"
#include "cpushader/DeBayer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelImport.h"
#include "imaging/PlanarImage.h"
#include "imaging/RenderQuality.h"

namespace {

constexpr const char* kCategory = "LoaderPlugIn";

void Log(const char* format, const char* text = "") {
    CKvEnvironment::Instance().GetLogger().Log(kCategory, format, text);
}

template <typename Fn>
bool Resolve(const CKvDynamicModule& module, const char* name, Fn& function) {
    void* address = nullptr;
    if (!module.GetSymbol(name, address)) return false;
    function = reinterpret_cast<Fn>(address);
    return true;
}

void SetError(CKvString* error, const char* text) {
    if (error != nullptr) *error = text;
}

/// Releases the plug-in's frame when the conversion leaves, whichever way.
struct FrameRelease {
    KvexReleaseFrameFn release;
    void* frame;
    ~FrameRelease() { release(frame); }
};

/// A zeroed owned block whose data pointer is aligned to `alignment`.
CKvRef<CKvSharedBuffer> AlignedBlock(std::uint64_t bytes, std::uint64_t alignment) {
    auto block = MakeRef<CKvSharedBuffer>(bytes + alignment);
    if (block->GetCapacity() < bytes + alignment) return nullptr;
    block->AlignData(alignment);
    std::fill_n(block->GetData(), bytes, std::uint8_t{0});
    block->Seek(static_cast<std::int64_t>(bytes), ESeekOrigin::Start);
    return block;
}

}  // namespace

CKvLoaderPlugIn::CKvLoaderPlugIn(const CKvString& modulePath) : CKvDynamicModule(modulePath) {
    Log("Trying to load plug in %s", GetPath().GetText());
    CKvString error;
    if (!Load(&error)) {
        Log("%s", error.GetText());
        return;
    }
    Log("Module found, loading symbols");
    const bool required =
        Resolve(*this, "bKvexInitialize", m_initialize) && Resolve(*this, "KvexGetFrameInfo", m_getFrameInfo) &&
        Resolve(*this, "bKvexGetPixelData", m_getPixelData) && Resolve(*this, "KvexReleaseFrame", m_releaseFrame);
    if (required) {
        m_fileApi = Resolve(*this, "pKvexOpenFile", m_openFile) && Resolve(*this, "KvexCloseFile", m_closeFile) &&
                    Resolve(*this, "bKvexGetTimeCode", m_getTimeCode) &&
                    Resolve(*this, "pKvexFrameFromFile", m_frameFromFile);
        m_dataApi = Resolve(*this, "pKvexNewInstance", m_newInstance) &&
                    Resolve(*this, "KvexDeleteInstance", m_deleteInstance) &&
                    Resolve(*this, "pKvexFrameFromData", m_frameFromData);
    }
    if (!m_fileApi && !m_dataApi) {
        Log("No compatible API found in module");
        return;
    }
    Log("One or more supported APIs found, initializing");
    const bool useAccelerator =
        CKvEnvironment::Instance().GetUserSettings().GetBool("Application.FileFormats.R3D.UseRocket", true);
    if (m_initialize(GetPath().GetText(), useAccelerator, &m_acceleratorUnits)) {
        Log("Module successfully initialized");
        units = GetAcceleratorUnits();
    } else {
        Log("Initialization failed, plug-in won't be used");
        m_fileApi = m_dataApi = false;
    }
}

CKvLoaderPlugIn::~CKvLoaderPlugIn() = default;

void* CKvLoaderPlugIn::OpenFile(const CKvString& path, std::uint32_t& fileUnits, std::uint32_t& frameCount,
                                double& frameRate) {
    if (!m_fileApi) return nullptr;
    return m_openFile(path.GetText(), &fileUnits, &frameCount, &frameRate);
}

void CKvLoaderPlugIn::CloseFile(void* file) {
    if (m_fileApi && file != nullptr) m_closeFile(file);
}

bool CKvLoaderPlugIn::GetTimeCode(void* file, std::uint32_t frame, bool secondTrack, CKvTimeCode& timeCode,
                                  bool& contiguous) {
    if (!m_fileApi) return false;
    const char* text = "";
    bool counting = true;
    if (!m_getTimeCode(file, frame, secondTrack, &text, &counting)) return false;
    contiguous = counting;
    timeCode = CKvTimeCode::FromText(CKvString(text != nullptr ? text : ""));
    return timeCode.IsValid();
}

std::unique_ptr<CKvImageBuffer> CKvLoaderPlugIn::DecodeFileFrame(void* file, std::uint32_t frame, bool keepNative,
                                                                 const CKvRenderQuality* quality,
                                                                 const CKvString& settings, CKvString* error) {
    if (!m_fileApi) {
        SetError(error, "File API not supported by plug-in");
        return nullptr;
    }
    const CKvString qualityText = quality != nullptr ? quality->ToText() : CKvString();
    void* handle = m_frameFromFile(file, frame, "", qualityText.GetText(), settings.GetText());
    if (handle == nullptr) {
        SetError(error, "Could not obtain frame handle from plug-in");
        return nullptr;
    }
    return DecodeFrame(handle, keepNative, quality, error);
}

std::unique_ptr<CKvImageBuffer> CKvLoaderPlugIn::DecodeFrame(void* frame, bool keepNative,
                                                             const CKvRenderQuality* quality, CKvString* error) {
    const FrameRelease release{m_releaseFrame, frame};
    const CKvRenderQuality defaultQuality;
    const CKvRenderQuality& request = quality != nullptr ? *quality : defaultQuality;
    KvexFrameInfo info{};
    m_getFrameInfo(frame, &info);

    EPlanarSample type;
    switch (info.bitsPerSample) {
        case 8:
            type = EPlanarSample::UInt8;
            break;
        case 16:
            type = info.floatSamples ? EPlanarSample::Half : EPlanarSample::UInt16;
            break;
        case 32:
            if (!info.floatSamples) {
                SetError(error, "Data format returned by plug-in is not supported");
                return nullptr;
            }
            type = EPlanarSample::Float;
            break;
        default:
            SetError(error, "Bit-depth returned by plug-in is not supported");
            return nullptr;
    }
    const EPlanarSample delivery = request.ChoosePrecision(type);
    const std::uint32_t width = info.width, height = info.height;
    if (PlanarImageSize(width, height, EPlanarSample::Float, false) == 0) {
        SetError(error, "Frame decoding failed");
        return nullptr;
    }

    std::unique_ptr<CKvImageBuffer> buffer;
    if (info.threePlanes) {
        // One block for the three planes, which become the image's planes without a copy.
        const std::uint32_t stride = PlaneLineStride(width, type, true);
        const std::uint64_t planeBytes = std::uint64_t{stride} * height;
        CKvRef<CKvSharedBuffer> block = AlignedBlock(3 * planeBytes, 64);
        if (!block || !m_getPixelData(frame, block->GetData())) {
            SetError(error, "Frame decoding failed");
            return nullptr;
        }
        CKvRef<CKvSharedBuffer> planes[3];
        for (int i = 0; i < 3; ++i)
            planes[i] = MakeRef<CKvSharedBuffer>(block->GetData() + i * planeBytes, planeBytes, planeBytes);
        CKvPlanarImage image(width, height, true, type, EColourModel::Rgb, arrangement::kRgb, false, false);
        if (!image.AttachPlanes(planes[0].Get(), planes[1].Get(), planes[2].Get()) ||
            !image.ConvertFormat(delivery, EColourModel::Rgba, arrangement::kRgba, false))
            return nullptr;
        buffer = image.ToFrameBuffer(false);
        if (buffer == nullptr) return nullptr;
    } else if (info.yCbCr) {
        if (info.bitsPerSample != 16) {
            SetError(error, "Bit-depth returned by plug-in is not supported for YUV images");
            return nullptr;
        }
        const std::uint64_t rowBytes = (std::uint64_t{width} * 6 + 63) / 64 * 64;
        CKvRef<CKvSharedBuffer> block = AlignedBlock(rowBytes * height, 64);
        if (!block || !m_getPixelData(frame, block->GetData())) {
            SetError(error, "Frame decoding failed");
            return nullptr;
        }
        CKvPlanarImage image(width, height, false, EPlanarSample::Float, EColourModel::Rgba, arrangement::kRgba, false,
                             false);
        if (image.GetState() != CKvPlanarImage::EState::Format || !image.AllocatePlanes()) {
            SetError(error, "Out of memory");
            return nullptr;
        }
        // Y, Cb and Cr at full scale 65535; the rows of the matrix apply to (Y, Cb, Cr, 1).
        const std::array<float, 3> k = CKvEnvironment::Instance().GetYuvCoefficients();
        const double kr = k[0], kg = k[1], kb = k[2];
        const double g1 = -2 * kb * (1 - kb) / kg, g2 = -2 * kr * (1 - kr) / kg;
        const double g3 = (kb * (1 - kb) + kr * (1 - kr)) / kg;
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(block->GetData() + rowBytes * y);
            auto* out = reinterpret_cast<float*>(image.GetRow(0, y));
            for (std::uint32_t x = 0; x < width; ++x) {
                const double luma = in[3 * x] / 65535.0, cb = in[3 * x + 1] / 65535.0, cr = in[3 * x + 2] / 65535.0;
                out[4 * x] = static_cast<float>(luma + 2 * (1 - kr) * cr - (1 - kr));
                out[4 * x + 1] = static_cast<float>(luma + g1 * cb + g2 * cr + g3);
                out[4 * x + 2] = static_cast<float>(luma + 2 * (1 - kb) * cb - (1 - kb));
                out[4 * x + 3] = 1.0f;
            }
        }
        if (!image.ConvertSampleType(request.ChoosePrecision(EPlanarSample::UInt16))) {
            SetError(error, "Frame conversion failed");
            return nullptr;
        }
        buffer = image.ToFrameBuffer(false);
        if (buffer == nullptr) {
            SetError(error, "Frame conversion failed");
            return nullptr;
        }
    } else if (info.bayer) {
        CKvPlanarImage image(width, height, true, type, EColourModel::Grey, arrangement::kSingle, false, false);
        if (image.GetState() != CKvPlanarImage::EState::Format || !image.AllocatePlanes() ||
            !m_getPixelData(frame, image.GetPlaneData(0)) ||
            !image.SetBayerPattern(static_cast<EBayerPattern>(info.bayerPattern))) {
            SetError(error, "Frame decoding failed");
            return nullptr;
        }
        EPlanarSample developed = type;
        if (!keepNative) {
            CKvPlanarDeBayerOptions options;
            options.shownAt = &request.GetSize();
            options.halfResolution = request.IsDraft() && request.GetLevel() > 0;
            if (!DeBayerPlanar(image, &options, nullptr)) {
                SetError(error, "CPU de-Bayering failed");
                return nullptr;
            }
            developed = EPlanarSample::Float;
        }
        if (!image.ConvertSampleType(request.ChoosePrecision(developed)) ||
            (buffer = image.ToFrameBuffer(true)) == nullptr) {
            SetError(error, "Failed to convert buffer to destination format");
            return nullptr;
        }
    } else if (info.fourChannels) {
        const std::uint32_t own = info.rgbOrder ? arrangement::kRgba : arrangement::kBgra;
        CKvPlanarImage image(width, height, false, type, EColourModel::Rgba, own, false, false);
        if (image.GetState() != CKvPlanarImage::EState::Format || !image.AllocatePlanes() ||
            !m_getPixelData(frame, image.GetPlaneData(0))) {
            SetError(error, "Frame decoding failed");
            return nullptr;
        }
        if (!image.ConvertFormat(delivery, EColourModel::Rgba, keepNative ? own : arrangement::kRgba, false) ||
            (buffer = image.ToFrameBuffer(false)) == nullptr) {
            SetError(error, "Failed to convert buffer to destination format");
            return nullptr;
        }
    } else {
        // Three samples a pixel, rows rounded up to 64 bytes (128 for floats), from a 512-byte aligned address.
        const std::uint32_t sampleBytes = BytesPerSample(type);
        const std::uint64_t granule = type == EPlanarSample::Float ? 128 : 64;
        const std::uint64_t rowBytes = (std::uint64_t{width} * 3 * sampleBytes + granule - 1) / granule * granule;
        CKvRef<CKvSharedBuffer> block = AlignedBlock(rowBytes * height + 512, 512);
        if (!block || !m_getPixelData(frame, block->GetData())) {
            SetError(error, "Failed to decode data");
            return nullptr;
        }
        const std::uint32_t source = info.rgbOrder ? arrangement::kRgb : arrangement::kBgr;
        const std::uint32_t target = info.rgbOrder || !keepNative ? arrangement::kRgba : arrangement::kBgra;
        CKvPlanarImage image(width, height, false, delivery, EColourModel::Rgba, target, false, false);
        CKvPixelImportSpec spec;
        spec.kind = EImportKind::ThreeSamples;
        spec.sourceSampleType = type;
        spec.data = block->GetData();
        spec.rowBytes = static_cast<std::uint32_t>(rowBytes);
        spec.sourceArrangement = source;
        if (image.GetState() != CKvPlanarImage::EState::Format || !image.AllocatePlanes() ||
            !image.ImportPixels(spec)) {
            SetError(error, "Failed to allocate a buffer and convert to destination format");
            return nullptr;
        }
        if ((buffer = image.ToFrameBuffer(false)) == nullptr) {
            SetError(error, "Failed to convert buffer to destination format");
            return nullptr;
        }
    }

    if ((info.fullWidth != 0 && info.fullWidth != width) || (info.fullHeight != 0 && info.fullHeight != height)) {
        CKvFrameAttributes& attributes = buffer->Attributes();
        attributes.fullWidth = info.fullWidth != 0 ? info.fullWidth : buffer->GetWidth();
        attributes.fullHeight = info.fullHeight != 0 ? info.fullHeight : buffer->GetHeight();
    }
    for (std::uint32_t i = 0; i < info.metadataCount; ++i) {
        if (info.metadataNames == nullptr || info.metadataValues == nullptr) break;
        const char* name = info.metadataNames[i];
        const char* value = info.metadataValues[i];
        if (name != nullptr) buffer->GetMetadata().Add(CKvString(name), CKvString(value != nullptr ? value : ""));
    }
    return buffer;
}
