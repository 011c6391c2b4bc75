# What tests/all.sh runs for this backend (see platform/posix/workflow.sh).
# The firmware is built with gcc-arm-none-eabi, against the C++ and C
# libraries' headers only (no library of either is linked), and played in
# QEMU's microbit machine by a Python script. QEMU has no machine with the
# v2's chip: its firmware is played on Unicorn's Cortex-M4 with models of the
# chip's peripherals, through Debian's python3-unicorn, which only the
# system's own /usr/bin/python3 sees.
workflows=(microbit microbit-v2)
commands=(arm-none-eabi-g++ qemu-system-arm python3)
packages=(gcc-arm-none-eabi libstdc++-arm-none-eabi-dev libnewlib-dev qemu-system-arm python3 python3-unicorn)
not_ready="no Unicorn for /usr/bin/python3 (apt-get install python3-unicorn)"
ready() { /usr/bin/python3 -c 'import unicorn' 2>/dev/null; }
