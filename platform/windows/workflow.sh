# What tests/all.sh runs for this backend (see platform/posix/workflow.sh).
# The console program is cross-built with MinGW-w64 and tested under Wine.
workflows=(windows)
commands=(x86_64-w64-mingw32-g++-posix wine)
packages=(mingw-w64 wine)
