# Windows paint with the staged resource bundle's pictures and fonts: pack it before the tests run.
if(TARGET ui_resources)
    add_dependencies(${target} ui_resources)
endif()

# The toolkit's test host.
list(APPEND test_libs tintara_testsupport_ui)
