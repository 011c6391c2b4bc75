# Cross-builds for a bare-metal ARM Cortex-M with Debian's gcc-arm-none-eabi.
# The C++ library's headers come from libstdc++-arm-none-eabi-dev and the C
# library's from libnewlib-dev; no library of either is linked. The processor
# and the board are chosen by the preset (SAFE_BOARD).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)

# Nothing can link without the board's start-up code and linker script, so
# the compiler checks build a library rather than a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
