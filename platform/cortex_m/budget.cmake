# Prints the flash and the RAM the firmware uses, from the sizes its linker
# script records, and fails when either is over its budget. A failed build
# leaves no firmware behind, neither the ELF nor an older HEX, so an image
# over budget is never flashed.
#
# cmake -DNM=... -DFIRMWARE=....elf -DHEX=....hex -DFLASH_BUDGET=... -DRAM_BUDGET=...
#     -P budget.cmake

include(${CMAKE_CURRENT_LIST_DIR}/elf_symbols.cmake)

symbol(flash_used flash)
symbol(ram_used ram)
symbol(stack_size stack)
math(EXPR variables "${ram} - ${stack}")

get_filename_component(name ${FIRMWARE} NAME)
message("${name}: flash ${flash} of ${FLASH_BUDGET} bytes; "
    "RAM ${ram} of ${RAM_BUDGET} bytes (${variables} of variables, ${stack} of stack)")
set(over "")
if(flash GREATER FLASH_BUDGET)
    string(APPEND over " flash")
endif()
if(ram GREATER RAM_BUDGET)
    string(APPEND over " RAM")
endif()
if(over)
    file(REMOVE ${FIRMWARE} ${HEX})
    message(FATAL_ERROR "${name} is over its budget of${over}")
endif()
