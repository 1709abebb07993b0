#!/usr/bin/env bash
# Installs what is missing, builds the test tree with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Debug -DZORVO_SANITIZE=ON -DZORVO_BENCH=OFF
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
