#!/usr/bin/env bash
# Installs what is missing, builds Velkarn and starts it. Only the program
# and what it runs with are built; ./test.sh builds the tests and benchmarks
# in the same tree (configured alike, so nothing built here is built again).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARN_WARNINGS_AS_ERRORS=ON
cmake --build build --target velkarn
exec build/app/velkarn "$@"
