# What tests/all.sh runs for this backend (see platform/posix/workflow.sh).
# The page is built with Emscripten and tested in Debian's chromium, driven
# from node by the playwright-core that npm ci installs. Debian's own node (18
# in Debian 12) is enough; one installed otherwise, as a newer release, is
# kept and not replaced by Debian's.
workflows=(web)
commands=(emcc chromium node)
packages=(emscripten chromium nodejs:node npm:npm)
# What else must be at hand, and how to get it.
ready() { [ -d node_modules/playwright-core ]; }
not_ready="no playwright-core to drive chromium (npm ci)"
