#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

#include "core/String.h"

class CKvFrameBuffer;
class CKvGrading;
class IKvCompositingEngine;

/// What a look package holds beside the look file (and the JPEG picture, whenever there is a frame).
struct CKvLookPackageContents {
    bool dpx = true;                // the picture also as DPX (only together with the JPEG)
    bool truelight = true;          // FilmLight Truelight cube, 16 points
    bool cube = true;               // .cube, 16 points
    bool luther = true;             // Thomson LUTher box table, 17 points
    bool threeDL = true;            // 3DL mesh, 17 points
    std::uint32_t lookLutSize = 8;  // the LUT section of the look file ("LookBrowser.LookLUTSize")
};

/// One status of an export: the translated message, whether it is an error, and whether the export has ended.
using LookExportStatusSink = std::function<void(const CKvString& message, bool error, bool finished)>;

/// Writes a look package to `path`: a ZIP archive whose entries are named after the archive's file name B,
/// in this order: B.look (CR LF line ends), B.look.jpg and B.look.dpx (the frame through the look), then
/// B.filmlight.lut, B.cube, B.luther.lut and B.3dl baked from the look. The archive is read back and verified;
/// on any failure, an exception, or a stop request it is deleted. Reports each step to `status`, ending with
/// "Ready." (finished) or an error. `frame` may be null (no picture). Runs on the caller's thread and uses
/// the engine alone for its duration. True when the package was written and verified.
[[nodiscard]] bool ExportLookPackage(IKvCompositingEngine& engine, CKvGrading& look, CKvFrameBuffer* frame,
                                     const CKvLookPackageContents& contents, const CKvString& path,
                                     const LookExportStatusSink& status, std::stop_token stop = {});
