#!/usr/bin/env bash
# Installs the Debian packages Velmora builds, runs and tests with, when any is missing.
set -eu
packages=(build-essential cmake pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libvorbis-dev libsndfile1-dev libfftw3-dev duktape-dev node-typescript
          lib3ds-dev libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
          libimgui-dev libgtest-dev libbenchmark-dev xvfb xauth xdotool sox libsox-fmt-all imagemagick ffmpeg dpkg-dev)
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
