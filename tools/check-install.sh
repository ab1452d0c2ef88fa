#!/bin/sh
# Checks `make install` and `make uninstall` with PREFIX and DESTDIR into a
# temporary directory (make test runs it after the build).
set -e
root=$(mktemp -d "${TMPDIR:-/tmp}/virelo-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
make -s install DESTDIR="$root" PREFIX=/opt/v >/dev/null
test -x "$root/opt/v/bin/virelo"
test -f "$root/opt/v/share/man/man1/virelo.1"
"$root/opt/v/bin/virelo" --version >/dev/null
make -s uninstall DESTDIR="$root" PREFIX=/opt/v >/dev/null
test ! -e "$root/opt/v/bin/virelo"
test ! -e "$root/opt/v/share/man/man1/virelo.1"
