# The addresses firmware.ld records in a firmware's ELF, for the scripts that
# check or finish the firmware after the link: symbol(NAME VARIABLE) sets
# VARIABLE to NAME's address. Reads NM and FIRMWARE.

execute_process(COMMAND ${NM} ${FIRMWARE} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the symbols of ${FIRMWARE}")
endif()

function(symbol name out)
    if(NOT symbols MATCHES "([0-9a-fA-F]+) [A-Za-z] ${name}\n")
        message(FATAL_ERROR "${FIRMWARE} has no ${name}: is it linked with firmware.ld?")
    endif()
    math(EXPR value "0x${CMAKE_MATCH_1}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()
