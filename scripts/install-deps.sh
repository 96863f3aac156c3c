#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
set -euo pipefail
need=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev
      libcli11-dev libtomlplusplus-dev g++-powerpc-linux-gnu qemu-user)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
