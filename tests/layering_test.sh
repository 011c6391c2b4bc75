#!/usr/bin/env bash
# The tree's layers, checked from its includes: the program uses the device,
# the seam, the platforms and the waveform; the device sees only the seam,
# and the pure code of the texts' encodings, which it converts its texts with;
# nothing under platform/ reaches up into device/ or program/; the waveform
# knows nothing of terminals or consoles; no includes run in a circle, and the
# shared backend code calls nothing a backend answers. device/, program/ and
# the board's firmware include no OS header, nothing under platform/ ends the
# process outside its signal and console handlers, every backend table is
# filled by name, and a firmware's registers are reached from one file of
# each of its folders.
set -u
cd "${1:?usage: layering_test.sh SOURCE_DIR}"
failures=0
fail() {
    echo "layering: $*" >&2
    failures=$((failures + 1))
}

# Project includes of the files in a folder, as "file: included/path".
includes_of() {
    grep -rHo --include='*.cpp' --include='*.h' '^#include "[^"]*"' "$1" |
        sed 's/:#include "/: /; s/"$//'
}

# Folder: the include prefixes it may reach.
declare -A allowed=(
    [device]='device/ platform/platform.h platform/kept.h platform/report.h platform/text/text_encoding.h'
    [program]='program/ device/ platform/platform.h platform/kept.h platform/backend.h platform/report.h platform/virtual/ waveform/'
    [waveform]='waveform/'
    [platform]='platform/ waveform/'
    # The rules' model stands apart, so that it and the device can disagree.
    [model]='model/'
    # The simulator plays the device and the model side by side.
    [explore]='explore/ model/ device/control.h platform/virtual/'
)
for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        target=${line#*: }
        ok=0
        for prefix in ${allowed[$folder]}; do
            case "$target" in "$prefix"*) ok=1 ;; esac
        done
        [ "$ok" = 1 ] || fail "$line: $folder/ may not include it"
    done < <(includes_of "$folder")
done

# The backends, found from their folders: a folder of platform/ that fills a
# platform_backend table. The other folders of platform/ are code they share
# (the VT protocol, the button's state, the texts, any Cortex-M chip's).
backends=$(grep -rl --include='*.cpp' 'constexpr platform_backend' platform | cut -d/ -f2 | sort -u)
shared=$(find platform -mindepth 1 -maxdepth 1 -type d | sort | while read -r dir; do
    grep -qxF "${dir#platform/}" <<<"$backends" || echo "$dir"; done)
[ -n "$backends" ] || fail "no backend found under platform/"

# The shared code below the backends stays below them: it includes no
# backend's folder.
backend_prefixes=$(sed 's#^#platform/#; s#$#/#' <<<"$backends" | paste -sd'|')
for folder in $shared; do
    upward=$(includes_of "$folder" | grep -E ": ($backend_prefixes)")
    [ -z "$upward" ] || fail "shared platform code includes a backend:"$'\n'"$upward"
done

# No circle of includes, however long, between files or inside one folder. A
# file stands for its module (x.h and x.cpp are one), so that a .cpp including
# another's header whose .cpp includes the first's header is a circle too.
edges=$(grep -rHo --include='*.cpp' --include='*.h' '^#include "[^"]*"' device program platform waveform |
    sed 's/:#include "/ /; s/"$//; s/\.\(cpp\|h\) / /; s/\.h$//' | awk '$1 != $2')
loop=$(tsort <<<"$edges" 2>&1 >/dev/null | sed -n 's/^tsort: \([a-z].*\/.*\)$/\1/p')
[ -z "$loop" ] || fail "a circle of includes:"$'\n'"$loop"

# Shared code calls nothing a backend answers: no seam function (the backends
# answer those through their tables), and nothing its own headers declare that
# only a backend defines. The conversion to code page 932 is the exception:
# it needs the system's own tables, and the build links one file of it.
seam_calls=$(grep -oE '^[a-z].* (platform_[a-z_]+)\(' platform/platform.h | grep -oE 'platform_[a-z_]+' |
    while read -r name; do grep -rHn --include='*.cpp' --include='*.h' -E "^[^/]*\b$name\(" $shared; done)
[ -z "$seam_calls" ] || fail "shared platform code calls the seam:"$'\n'"$seam_calls"
for name in $(grep -hoE '^[a-z][a-z0-9_:<>]*[ *&]+[a-z_][a-z0-9_]*\(' $(find $shared -name '*.h' ! -name text_conversion.h) |
    grep -oE '[a-z_][a-z0-9_]*\($' | tr -d '(' | sort -u); do
    grep -rqE --include='*.cpp' --include='*.h' "^[^ #/].*\b$name\((.*\{|[^;]*$)" $shared ||
        fail "$name is declared in shared platform code but defined only by a backend"
done

# A firmware's folders: the Cortex-M chips' shared code, and each backend
# that builds on it.
firmware="platform/cortex_m $(grep -l 'cortex_m_firmware(' platform/*/CMakeLists.txt | xargs -r dirname)"

# Any <name.h> is a C or operating-system header: the C++ library's own have
# no ending, and its C headers are spelt <cstdio>.
os_headers=$(grep -rHn --include='*.cpp' --include='*.h' -E '^#include <[^>]+\.h>' device program \
    $firmware)
[ -z "$os_headers" ] || fail "OS headers in device/, program/ or a firmware:"$'\n'"$os_headers"

# A chip's peripherals and the core's registers (0x40000000 up) are named in
# one file of each firmware folder, its hardware.cpp; all else there is plain
# code.
for folder in $firmware; do
    registers=$(grep -rHn --include='*.cpp' --include='*.h' -iE '0x[45e]0{3}|volatile std::uint32_t&' \
        "$folder" | grep -v "^$folder/hardware.cpp:")
    [ -z "$registers" ] || fail "registers named outside $folder/hardware.cpp:"$'\n'"$registers"
done

# Backends report; only the handlers that stand in for a signal's default
# action end the process from below the seam.
exits=$(grep -rHn --include='*.cpp' --include='*.h' -E '\bstd::exit\b|[^_:a-zA-Z]exit\(' platform)
[ -z "$exits" ] || fail "std::exit under platform/:"$'\n'"$exits"

# Every backend table names each entry it fills.
while IFS= read -r file; do
    positional=$(awk '/constexpr platform_backend [a-z_]+ = \{/ {inside = 1; next}
                      inside && /^\};/ {inside = 0}
                      inside && !/^ *\.[a-z_]+ = [a-z_]+,$/ {print FILENAME ": " $0}' "$file")
    [ -z "$positional" ] || fail "a backend table filled by position:"$'\n'"$positional"
done < <(grep -rl --include='*.cpp' 'constexpr platform_backend' platform)

# Where things live.
for file in program/main.cpp program/command_line.cpp program/scenario_script.cpp waveform/vcd.cpp \
    device/control.cpp; do
    [ -f "$file" ] || fail "$file is missing"
done

if [ "$failures" -gt 0 ]; then
    echo "layering: $failures problems" >&2
    exit 1
fi
echo "layering: the includes run one way"
