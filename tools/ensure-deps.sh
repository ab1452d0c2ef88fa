#!/bin/sh
# Installs the Debian packages the build and the tests need, when some are missing.
# As root it uses apt-get directly, otherwise sudo when that works without a password
# prompt failing; without either it names the packages to install and stops.
# python3 reads the exported CSV and JSON Lines back in the end-to-end tests;
# groff-base checks the manual page. libutf8proc-dev gives the case folding of
# every script, libpcre2-dev the regular expressions. libsqlite3-dev writes the
# SQLite export, and sqlite3 loads the SQL export in the tests; dpkg-dev builds
# the Debian package.
packages="build-essential cmake ninja-build pkg-config libncurses-dev libutf8proc-dev libpcre2-dev libgtest-dev libbenchmark-dev tmux python3 groff-base libsqlite3-dev sqlite3 dpkg-dev"
# The fuzz targets need clang and its fuzzer runtime, the SQL export's test a PostgreSQL
# server. Without them `make test` skips what needs them and says so, so they are
# installed where they can be and a failure to get them never stops the set-up.
optional="clang libclang-rt-dev postgresql"

missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$p"
  done
}
missing=$(missing_of $packages)
extra=$(missing_of $optional)
[ -z "$missing$extra" ] && exit 0

echo "Installing missing packages:$missing$extra"
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  echo "Please install these Debian packages first:$missing$extra" >&2
  echo "  sudo apt-get install$missing$extra" >&2
  [ -z "$missing" ] && exit 0
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! $as_root apt-get update -q; then
  [ -z "$missing" ] && exit 0
  exit 1
fi
# shellcheck disable=SC2086
[ -z "$missing" ] || $as_root apt-get install -y -q --no-install-recommends $missing || exit 1
# shellcheck disable=SC2086
[ -z "$extra" ] || $as_root apt-get install -y -q --no-install-recommends $extra ||
  echo "Could not install$extra: the tests that need them will say so and skip"
exit 0
