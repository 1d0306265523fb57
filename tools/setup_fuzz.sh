#!/usr/bin/env bash
# Installs what the fuzz targets build with (clang 14 and its sanitizer and libFuzzer runtimes),
# when missing. Not part of tools/setup.sh: CI does not run the fuzzers; the test suite replays
# their corpora with the normal compiler.
set -eu
packages=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
