# The OpenGL engine calls the driver directly (libOpenGL through GLVND); extension entry points come from core's
# table, which the context's owner fills through its own getProcAddress.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
set(libs OpenGL::OpenGL)
