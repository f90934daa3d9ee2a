# The display's tests draw through Mesa on an EGL pbuffer.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
list(APPEND test_libs OpenGL::EGL)
# The toolkit's test host: windows of the display's overlays and compositions need one.
list(APPEND test_libs tintara_testsupport_ui)
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/raster/RasterFixtures.cpp")
# The slaved player follows libltc's time code played into a JACK server that the test starts.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::LTC)
    pkg_check_modules(LTC REQUIRED IMPORTED_TARGET ltc)
endif()
if(NOT TARGET PkgConfig::JACK)
    pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
endif()
list(APPEND test_libs PkgConfig::LTC PkgConfig::JACK)
