#!/bin/sh
# check-format.sh CLANG_FORMAT SOURCE_DIR
# Fails, naming them, when C++ sources below SOURCE_DIR are not formatted as
# its .clang-format says. Build folders (build, build-*) are not sources.
set -eu
format=$1
cd "$2"
out=$(find . \( -name 'build' -o -name 'build-*' -o -name '.git' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
  -print0 | xargs -0 -n 64 "$format" --style=file --dry-run --Werror 2>&1) && exit 0
echo "not formatted as .clang-format says (clang-format -i FILE):"
printf '%s\n' "$out" | sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u
exit 1
