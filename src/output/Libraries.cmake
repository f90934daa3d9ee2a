# Look packages are ZIP archives written and read back through minizip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KVMINIZIP REQUIRED IMPORTED_TARGET minizip)
list(APPEND libs PkgConfig::KVMINIZIP)
