# The controls paint with the staged resource bundle's pictures and fonts: pack it before the tests run.
if(TARGET ui_resources)
    add_dependencies(${target} ui_resources)
endif()

# The toolkit's test host, and the snapshot writer of the widget tests for pictures a person looks at.
list(APPEND test_libs tintara_testsupport_ui)
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/ui/widgets/Snapshot.cpp")
target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/ui/widgets")
