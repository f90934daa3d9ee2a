# The formats read and written through outside libraries: OpenEXR, TIFF, PNG, JPEG (libjpeg-turbo) and GIF.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KVIMAGELIBS REQUIRED IMPORTED_TARGET OpenEXR libtiff-4 libpng libjpeg)
find_package(GIF REQUIRED)
list(APPEND libs PkgConfig::KVIMAGELIBS GIF::GIF)
