# Puts the player's script into the built page, in the place its shell keeps
# for it: a script element of plain text, which the page starts as its
# worker. The HTML parser ends that element at the first "</script" and reads
# "<!--" inside it specially, so a script that holds either is refused rather
# than cut short.
set(marker "@SAFE_PLAYER_SCRIPT@")
file(READ "${PAGE}" page)
file(READ "${PLAYER}" player)
string(TOLOWER "${player}" lowered)
foreach(breaker "</script" "<!--")
    string(FIND "${lowered}" "${breaker}" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "${PLAYER} holds \"${breaker}\", which would end its place in the page")
    endif()
endforeach()
string(FIND "${page}" "${marker}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no place for the player (${marker})")
endif()
string(REPLACE "${marker}" "${player}" page "${page}")
file(WRITE "${PAGE}.part" "${page}")
file(RENAME "${PAGE}.part" "${PAGE}")
