# What every object of a micro:bit build is compiled with, included before
# any target is made: the board's processor, and what any Cortex-M firmware
# is compiled with.
#
# SAFE_BOARD: microbit (v1, nRF51822, Cortex-M0) or microbit-v2 (nRF52833,
# Cortex-M4F).
set(SAFE_BOARD "microbit" CACHE STRING "The micro:bit to build the firmware for: microbit or microbit-v2")
if(SAFE_BOARD STREQUAL "microbit")
    set(cortex_m_cpu -mcpu=cortex-m0 -mthumb)
elseif(SAFE_BOARD STREQUAL "microbit-v2")
    set(cortex_m_cpu -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16)
    # Its flash's erase stalls the processor for 85 ms: the log spares it.
    add_compile_definitions(SAFE_MICROBIT_V2 SAFE_FLASH_LOG_SPARES_ERASES)
else()
    message(FATAL_ERROR "SAFE_BOARD is microbit or microbit-v2, not '${SAFE_BOARD}'")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../cortex_m/options.cmake)
# The button's contacts give presses and releases, never a terminal's bytes.
add_compile_definitions(SAFE_KEYS_EXACT_ONLY)

# The board shows one language, the safe's own Japanese unless built for
# another (-DSAFE_LANGUAGES=en): every language kept would cost its flash.
set(SAFE_LANGUAGES "ja" CACHE STRING "The language the board shows, as translations/ names it")
