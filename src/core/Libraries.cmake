# Crypto++ carries the arbitrary-precision integer of the core library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
list(APPEND libs PkgConfig::CRYPTOPP)
