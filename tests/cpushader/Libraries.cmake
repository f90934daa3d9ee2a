# The printed fragment programs are compiled by the OpenGL driver (Mesa's, through surfaceless EGL) in the tests.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
set(test_libs OpenGL::OpenGL OpenGL::EGL)
