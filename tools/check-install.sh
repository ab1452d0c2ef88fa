#!/bin/sh
# Checks `make install` and `make uninstall` with PREFIX and DESTDIR into a
# temporary directory (make test runs it after the build).
set -e
root=$(mktemp -d "${TMPDIR:-/tmp}/virelo-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
make -s install DESTDIR="$root" PREFIX=/opt/v >/dev/null
test -x "$root/opt/v/bin/virelo"
test -f "$root/opt/v/share/man/man1/virelo.1"
test -f "$root/opt/v/share/bash-completion/completions/virelo"
if readelf -S "$root/opt/v/bin/virelo" | grep -q '\.symtab'; then echo "make install left the binary unstripped" >&2; exit 1; fi
"$root/opt/v/bin/virelo" --version >/dev/null
make -s uninstall DESTDIR="$root" PREFIX=/opt/v >/dev/null
test ! -e "$root/opt/v/bin/virelo"
test ! -e "$root/opt/v/share/man/man1/virelo.1"
test ! -e "$root/opt/v/share/bash-completion/completions/virelo"
