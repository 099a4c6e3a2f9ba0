#!/usr/bin/env bash
# Every installer of a seam (a Set...Link, Set...Hooks, Set...Source, Set...Service or
# Set...Services function declared in a header under src/) must be called by the game's
# own code (src/ without the test-only "testing" files), or say in a comment line just
# above its declaration why the game installs none ("installs none: <reason>").
# Usage: seam_check.sh <src folder>. Lists each installer left empty; exit 1 when any is.
set -uo pipefail
src="${1:?usage: seam_check.sh <src folder>}"
name_re='Set[A-Za-z0-9]*(Link|Hooks|Source|Service|Services)'
lead='^[[:space:]]*((static|virtual|inline)[[:space:]]+)*void[[:space:]]+'

mapfile -t files < <(find "$src" \( -name '*.h' -o -name '*.cpp' \) -not -name '*testing*' | sort)
code=$(mktemp)
trap 'rm -f "$code"' EXIT
# The code without its comment lines.
grep -hvE '^[[:space:]]*//' "${files[@]}" >"$code"

missing=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  name=$(sed -nE "s/${lead}(([A-Za-z_0-9]+::)*)(${name_re})[[:space:]]*\\(.*/\\5/p" <<<"${rest#*:}")
  [[ -n $name ]] || continue
  # Calls: lines naming it that neither declare nor define it.
  calls=$(grep -E "\\b${name}[[:space:]]*\\(" "$code" | grep -cvE "${lead}([A-Za-z_0-9]+::)*${name}[[:space:]]*\\(")
  if [[ $calls -gt 0 ]]; then continue; fi
  first=$((line > 3 ? line - 3 : 1))
  if sed -n "${first},${line}p" "$file" | grep -qE '//.*installs none:'; then continue; fi
  echo "$file:$line: $name has no caller in the game and no \"installs none:\" reason"
  missing=1
done < <(grep -nE "${lead}(${name_re})[[:space:]]*\\(" $(printf '%s\n' "${files[@]}" | grep '\.h$'))
if [[ $missing -eq 0 ]]; then echo "seam check: every installer has a caller or says why it has none"; fi
exit $missing
