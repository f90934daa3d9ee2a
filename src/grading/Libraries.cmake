# The mask geometry cuts contours into triangles with GLU's tessellator, which needs no OpenGL context.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KVGLU REQUIRED IMPORTED_TARGET glu)
set(libs PkgConfig::KVGLU)
