# The POSIX backend uses two calls beyond POSIX where the C library has them:
# ppoll (else pselect, which waits the same way) and Linux's timer slack (else
# the default slack). Each is found by trying it, not by the system's name, so
# that a system gains them when it gains the call. SAFE_POSIX_ONLY leaves both
# out, so that this machine runs the suite as a system without them would.
option(SAFE_POSIX_ONLY "Use POSIX calls only: pselect, not ppoll; no timer slack" OFF)

include(CheckCXXSymbolExists)
if(SAFE_POSIX_ONLY)
    unset(SAFE_HAVE_PPOLL CACHE)
    unset(SAFE_HAVE_TIMER_SLACK CACHE)
else()
    check_cxx_symbol_exists(ppoll poll.h SAFE_HAVE_PPOLL)
    check_cxx_symbol_exists(PR_SET_TIMERSLACK sys/prctl.h SAFE_HAVE_TIMER_SLACK)
endif()

foreach(call SAFE_HAVE_PPOLL SAFE_HAVE_TIMER_SLACK)
    if(${call})
        target_compile_definitions(safe_platform PRIVATE ${call})
    endif()
endforeach()
