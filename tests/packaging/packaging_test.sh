#!/usr/bin/env bash
# What a user gets, checked from outside: the files `make install` puts in
# place, the manual pages as man and two linters read them, and the Debian
# package that `make deb` builds, as lintian reads it.
#
#   packaging_test.sh CASE BUILD_DIR SOURCE_DIR VERSION PROGRAM...
#
# CASE is install, man or deb; the programs are those the build installs.
set -uo pipefail

case_name=$1 build=$2 source=$3 version=$4
shift 4
programs=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every manual page of the source tree, as file names ("horalis.1").
man_pages=()
for page in "$source"/man/*.1; do
  [[ -e "$page" ]] && man_pages+=("$(basename "$page")")
done
[[ ${#man_pages[@]} -gt 0 ]] || fail "no manual pages under $source/man"

# The programs in dir run, answer --help with status 0 and --version with
# their name and the version.
check_programs_run() {
  local dir=$1 program
  for program in "${programs[@]}"; do
    if [[ ! -x "$dir/$program" ]]; then
      fail "$dir/$program is missing or not executable"
    elif ! "$dir/$program" --help >"$work/help.txt" 2>&1 </dev/null || [[ ! -s "$work/help.txt" ]]; then
      fail "$dir/$program --help did not print its help with status 0"
    elif [[ "$("$dir/$program" --version 2>&1 </dev/null)" != "$program $version" ]]; then
      fail "$dir/$program --version did not print '$program $version'"
    fi
  done
}

# Each program has its page in man1, and man1 holds every page of man/,
# gzipped as Debian wants it (best compression, no name or time inside).
check_pages_in() {
  local man1=$1 program page
  for program in "${programs[@]}"; do
    [[ -f "$man1/$program.1.gz" ]] || fail "no manual page $man1/$program.1.gz"
  done
  for page in "${man_pages[@]}"; do
    zcat "$man1/$page.gz" 2>/dev/null | cmp -s "$source/man/$page" - ||
      fail "$man1/$page.gz is not man/$page gzipped"
    gzip -9n -c "$source/man/$page" | cmp -s - "$man1/$page.gz" ||
      fail "$man1/$page.gz is not gzip -9n of man/$page"
  done
}

# The package's documents in doc: the copyright file, the source's, and
# the changelog, a Debian changelog whose first entry is this version.
check_documents_in() {
  local doc=$1
  cmp -s "$source/packaging/copyright" "$doc/copyright" || fail "$doc/copyright is not packaging/copyright"
  grep -q '^License: GPL-3+$' "$doc/copyright" || fail "$doc/copyright names no GPL-3+"
  grep -q 'GeoNames' "$doc/copyright" && grep -q 'CC BY 4.0' "$doc/copyright" || fail "$doc/copyright gives GeoNames no attribution"
  if ! zcat "$doc/changelog.gz" >"$work/changelog" 2>/dev/null; then
    fail "no $doc/changelog.gz"
  elif [[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)" != "$version" ]]; then
    fail "the changelog's first entry is not version $version"
  fi
}

# make install, as a user runs it, for BUILD into stage; PREFIX unset when
# prefix is empty. The build directory is taken as it is: make's own
# configure step is left out, so that the test never changes its cache.
make_install() {
  local stage=$1 prefix=$2
  local arguments=(-C "$source" --no-print-directory install "BUILD=$build" "CONFIGURE=:"
                   "DESTDIR=$stage" JOBS=1)
  [[ -n "$prefix" ]] && arguments+=("PREFIX=$prefix")
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make "${arguments[@]}"
}

install_case() {
  # The default prefix, and one of a user's own.
  local prefix given stage file n=0
  for given in "" /opt/horalis; do
    prefix=${given:-/usr/local}
    stage="$work/stage$((n += 1))"
    if ! make_install "$stage" "$given" >"$work/install.log" 2>&1; then
      fail "make install PREFIX=$given failed:"
      cat "$work/install.log" >&2
      continue
    fi
    check_programs_run "$stage$prefix/bin"
    check_pages_in "$stage$prefix/share/man/man1"
    check_documents_in "$stage$prefix/share/doc/horalis"
    # Nothing lands outside the prefix's bin/, share/man/man1/ and
    # share/doc/horalis/.
    while IFS= read -r file; do
      case "$file" in
        "$stage$prefix"/bin/* | "$stage$prefix"/share/man/man1/* | "$stage$prefix"/share/doc/horalis/*) ;;
        *) fail "installed outside bin/, share/man/man1/ and share/doc/horalis/: ${file#"$stage"}" ;;
      esac
    done < <(find "$stage" -type f)
  done
}

man_case() {
  local page path program option
  for page in "${man_pages[@]}"; do
    path="$source/man/$page"
    # groff's every warning, and mandoc's lint from warnings up.
    groff -ww -man -z "$path" >"$work/groff.txt" 2>&1 || fail "groff failed on $page"
    [[ -s "$work/groff.txt" ]] && { fail "groff warns on $page:"; cat "$work/groff.txt" >&2; }
    mandoc -T lint -W warning "$path" >"$work/mandoc.txt" 2>&1 ||
      { fail "mandoc lint on $page:"; cat "$work/mandoc.txt" >&2; }
    # man itself, as a user reads the page.
    MANWIDTH=80 man --warnings -l "$path" >"$work/page.txt" 2>"$work/man.txt" ||
      fail "man -l failed on $page"
    [[ -s "$work/man.txt" ]] && { fail "man -l warns on $page:"; cat "$work/man.txt" >&2; }
    for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" "SEE ALSO"; do
      grep -qx "$section" "$work/page.txt" || fail "$page has no $section section"
    done
  done
  # Every option a program's help names is in its page.
  for program in "${programs[@]}"; do
    [[ -f "$source/man/$program.1" ]] || { fail "no man/$program.1"; continue; }
    MANWIDTH=200 man -l "$source/man/$program.1" 2>/dev/null >"$work/page.txt"
    "$build/$program" --help 2>&1 </dev/null | grep -oE -- '(^|[^a-z-])--[a-z][a-z-]*' |
      grep -oE -- '--[a-z-]+' | sort -u >"$work/options.txt"
    while IFS= read -r option; do
      grep -qF -- "$option" "$work/page.txt" || fail "man/$program.1 does not name $program's $option"
    done <"$work/options.txt"
  done
}

# Whether the installed package name satisfies a dependency "name (op version)".
dependency_met() {
  local name=$1 op=${2:-} wanted=${3:-} installed
  installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null) || return 1
  [[ "$installed" == "install ok installed "* ]] || return 1
  [[ -z "$op" ]] && return 0
  dpkg --compare-versions "${installed##* }" "$op" "$wanted"
}

deb_case() {
  if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    fail "cpack failed:"
    cat "$work/cpack.log" >&2
    return
  fi
  local deb
  deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n 1)
  [[ -n "$deb" ]] || { fail "cpack made no .deb"; return; }

  local program page
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
  for program in "${programs[@]}"; do
    grep -qx "./usr/bin/$program" "$work/contents.txt" || fail "the package lacks usr/bin/$program"
  done
  for page in "${man_pages[@]}"; do
    grep -qx "./usr/share/man/man1/$page.gz" "$work/contents.txt" ||
      fail "the package lacks usr/share/man/man1/$page.gz"
  done
  for file in copyright changelog.gz; do
    grep -qx "./usr/share/doc/horalis/$file" "$work/contents.txt" ||
      fail "the package lacks usr/share/doc/horalis/$file"
  done

  local field expected
  for expected in "Package:horalis" "Version:$version" "Architecture:$(dpkg --print-architecture)"; do
    field=$(dpkg-deb -f "$deb" "${expected%%:*}")
    [[ "$field" == "${expected#*:}" ]] || fail "${expected%%:*} is '$field', not '${expected#*:}'"
  done
  # A maintainer "Name <address>", never the placeholder of old.
  local maintainer
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [[ "$maintainer" =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] ||
    fail "the maintainer '$maintainer' is not 'Name <address>'"
  [[ "$maintainer" != *example.org* ]] || fail "the maintainer is a placeholder: $maintainer"

  # Debian's checker finds no error and no warning (its notes may stay).
  if ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
    fail "lintian:"
    grep -v 'running with root privileges' "$work/lintian.txt" >&2
  fi

  # The run-time dependencies: the terminal library, cctz, the zone
  # database, libgeonames (the cities) and ICU (transliteration), each one
  # met on this machine, where the programs run.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for expected in 'libncursesw6|libtinfo6' 'libcctz' 'tzdata' 'libgeonames' 'libicu'; do
    grep -qE "(^|, )($expected)" <<<"$depends" || fail "Depends lacks $expected: $depends"
  done
  local dependency name op wanted
  local form='^([^ ]+)( \(([<>=]+) ([^)]+)\))?$'  # "name" or "name (>= version)"
  while IFS= read -r dependency; do
    [[ "$dependency" =~ $form ]] || { fail "cannot read '$dependency'"; continue; }
    name=${BASH_REMATCH[1]} op=${BASH_REMATCH[3]} wanted=${BASH_REMATCH[4]}
    dependency_met "$name" "$op" "$wanted" || fail "dependency not met here: $dependency"
  done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ *$//')

  # Installed into a throwaway root of its own (never this machine's): dpkg
  # unpacks and configures it, and the programs it put there run.
  local root="$work/root" admin="$work/root/var/lib/dpkg"
  mkdir -p "$admin/info" "$admin/updates" "$root/usr/bin"
  : >"$admin/status"
  : >"$admin/available"
  if ! dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" \
      >"$work/dpkg.log" 2>&1; then
    fail "dpkg -i into a throwaway root failed:"
    cat "$work/dpkg.log" >&2
  fi
  [[ "$(dpkg --root="$root" -s horalis 2>/dev/null | sed -n 's/^Status: //p')" == "install ok installed" ]] ||
    fail "the package is not installed in the throwaway root"
  check_programs_run "$root/usr/bin"
  check_pages_in "$root/usr/share/man/man1"
  check_documents_in "$root/usr/share/doc/horalis"
  maintainer_case
}

# The maintainer as `make deb` hands it to the build (MAINTAINER=), and
# where there is none, from Debian's DEBFULLNAME and DEBEMAIL: into the
# package's control and its changelog's trailer. Configured apart, so
# that the build under test keeps its own settings.
maintainer_case() {
  local given expected config
  for given in "MAINTAINER=Ada Lovelace <ada@example.net>" "DEBEMAIL=grace@example.net"; do
    config="$work/config-${given%%=*}"
    expected=${given#*=}
    local arguments=(-S "$source" -B "$config" -G Ninja)
    if [[ $given == MAINTAINER=* ]]; then
      arguments+=("-DHORALIS_MAINTAINER=$expected")
      env -u DEBEMAIL -u DEBFULLNAME cmake "${arguments[@]}" >"$work/config.log" 2>&1
    else
      expected="Grace Hopper <grace@example.net>"
      DEBFULLNAME="Grace Hopper" DEBEMAIL=grace@example.net cmake "${arguments[@]}" >"$work/config.log" 2>&1
    fi || { fail "cmake could not configure with $given:"; cat "$work/config.log" >&2; continue; }
    grep -qF "set(CPACK_PACKAGE_CONTACT \"$expected\")" "$config/CPackConfig.cmake" ||
      fail "with $given the package's maintainer is not $expected"
    grep -qF " -- $expected  " "$config/packaging/changelog" ||
      fail "with $given the changelog is not signed by $expected"
  done
}

case "$case_name" in
  install) install_case ;;
  man) man_case ;;
  deb) deb_case ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "packaging $case_name: ok"
