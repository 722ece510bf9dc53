#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake pkg-config git clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev
  libcpp-httplib-dev nlohmann-json3-dev libspdlog-dev libsodium-dev
  libfontconfig-dev libfreetype-dev libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 at-spi2-core gnome-keyring libsecret-tools python3-gi gir1.2-atspi-2.0
  chromium poppler-utils qpdf epubcheck unzip fonts-dejavu-core
  fonts-liberation2 fonts-inter-variable fonts-wqy-microhei fonts-noto-core
  hunspell-en-us hunspell-it hunspell-es hunspell-fr hunspell-de-de hunspell-pt-pt xdotool xclip
)

missing=()
# npm only bootstraps the project's own Node 22; any installed npm will do.
command -v npm >/dev/null || missing+=(nodejs npm)
for package in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "setup: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The lock file pins every npm package, Node 22 itself included (node_modules/.bin/node).
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: installing npm packages"
  npm ci --no-audit --no-fund
fi

# The linter has packages of its own: its TypeScript parser needs a TypeScript with a
# JavaScript interface, which the project's native compiler has not.
if [ ! -f tools/lint/node_modules/.package-lock.json ] || [ tools/lint/package-lock.json -nt tools/lint/node_modules/.package-lock.json ]; then
  echo "setup: installing the linter's npm packages"
  npm ci --prefix tools/lint --no-audit --no-fund
fi
