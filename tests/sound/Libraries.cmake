# libltc is the reference for the time-code tests (the core tests may have found it already).
if(NOT TARGET PkgConfig::LTC)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LTC REQUIRED IMPORTED_TARGET ltc)
endif()
list(APPEND test_libs PkgConfig::LTC)
# The sound servers and the players' real-time threads must keep their pace: ctest gives them room.
set(test_processors 3)
