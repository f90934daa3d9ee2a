# The loader plug-in tests load a small plug-in of ours through the real registry: numbered copies of it beside
# the test program, where the registry looks for them (cmt0.kvf is one it must pass over), and two variants
# in plugins/: one with only the required entry points, one whose initialisation fails.
set(plugin_source "${PROJECT_SOURCE_DIR}/tests/media/plugins/TestLoaderPlugIn.cc")
function(media_test_plugin name folder)
    add_library(${name} MODULE "${plugin_source}")
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".kvf" OUTPUT_NAME ${ARGV2}
                                             LIBRARY_OUTPUT_DIRECTORY "${folder}")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
    if(ARGC GREATER 3)
        target_compile_definitions(${name} PRIVATE ${ARGV3})
    endif()
endfunction()
foreach(copy cmt0 cmt1 cmt2)
    media_test_plugin(media_test_plugin_${copy} "${CMAKE_BINARY_DIR}/tests" ${copy})
    add_dependencies(${target} media_test_plugin_${copy})
endforeach()
media_test_plugin(media_test_plugin_required_only "${CMAKE_BINARY_DIR}/tests/plugins" required-only KVEX_REQUIRED_ONLY)
media_test_plugin(media_test_plugin_failing_init "${CMAKE_BINARY_DIR}/tests/plugins" failing-init KVEX_FAILING_INIT)
add_dependencies(${target} media_test_plugin_required_only media_test_plugin_failing_init)
target_compile_definitions(${target} PRIVATE TINTARA_TEST_PLUGINS="${CMAKE_BINARY_DIR}/tests/plugins/")
# The movie host client's tests start a stand-in child of their own: it speaks the movie host's protocol through the
# movie host's own shared blocks, serves frames that its text "movies" describe and dies on a chosen one.
add_executable(media_test_movie_host "${PROJECT_SOURCE_DIR}/tests/media/movie/StandInMovieHost.cc"
                                     "${PROJECT_SOURCE_DIR}/src/moviehost/SharedBlock.cpp"
                                     "${PROJECT_SOURCE_DIR}/src/platform/SharedPages.cpp")
set_target_properties(media_test_movie_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_features(media_test_movie_host PRIVATE cxx_std_20)
target_include_directories(media_test_movie_host PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(media_test_movie_host PRIVATE Threads::Threads)
add_dependencies(${target} media_test_movie_host)
target_compile_definitions(${target} PRIVATE TINTARA_STANDIN_MOVIE_HOST="$<TARGET_FILE:media_test_movie_host>")
# The frame cache's stress test runs its players and loaders against a memory budget on many threads at once.
set(test_processors 3)
