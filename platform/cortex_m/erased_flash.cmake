# Adds to a firmware's Intel HEX the flash it keeps its state in
# (kept_pages to kept_pages_end in its ELF), erased: all ones, as an erased
# flash reads, so that a board flashed with the HEX keeps nothing from before.
# The ELF leaves it out, for loaders that write their image again at every
# reset would wipe what the board kept.
#
# cmake -DNM=... -DFIRMWARE=....elf -DHEX=....hex -P erased_flash.cmake

include(${CMAKE_CURRENT_LIST_DIR}/elf_symbols.cmake)

symbol(kept_pages first)
symbol(kept_pages_end end)

# Two hexadecimal digits a byte, upper case, as objcopy writes them.
function(hex_digits value digits out)
    math(EXPR text "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${text}" 2 -1 text)
    string(TOUPPER "${text}" text)
    string(LENGTH "${text}" length)
    while(length LESS digits)
        string(PREPEND text "0")
        math(EXPR length "${length} + 1")
    endwhile()
    set(${out} ${text} PARENT_SCOPE)
endfunction()

# A record: its bytes' count, address, type and data; its checksum makes the
# sum of all its bytes 0.
function(record address type data_hex out)
    string(LENGTH "${data_hex}" length)
    math(EXPR count "${length} / 2")
    math(EXPR sum "${count} + (${address} >> 8) + (${address} & 0xFF) + ${type}")
    foreach(i RANGE 0 ${length} 2)
        if(i LESS length)
            string(SUBSTRING "${data_hex}" ${i} 2 byte)
            math(EXPR sum "${sum} + 0x${byte}")
        endif()
    endforeach()
    math(EXPR checksum "(0x100 - (${sum} & 0xFF)) & 0xFF")
    hex_digits(${count} 2 count_hex)
    hex_digits(${address} 4 address_hex)
    hex_digits(${type} 2 type_hex)
    hex_digits(${checksum} 2 checksum_hex)
    set(${out} ":${count_hex}${address_hex}${type_hex}${data_hex}${checksum_hex}" PARENT_SCOPE)
endfunction()

set(row_bytes 32)
string(REPEAT "FF" ${row_bytes} row)
set(records "")
set(upper -1)
set(address ${first})
while(address LESS end)
    math(EXPR address_upper "${address} >> 16")
    if(NOT address_upper EQUAL upper)
        set(upper ${address_upper})
        hex_digits(${upper} 4 upper_hex)
        record(0 4 "${upper_hex}" line)
        string(APPEND records "${line}\n")
    endif()
    math(EXPR low "${address} & 0xFFFF")
    record(${low} 0 "${row}" line)
    string(APPEND records "${line}\n")
    math(EXPR address "${address} + ${row_bytes}")
endwhile()

# Before the end-of-file record, the last.
file(READ ${HEX} image)
string(FIND "${image}" ":00000001FF" at REVERSE)
if(at LESS 0)
    message(FATAL_ERROR "${HEX} has no end-of-file record")
endif()
string(SUBSTRING "${image}" 0 ${at} before)
string(SUBSTRING "${image}" ${at} -1 after)
file(WRITE ${HEX} "${before}${records}${after}")
