# Prints the built page's size against its goal: a page small enough to load
# at once on a slow connection.
set(goal_bytes 307200)
file(SIZE "${PAGE}" bytes)
math(EXPR kib "(${bytes} + 1023) / 1024")
if(bytes GREATER goal_bytes)
    message(WARNING "${PAGE}: ${bytes} bytes (${kib} KiB), over the goal of 300 KiB")
else()
    message(STATUS "${PAGE}: ${bytes} bytes (${kib} KiB; goal: at most 300 KiB)")
endif()
