# The engine's tests draw through Mesa in a surfaceless EGL context.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
list(APPEND test_libs OpenGL::EGL)
