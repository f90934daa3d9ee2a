# libltc is the reference for the time-code tests; the core library itself does not link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LTC REQUIRED IMPORTED_TARGET ltc)
list(APPEND test_libs PkgConfig::LTC)
