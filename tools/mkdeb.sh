#!/bin/sh
# Builds the Debian package build/virelo_VERSION_ARCH.deb from build/virelo
# (make deb): the binary stripped, the manual page gzipped, the bash completion,
# and a control file whose Depends are the packages of the libraries the
# binary links. Prints the package's path.
set -e
binary=build/virelo
[ -x "$binary" ] || { echo "no $binary: run make first" >&2; exit 1; }
version=$("$binary" --version | sed 's/^virelo //')
arch=$(dpkg --print-architecture)
stage=build/deb/virelo_${version}_${arch}
rm -rf "$stage"
install -d "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/man/man1" \
  "$stage/usr/share/bash-completion/completions" "$stage/usr/share/doc/virelo"
install -m 755 "$binary" "$stage/usr/bin/virelo"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/virelo"
gzip -9n -c doc/virelo.1 > "$stage/usr/share/man/man1/virelo.1.gz"
chmod 644 "$stage/usr/share/man/man1/virelo.1.gz"
install -m 644 doc/virelo.bash "$stage/usr/share/bash-completion/completions/virelo"
gzip -9n -c README.md > "$stage/usr/share/doc/virelo/README.md.gz"
chmod 644 "$stage/usr/share/doc/virelo/README.md.gz"

# The packages of the shared libraries the binary links: dpkg-shlibdeps gives
# each at the least version the symbols used need; where it cannot run, the
# package dpkg -S names for each library ldd lists, at its installed version.
shlib=$(mktemp -d "${TMPDIR:-/tmp}/virelo-shlibs-XXXXXX")
mkdir "$shlib/debian"
printf 'Source: virelo\n\nPackage: virelo\nArchitecture: any\n' > "$shlib/debian/control"
depends=$(cd "$shlib" && dpkg-shlibdeps -O "$OLDPWD/$stage/usr/bin/virelo" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlib"
if [ -z "$depends" ]; then
  for lib in $(ldd "$binary" | awk '/=> \// { print $3 }'); do
    pkg=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null || true)
    pkg=$(printf '%s' "$pkg" | head -n 1 | cut -d: -f1)
    [ -n "$pkg" ] || { echo "no package holds $lib" >&2; exit 1; }
    case ",$depends," in *", $pkg ("*|*",$pkg ("*) continue ;; esac
    depends="${depends:+$depends, }$pkg (>= $(dpkg-query -W -f='${Version}' "$pkg"))"
  done
fi
size=$(du -sk "$stage/usr" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: virelo
Version: $version
Architecture: $arch
Maintainer: VIRELO developers <virelo@localhost>
Installed-Size: $size
Depends: $depends
Section: utils
Priority: optional
Description: read-only viewer for dBASE tables in a terminal
 VIRELO opens dBASE tables (.DBF files) at once, pages through their records
 as a grid or one record at a time, shows their memo text, searches them as
 fast as the file can be read, and exports them as CSV, TSV, JSON Lines,
 SQL or into an SQLite database.
CONTROL
deb=build/virelo_${version}_${arch}.deb
dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
echo "$deb"
