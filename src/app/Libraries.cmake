# Qt 6 hosts the top-level windows and their OpenGL surface; only this folder includes it. libxcb answers, before
# Qt starts, whether a display is there at all: Qt's own answer is to abort the process.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui OpenGL OpenGLWidgets)
pkg_check_modules(KVXCB REQUIRED IMPORTED_TARGET xcb)
# GLX for presenting parts of the display's window (GlxPartialCopy.cpp); Qt's own xcb backend uses it too.
find_package(OpenGL REQUIRED COMPONENTS GLX)
set(libs Qt6::Widgets Qt6::Gui Qt6::OpenGL Qt6::OpenGLWidgets PkgConfig::KVXCB OpenGL::GLX)
# The program's entry point belongs to the executable alone, so that test programs keep their own main.
list(APPEND exclude "/src/app/Main\\.cpp$")
