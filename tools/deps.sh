#!/usr/bin/env bash
# Installs the Debian 12 packages the runner builds and tests with (only the missing ones).
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri zlib1g-dev libpng-dev libjpeg-dev libgif-dev libfreetype-dev
  libopenal-dev libalut-dev libvorbisidec-dev libogg-dev libmpg123-dev libzip-dev libjson-c-dev libbox2d-dev
  libcurl4-openssl-dev libffi-dev openssl curl iproute2
  xvfb xauth xdotool xclip locales pngcheck python3 python3-pil python3-numpy python3-shapely sox libsox-fmt-mp3 vorbis-tools lame fonts-dejavu-core
  glslang-tools lua5.4 pulseaudio
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
