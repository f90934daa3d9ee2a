#include "formats/LibraryFormats.h"

#include "formats/GifFormat.h"
#include "formats/JpegFormat.h"
#include "formats/OpenExrFormat.h"
#include "formats/PngFormat.h"
#include "formats/TiffFormat.h"

void AddLibraryFormats(std::vector<std::unique_ptr<CKvImageFileFormat>>& formats) {
    formats.push_back(std::make_unique<CKvOpenExrFormat>());
    formats.push_back(std::make_unique<CKvTiffFormat>());
    formats.push_back(std::make_unique<CKvPngFormat>());
    formats.push_back(std::make_unique<CKvJpegFormat>());
    formats.push_back(std::make_unique<CKvGifFormat>());
}
