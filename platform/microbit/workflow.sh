# What tests/all.sh runs for this backend (see platform/posix/workflow.sh).
# The firmware is built with gcc-arm-none-eabi, against the C++ and C
# libraries' headers only (no library of either is linked), and played in
# QEMU's microbit machine by a Python script. The v2's is built, never run:
# QEMU has no machine with its chip.
workflows=(microbit microbit-v2)
commands=(arm-none-eabi-g++ qemu-system-arm python3)
packages=(gcc-arm-none-eabi libstdc++-arm-none-eabi-dev libnewlib-dev qemu-system-arm python3)
