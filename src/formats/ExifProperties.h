#pragma once

#include <cstdint>
#include <span>

#include "formats/StillImage.h"

/// Fills the camera properties that EXIF data holds: Src.CameraModel, Src.Creator, Src.Copyright (the first
/// directory's model, artist and copyright), Src.ShutterSpeed (exposure time, seconds), Src.TStop (f-number),
/// Src.ISO, Src.ShootDate and Src.ShootTime (when the picture was taken) and Src.Lens. `tiff` is a TIFF structure:
/// the payload of a JPEG's "Exif" segment after its six-byte signature, or a TIFF file itself. Entries that lie
/// outside the bytes, or of a type that does not fit, are passed over; nothing here throws.
void KvReadExifProperties(std::span<const std::uint8_t> tiff, CKvStillImage& image);
