# What every object of a micro:bit build is compiled with, included before
# any target is made: the board's processor, and C++ without an operating
# system, a heap, exceptions or run-time type information.
#
# SAFE_BOARD: microbit (v1, nRF51822, Cortex-M0) or microbit-v2 (nRF52833,
# Cortex-M4F).
if(SAFE_BOARD STREQUAL "microbit")
    set(board_cpu -mcpu=cortex-m0 -mthumb)
elseif(SAFE_BOARD STREQUAL "microbit-v2")
    set(board_cpu -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16)
    add_compile_definitions(SAFE_MICROBIT_V2)
else()
    message(FATAL_ERROR "SAFE_BOARD is microbit or microbit-v2, not '${SAFE_BOARD}'")
endif()

# -fno-tree-loop-distribute-patterns: a copy loop stays a loop, rather than
# becoming a call to the memcpy it may be part of.
add_compile_options(${board_cpu} -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-use-cxa-atexit -ffunction-sections -fdata-sections
    -fno-tree-loop-distribute-patterns)
add_link_options(${board_cpu} -nostdlib -nostartfiles -Wl,--gc-sections)
