#!/bin/sh
# `make run ROM=...` starts the game a set belongs to: a ROM named after one
# of the three sets (an archive, or a folder) adds --version; others do not.
# Checked on the command make would run (make -n runs nothing).
set -u
src=$1
fail=0
check() {
  line=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n -s -C "$src" run ROM="$1" 2>/dev/null | grep vtq-recomp)
  case "$line" in
    *"$2") ;;
    *) echo "ROM=$1: expected a line ending in: $2"; echo "  got: $line"; fail=1 ;;
  esac
}
check /x/vantor2.zip 'vtq-recomp --version vantor2 --rom "/x/vantor2.zip"'
check '/my roms/tovel.zip' 'vtq-recomp --version tovel --rom "/my roms/tovel.zip"'
check /x/candorel/ 'vtq-recomp --version candorel --rom "/x/candorel/"'
check /x/candorel 'vtq-recomp --version candorel --rom "/x/candorel"'
check /x/other.zip 'vtq-recomp  --rom "/x/other.zip"'
check /x/tovel.7z 'vtq-recomp  --rom "/x/tovel.7z"'
check /x/vantor2.zip.bak 'vtq-recomp  --rom "/x/vantor2.zip.bak"'
check '' 'vtq-recomp  '
exit $fail
