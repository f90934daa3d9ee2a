# The display's tests draw through Mesa on an EGL pbuffer.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
list(APPEND test_libs OpenGL::EGL)
# The toolkit's test host: windows of the display's overlays and compositions need one.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/ui/TestHost.cpp"
                                 "${PROJECT_SOURCE_DIR}/tests/raster/RasterFixtures.cpp")
