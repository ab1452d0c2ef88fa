#!/bin/sh
# Builds the Debian package (make deb) and checks it with dpkg-deb --info and
# --contents: its name, control fields and dependencies, a stripped binary, the
# gzipped manual page and the bash completion (make test runs it).
set -e
deb=$(make -s deb | tail -n 1)
case $deb in build/virelo_*_*.deb) ;; *) echo "make deb gave '$deb'" >&2; exit 1 ;; esac
test -f "$deb"
info=$(dpkg-deb --info "$deb")
for field in "Package: virelo" "Architecture: $(dpkg --print-architecture)" "Depends: .*libc6 (>= " \
             "Depends: .*libncursesw6" "Depends: .*libsqlite3-0" "Version: $(build/virelo --version | sed 's/^virelo //')"; do
  printf '%s\n' "$info" | grep -q "^ $field" || { echo "dpkg-deb --info: no '$field'" >&2; printf '%s\n' "$info" >&2; exit 1; }
done
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/virelo ./usr/share/man/man1/virelo.1.gz ./usr/share/bash-completion/completions/virelo; do
  printf '%s\n' "$contents" | grep -q " $path\$" || { echo "dpkg-deb --contents: no $path" >&2; exit 1; }
done
printf '%s\n' "$contents" | grep " ./usr/bin/virelo\$" | grep -q "^-rwxr-xr-x root/root" ||
  { echo "dpkg-deb --contents: ./usr/bin/virelo is not an executable of root" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/virelo-deb-XXXXXX")
trap 'rm -rf "$dir"' EXIT
dpkg-deb --extract "$deb" "$dir"
if readelf -S "$dir/usr/bin/virelo" | grep -q '\.symtab'; then echo "the packaged binary is not stripped" >&2; exit 1; fi
"$dir/usr/bin/virelo" --version >/dev/null
gzip -t "$dir/usr/share/man/man1/virelo.1.gz"
bash -n "$dir/usr/share/bash-completion/completions/virelo"
