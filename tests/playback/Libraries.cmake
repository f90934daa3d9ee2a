# The display's tests draw through Mesa on an EGL pbuffer.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
list(APPEND test_libs OpenGL::EGL)
