# The staged resource bundle's test reads build/<preset>/resources/Resources.kvf: pack it before the tests run.
if(TARGET ui_resources)
    add_dependencies(${target} ui_resources)
endif()
