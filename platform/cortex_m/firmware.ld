/* A Cortex-M firmware's memory. The chip's flash and RAM come from the
 * memory.ld of the board's folder, which the build puts on the linker's
 * search path.
 *
 * RAM from its start: a word a debugger writes, the stack, then .data, then
 * .bss. The stack grows down towards the start of RAM, so that one that
 * outgrows its room runs off the bottom of RAM and faults, rather than
 * overwriting the safe's variables. */

INCLUDE memory.ld

/* The compiler's call graph (-fcallgraph-info=su, the seam's table followed
 * by hand) puts the deepest path the board can take at 316 bytes, from reset
 * through start-up's text widths, plus 84 in the tick interrupt with the
 * button and the 32 the processor stacks on interrupt (no code uses the
 * FPU, so the M4F stacks no more): 432, and 480 leaves room for libgcc's
 * division, which the graph cannot see. The buffer of code page 932 (160
 * more) is on no path the board takes: its console is UTF-8 alone. QEMU
 * measures 300 over every scenario of tests/scenarios and doc/ (the stack's
 * paint). */
stack_size = DEFINED(stack_size) ? stack_size : 480;

SECTIONS
{
    .text :
    {
        KEEP(*(.vectors))
        KEEP(*(.vectors.chip))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
        first_instructions_start = .;
        KEEP(*(.first_instructions))
        first_instructions_end = .;
        init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        init_array_end = .;
        . = ALIGN(4);
    } > flash

    /* Unwinding tables: none are needed (no exceptions), but the compiler
     * may still emit entries that say so. */
    .ARM.exidx :
    {
        *(.ARM.exidx .ARM.exidx.* .gnu.linkonce.armexidx.*)
    } > flash

    /* What a debugger writes and the firmware only reads: loaded with the
     * ELF at its own address, untouched by reset, and not in the HEX. */
    .debugger : AT(ADDR(.debugger))
    {
        KEEP(*(.debugger))
        . = ALIGN(8);
    } > ram

    .stack (NOLOAD) :
    {
        stack_bottom = .;
        . += stack_size;
        . = ALIGN(8);
        stack_top = .;
    } > ram

    .data : ALIGN(4)
    {
        data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        data_end = .;
    } > ram AT > flash
    data_load = LOADADDR(.data);

    /* Its load address is its own: loaders that write every section (QEMU's
     * among them) would otherwise write its zeros over the flash after
     * .data. */
    .bss (NOLOAD) : AT(ADDR(.bss)) ALIGN(4)
    {
        bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        bss_end = .;
    } > ram

    /* The flash the board keeps its state in: no section of the ELF, whose
     * loaders (QEMU's among them) would write it again at every reset, but
     * erased (all ones) in the HEX (erased_flash.cmake), so that a board
     * flashed with it starts fresh. */
    kept_pages = ORIGIN(kept);
    kept_pages_end = ORIGIN(kept) + LENGTH(kept);

    flash_used = LOADADDR(.data) + SIZEOF(.data);
    ram_used = bss_end - ORIGIN(ram);
}
