# The loaded-library tests load a small module of ours that holds a thread-local block.
add_library(platform_test_thread_local MODULE "${PROJECT_SOURCE_DIR}/tests/platform/modules/ThreadLocalBlock.cc")
set_target_properties(platform_test_thread_local PROPERTIES PREFIX ""
                      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/modules")
add_dependencies(${target} platform_test_thread_local)
target_compile_definitions(${target} PRIVATE TINTARA_THREAD_LOCAL_MODULE="$<TARGET_FILE:platform_test_thread_local>")
