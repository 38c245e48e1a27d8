#!/usr/bin/env bash
# Makes sure the Debian packages that Horalis needs are installed, by set:
#   run   building and running the programs (make run, make install)
#   deb   that, and building the Debian package (make deb)
#   test  all of the above, and building and running the tests and
#         benchmarks (make test, make bench); the default
# As root it installs what is missing; otherwise it prints the one apt-get
# line that is needed and fails.
set -euo pipefail

run_packages=(g++ cmake ninja-build pkg-config make libncurses-dev tzdata libcctz-dev libcsv-dev
              libicu-dev libgeonames-dev)
# dpkg-shlibdeps (dpkg-dev) and file find the package's run-time libraries.
deb_packages=(dpkg-dev file)
# groff-base, man-db and mandoc check that the manual pages render and
# lint without a warning, lintian the Debian package; ncurses-base holds
# the terminal types without colours that the screens are tried on (vt100,
# xterm-mono).
test_packages=(libgtest-dev libgmock-dev libvterm-dev faketime libsqlite3-dev
               groff-base man-db mandoc lintian ncurses-base)

case "${1:-test}" in
  run)  packages=("${run_packages[@]}") ;;
  deb)  packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${deb_packages[@]}" "${test_packages[@]}") ;;
  *)    echo "usage: $0 [run|deb|test]" >&2; exit 2 ;;
esac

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
