# Windows paint with the staged resource bundle's pictures and fonts: pack it before the tests run.
if(TARGET ui_resources)
    add_dependencies(${target} ui_resources)
endif()
# The SDI rules open a real OpenGL display over the software board: Mesa's EGL pbuffers.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
list(APPEND test_libs OpenGL::EGL)
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/playback/display/PbufferWindow.cpp")

# The toolkit's test host: the toolbar's and panels' windows need one.
list(APPEND test_libs tintara_testsupport_ui)
# The options pages ask the loader plug-in registry for the media tests' camera-raw plug-in.
if(TARGET media_test_plugin_cmt1)
    add_dependencies(${target} media_test_plugin_cmt1)
endif()
