# Compiler, linker and cache settings shared by every target.

find_program(TINTARA_CCACHE ccache)
if(TINTARA_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TINTARA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TINTARA_CCACHE}")
endif()

# mold links fastest, but mold 1.x (Debian 12 ships 1.10.1) places a thread-local segment that holds only
# zero-initialised data outside the writable segment: its read-only-after-relocation range then starts in an
# unmapped page and the loader refuses the program ("cannot apply additional memory protection"). Take mold from
# version 2 on, and gold before that.
find_program(TINTARA_MOLD mold)
if(TINTARA_MOLD)
    execute_process(COMMAND "${TINTARA_MOLD}" --version OUTPUT_VARIABLE mold_version ERROR_QUIET)
    string(REGEX MATCH "[0-9]+\\.[0-9]+" mold_version "${mold_version}")
endif()
if(TINTARA_MOLD AND mold_version VERSION_GREATER_EQUAL 2.0)
    add_link_options(-fuse-ld=mold)
else()
    add_link_options(-fuse-ld=gold)
endif()

# Float arithmetic is never fused or reordered: the CPU and GPU paths must agree bit for bit.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# CI builds with warnings as errors, so that a new warning fails it; a developer's build only prints them.
option(TINTARA_WERROR "Treat compiler warnings as errors" OFF)
if(TINTARA_WERROR)
    add_compile_options(-Werror)
endif()

set(TINTARA_SANITIZE "" CACHE STRING "Sanitizers to build with: address, thread or empty")
if(TINTARA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TINTARA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The standard headers every library leans on, compiled once per target. The compiler cache cannot share a
# precompiled header between build folders (each folder's differs), so where it is found every clone and worktree
# would compile everything again: there the cache does the work and the headers are not precompiled.
if(TINTARA_CCACHE)
    set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
set(TINTARA_PCH_HEADERS
    <algorithm> <atomic> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <unordered_map> <utility> <vector>)
