# Run-time loading of shared libraries (the loader plug-ins); part of libc from glibc 2.34 on.
list(APPEND libs ${CMAKE_DL_LIBS})
