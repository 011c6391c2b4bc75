# cortex_m_firmware(NAME ENTRY_POINT SOURCES...): the firmware NAME.elf, with
# its symbols (a debugger stops it by name), and NAME.hex, the Intel HEX a
# board takes, which also erases the flash the board keeps its state in, from
# the board's entry point and sources, this folder's start-up, C library
# functions and core registers, and the memory.ld of the board's folder. The build prints what it uses of the budget
# (SAFE_FLASH_BUDGET, SAFE_RAM_BUDGET, which the board sets) and fails when it
# is over.

set(cortex_m_dir ${CMAKE_CURRENT_LIST_DIR})

function(cortex_m_firmware firmware entry_point)
    add_executable(${firmware} ${entry_point} ${cortex_m_dir}/startup.cpp
        ${cortex_m_dir}/runtime.cpp ${cortex_m_dir}/hardware.cpp ${ARGN})
    set(script ${cortex_m_dir}/firmware.ld)
    set_target_properties(${firmware} PROPERTIES
        SUFFIX .elf LINK_DEPENDS "${script};${CMAKE_CURRENT_SOURCE_DIR}/memory.ld")
    target_link_options(${firmware} PRIVATE -T${script} -L${CMAKE_CURRENT_SOURCE_DIR}
        -Wl,-Map=${CMAKE_BINARY_DIR}/${firmware}.map)

    # The budget first: an image over it leaves neither file behind.
    set(hex ${CMAKE_BINARY_DIR}/${firmware}.hex)
    add_custom_command(TARGET ${firmware} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DFIRMWARE=$<TARGET_FILE:${firmware}>
            -DHEX=${hex} -DFLASH_BUDGET=${SAFE_FLASH_BUDGET} -DRAM_BUDGET=${SAFE_RAM_BUDGET}
            -P ${cortex_m_dir}/budget.cmake
        COMMAND ${CMAKE_OBJCOPY} -O ihex --remove-section=.debugger $<TARGET_FILE:${firmware}> ${hex}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DFIRMWARE=$<TARGET_FILE:${firmware}> -DHEX=${hex}
            -P ${cortex_m_dir}/erased_flash.cmake
        BYPRODUCTS ${hex}
        VERBATIM)
endfunction()
