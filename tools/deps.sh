#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

# clang and its sanitizer runtime build the fuzzers, which tools/test.sh runs;
# groff-base and man-db show the manual pages, dpkg-dev finds the Debian
# package's dependencies and lintian checks the package (the tests run both);
# libsodium-dev wipes secrets and seals the vault.
packages=(cmake ninja-build g++ libncurses-dev libsodium-dev libgtest-dev zlib1g-dev
          python3 python3-pytest python3-pytest-timeout python3-pexpect python3-pyte python3-dbfread
          clang libclang-rt-14-dev groff-base man-db dpkg-dev lintian)
[ "${1:-}" = "--bench" ] && packages+=(libsqlite3-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
