#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing Horalis need are
# installed. As root it installs what is missing; otherwise it prints the one
# apt-get line that is needed and fails.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config make libncurses-dev libgtest-dev
          libgmock-dev libvterm-dev faketime libsqlite3-dev tzdata libcctz-dev)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
