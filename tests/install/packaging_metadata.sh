#!/usr/bin/env bash
# The packaging files as desktops, software centres and man read them: the desktop entry, the
# AppStream metainfo (as configured into the build) and every manual page must pass their
# checkers without a word, hints included.
# Usage: packaging_metadata.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
status=0
complain() { echo "FAIL: $1"; sed 's/^/    /' <<< "$2"; status=1; }

for entry in "$source"/platform/linux/packaging/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || complain "$entry" "$out"
done

metainfo=("$build"/packaging/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || { echo "FAIL: no metainfo in $build/packaging"; exit 1; }
for file in "${metainfo[@]}"; do
    out=$(appstreamcli validate --pedantic --no-net "$file" 2>&1) \
        && ! grep -q '^[EWIP]:' <<< "$out" || complain "$file" "$out"
done

for page in "$source"/platform/linux/packaging/man/*.1; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null) && [ -z "$out" ] \
        || complain "$page" "$out"
    name=$(basename "$page" .1)
    grep -q "^$name \\\\- " "$page" || complain "$page" "its NAME line does not begin with '$name \\-'"
done

exit $status
