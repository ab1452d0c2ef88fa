#!/bin/sh
# Installs the Debian packages the build and the tests need, when some are missing.
# As root it uses apt-get directly, otherwise sudo when that works without a password
# prompt failing; without either it names the packages to install and stops.
packages="build-essential cmake ninja-build pkg-config libncurses-dev libgtest-dev libbenchmark-dev tmux"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  echo "Please install these Debian packages first:$missing" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q || exit 1
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
