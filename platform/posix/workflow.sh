# What tests/all.sh runs for this backend, what it needs to, and where .ci/run
# finds those needs in Debian (a "package:command" entry is installed only
# where the command is missing). Sourced, never run.
# The program and all its tests, then the same built with POSIX calls only, as
# on a system without ppoll, and at -O3 (Release). The manual page is checked with groff; the Debian
# package is built with dpkg-shlibdeps (dpkg-dev), which CPack finds binaries
# for with file; lintian checks the package, and bash-completion's loader finds
# the completion. xterm runs the safe on Xvfb, xdotool types its keys and
# xset (x11-xserver-utils) sets the keyboard's repeat.
workflows=(default posix)
commands=(cmake g++)
packages=(cmake g++ libgtest-dev groff-base dpkg-dev file lintian bash-completion xterm xvfb xdotool
    x11-xserver-utils)
