# What every object of a Cortex-M firmware is compiled with, included by the
# board's options.cmake once it has chosen its processor (cortex_m_cpu): the
# processor, and C++ without an operating system, a heap, exceptions or
# run-time type information.
#
# -fno-tree-loop-distribute-patterns: a copy loop stays a loop, rather than
# becoming a call to the memcpy it may be part of.
add_compile_options(${cortex_m_cpu} -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-use-cxa-atexit -ffunction-sections -fdata-sections
    -fno-tree-loop-distribute-patterns)
add_link_options(${cortex_m_cpu} -nostdlib -nostartfiles -Wl,--gc-sections)
