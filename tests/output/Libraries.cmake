# Burn-ins and notes draw with the staged resource bundle's font: pack it before the tests run.
if(TARGET ui_resources)
    add_dependencies(${target} ui_resources)
endif()

# The development program that the benchmarks render through is run by its own test.
if(TARGET render_driver)
    add_dependencies(${target} render_driver)
    target_compile_definitions(${target} PRIVATE TINTARA_RENDER_DRIVER="$<TARGET_FILE:render_driver>")
endif()

# A render's sound clips open through the sound layer's opener, as in the main program.
list(APPEND test_libs tintara_sound)
