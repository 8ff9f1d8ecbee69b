#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config zip
  qt6-base-dev libgl-dev qt6-pdf-dev
  libsqlcipher-dev libzip-dev
  fonts-wqy-microhei
  xvfb xauth
  python3-xlrd python3-openpyxl libxlsxwriter-dev
  libqpdf-dev qpdf libssl-dev libcurl4-openssl-dev python3-aiosmtpd openssl desktop-file-utils
  xdg-utils
  cups-daemon cups-client poppler-utils mupdf-tools
  qt6-translations-l10n sqlcipher
  libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
