#!/bin/sh
# Builds tools/make_model.cpp against lib3ds and writes the bundled demo's model,
# data/models/sculpture.3ds (a textured torus knot on a pedestal, with a camera and two lights).
# Usage: tools/make_model.sh [output.3ds]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
output=${1:-"$here/../data/models/sculpture.3ds"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

c++ -std=c++17 -O2 -Wall -Wextra -o "$work/make_model" "$here/make_model.cpp" -l3ds -lm
mkdir -p "$(dirname "$output")"
"$work/make_model" "$output"
