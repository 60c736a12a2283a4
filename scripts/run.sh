#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs the app. Arguments go to corvel, e.g.
#   scripts/run.sh --api-base-url https://corvel.example
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/bin/corvel "$@"
