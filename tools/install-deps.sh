#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
#   install-deps.sh runtime   what the program needs to build and run
#   install-deps.sh test      the above plus what the tests and benchmarks need
set -eu

runtime="cmake make g++ pkg-config libsdl2-dev libtcc-dev zlib1g-dev libzip-dev libfreetype-dev fonts-dejavu-core"
testing="libgtest-dev libbenchmark-dev libpng-dev binutils-sh4-linux-gnu qemu-user twolame mpg123 xvfb xauth xdotool x11-apps clang-format"

case "${1:-runtime}" in
  runtime) wanted="$runtime" ;;
  test) wanted="$runtime $testing" ;;
  *) echo "usage: $0 runtime|test" >&2; exit 2 ;;
esac

missing=""
for p in $wanted; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "missing packages:$missing; run as root or install sudo" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
# shellcheck disable=SC2086
$sudo apt-get install -y $missing
