#!/usr/bin/env bash
# The main job. Until the host emulator and the option are complete it runs what exists: the
# native tests of the behaviour that is built so far.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "demo: the host emulator is not built yet; running the native behaviour tests instead."
ctest --preset native
