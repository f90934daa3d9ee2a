# The main program, staged into bin/ beside MovieHost and Launcher. It needs the resource bundle to start.
add_executable(Tintara "${CMAKE_CURRENT_SOURCE_DIR}/app/Main.cpp")
target_link_libraries(Tintara PRIVATE tintara_app)
target_compile_definitions(tintara_app PUBLIC QT_NO_KEYWORDS)
install(TARGETS Tintara RUNTIME DESTINATION bin)
