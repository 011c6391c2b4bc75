#!/bin/sh
# safe.exe runs on its own: it may import only DLLs every Windows has, never
# the compiler's runtime (libstdc++, libgcc, libwinpthread), which would have
# to lie beside it.
set -eu
objdump=$1
program=$2
imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$imports"
status=0
for dll in $imports; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | user32.dll | advapi32.dll) ;;
        *) echo "imports $dll, which a Windows machine does not have" >&2; status=1 ;;
    esac
done
exit $status
