#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the viewer.
# Skips what is already installed; runs apt-get update only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev wx-common wx3.2-i18n
  libgl-dev libegl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0
  libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev librsvg2-common libfontconfig-dev
  libhpdf-dev libtinyxml2-dev libarchive-dev zlib1g-dev libcurl4-openssl-dev libglib2.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox poppler-utils p7zip-full unzip locales xdg-utils
  ghostscript libxml2-utils librsvg2-bin assimp-utils
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
