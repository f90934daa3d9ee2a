# Burn-ins and notes draw with the staged resource bundle's font: pack it before the tests run.
if(TARGET ui_resources)
    add_dependencies(${target} ui_resources)
endif()
