#include "formats/MetadataTokens.h"

#include <array>

#include "formats/TextCase.h"

namespace {

// General, Src and TimeLine tokens in the order the menus are filled.
constexpr const char* kTokens[] = {
    "General.ComputerName",
    "General.EditNumber",
    "General.EditNumberPadded.3",
    "General.EditNumberPadded.4",
    "General.EditNumberPadded.5",
    "General.EditNumberPadded.6",
    "General.ProductName",
    "General.ProductBuild",
    "General.RenderStartDate",
    "General.RenderStartDateYear",
    "General.RenderStartDateMonth",
    "General.RenderStartDateDay",
    "General.RenderStartTime12hrs",
    "General.RenderStartTime24hrs",
    "General.UserName",
    "Src.Width",
    "Src.Height",
    "Src.BitDepth",
    "Src.AspectRatio",
    "Src.Codec",
    "Src.BarcodeCount",
    "Src.BarcodeOffset",
    "Src.BayerPattern",
    "Src.BlackGain",
    "Src.BlackLevel",
    "Src.Brightness",
    "Src.Alexa.ISO",
    "Src.Alexa.CCT",
    "Src.Alexa.PreGain",
    "Src.Alexa.SensorFPS",
    "Src.Alexa.ProjectFPS",
    "Src.Alexa.ColorSpace",
    "Src.CameraFirmware",
    "Src.CameraID",
    "Src.CameraModel",
    "Src.CameraReel",
    "Src.CameraReelAlternate",
    "Src.CircleTake",
    "Src.Clip",
    "Src.Contrast",
    "Src.Copyright",
    "Src.Creator",
    "Src.Curve",
    "Src.Director",
    "Src.Distance",
    "Src.DOP",
    "Src.EdgeCodeFilmID",
    "Src.EdgeCodeFilmManufacturer",
    "Src.EdgeCodeFilmName",
    "Src.EdgeCodeFilmType",
    "Src.EdgeCodeInFrames",
    "Src.EdgeCodeInPerfs",
    "Src.EdgeCodeOffset",
    "Src.EdgeCodePrefix",
    "Src.EdgeCodeCount",
    "Src.FileCreationTimeHeader",
    "Src.FileCreated",
    "Src.FileFormat",
    "Src.FileFormatVersion",
    "Src.FileModified",
    "Src.FileName",
    "Src.FileNameHeader",
    "Src.FilePath",
    "Src.FilmFeet",
    "Src.FilmFormat",
    "Src.FilmFrames",
    "Src.FilmPerfPosition",
    "Src.FilmGaugeAndFormatCode",
    "Src.FilmGaugeAndFormat",
    "Src.FrameID",
    "Src.FrameIndex",
    "Src.FrameIndexPadded.3",
    "Src.FrameIndexPadded.4",
    "Src.FrameIndexPadded.5",
    "Src.FrameIndexPadded.6",
    "Src.FrameNumber",
    "Src.FrameNumberPadded.3",
    "Src.FrameNumberPadded.4",
    "Src.FrameNumberPadded.5",
    "Src.FrameNumberPadded.6",
    "Src.FrameRate",
    "Src.FrameRateTV",
    "Src.Gain",
    "Src.Gamma",
    "Src.GUID",
    "Src.InputDevice",
    "Src.InputDeviceSerial",
    "Src.Interlaced",
    "Src.InterlacedFieldNumber",
    "Src.ISO",
    "Src.KeycodeDetectStatusCode",
    "Src.KeycodeDetectStatus",
    "Src.Keywords",
    "Src.LabReel",
    "Src.Lens",
    "Src.Light",
    "Src.Location",
    "Src.LookFile",
    "Src.LUT",
    "Src.NoiseReduction",
    "Src.Notes",
    "Src.Offset",
    "Src.PathElement.0",
    "Src.PathElement.1",
    "Src.PathElement.2",
    "Src.PathElement.3",
    "Src.PathElement.4",
    "Src.PathElement.5",
    "Src.PathElement.6",
    "Src.PathElement.7",
    "Src.PathElement.8",
    "Src.PathElement.9",
    "Src.Producer",
    "Src.ProductionLength",
    "Src.Project",
    "Src.ReelID",
    "Src.ReelName",
    "Src.SampleRateHorizontal",
    "Src.SampleRateVertical",
    "Src.Saturation",
    "Src.Scene",
    "Src.ScriptPage",
    "Src.SequenceFrameHeader",
    "Src.SequenceLength",
    "Src.SequenceLengthHeader",
    "Src.SequenceName",
    "Src.SequencePath",
    "Src.Sharpening",
    "Src.ShootDate",
    "Src.ShootTime",
    "Src.Shot",
    "Src.ShotType",
    "Src.ShutterAngle",
    "Src.ShutterSpeed",
    "Src.SlateDate",
    "Src.StereoHOffset",
    "Src.StereoVOffset",
    "Src.StereoRotation",
    "Src.StereoMirrorLeftX",
    "Src.StereoMirrorLeftY",
    "Src.StereoMirrorRightX",
    "Src.StereoMirrorRightY",
    "Src.SyncTimeOffset",
    "Src.Take",
    "Src.TakeFrame",
    "Src.TimeCode",
    "Src.TimeCodeAlternate",
    "Src.TimeCodeCorrected",
    "Src.TimeCodeExternal",
    "Src.TimeCodeFrames",
    "Src.TimeCodeFromFrameIndex",
    "Src.TimeCodeFromFrameNo",
    "Src.TimeCodeNumber",
    "Src.TimeCodeSlate",
    "Src.TStop",
    "Src.UserBitsBinary",
    "Src.UserBitsDecimal",
    "Src.UserBitsHex",
    "Src.VideoSignalStandard",
    "Src.VideoSignalStandardCode",
    "Src.WhiteBalance",
    "Src.WhiteLevel",
    "TimeLine.Name",
    "TimeLine.Position",
    "TimeLine.PositionPadded.3",
    "TimeLine.PositionPadded.4",
    "TimeLine.PositionPadded.5",
    "TimeLine.PositionPadded.6",
    "TimeLine.TimeCode",
    "TimeLine.FrameRate",
};
static_assert(std::size(kTokens) == 170);

// "Src.Filename" is spelt so here; property names ignore case, so it reaches Src.FileName.
constexpr const char* kCommonTokens[] = {
    "Src.Filename",
    "Src.ReelID",
    "Src.PathElement.0",
    "Src.PathElement.1",
    "Src.PathElement.2",
    "General.EditNumber",
    "General.EditNumberPadded.4",
    "General.EditNumberPadded.5",
    "Src.TimeCode",
    "Src.FrameIndexPadded.4",
    "Src.FrameIndexPadded.5",
    "Src.FrameNumber",
    "Src.FrameNumberPadded.4",
    "Src.FrameNumberPadded.5",
    "TimeLine.PositionPadded.4",
    "TimeLine.PositionPadded.5",
};
static_assert(std::size(kCommonTokens) == 16);

constexpr const char* kFormatNames[] = {
    "Alexa",
    "ARI",
    "ARRI D20 RAW",
    "AVI",
    "Cine",
    "CinemaDNG",
    "Compuserve GIF",
    "KHSS",
    "JPEG",
    "Kodak Cineon",
    "LightWave IFF",
    "Maya IFF",
    "Megacine",
    "MIM RAW",
    "MPO",
    "OpenEXR",
    "PCX",
    "PNG",
    "R3D",
    "QuickTime",
    "SGI RGB",
    "SIV",
    "SMPTE DPX",
    "Softimage PIC",
    "Still Camera RAW",
    "TIFF",
    "Truevision Targa",
    "Wavefront RLA",
    "Weisscam RAW",
    "Windows Bitmap",
    "YUV",
};
static_assert(std::size(kFormatNames) == 31);

template <std::size_t N>
CKvOwningArray<CKvString> MakeTable(const char* const (&texts)[N]) {
    CKvOwningArray<CKvString> table;
    for (const char* text : texts) table.Add(std::make_unique<CKvString>(text));
    return table;
}

}  // namespace

const CKvOwningArray<CKvString>& MetadataTokenTable() {
    static const CKvOwningArray<CKvString> table = MakeTable(kTokens);
    return table;
}

const CKvOwningArray<CKvString>& CommonTokenList() {
    static const CKvOwningArray<CKvString> table = MakeTable(kCommonTokens);
    return table;
}

const CKvOwningArray<CKvString>& ImageFormatNameTable() {
    static const CKvOwningArray<CKvString> table = MakeTable(kFormatNames);
    return table;
}

bool IsSourceFrameToken(std::string_view key) {
    static constexpr std::string_view kFrameKeys[] = {
        "Src.FrameIndex",          "Src.FrameIndexPadded.", "Src.FrameNumber",   "Src.FrameNumberPadded.",
        "Src.SequenceFrameHeader", "Src.TakeFrame",         "TimeLine.Position", "TimeLine.PositionPadded."};
    for (std::string_view frameKey : kFrameKeys) {
        if (kvtext::EqualsNoCase(key, frameKey)) return true;
    }
    return kvtext::ContainsNoCase(key, "TimeCode");
}
