#!/usr/bin/env bash
# Lists, for each folder of src/, the other folders its includes reach, and
# marks with "^" those that come later in the README's order of folders
# ("Includes run down this list of folders: ..."), that is, includes that run
# upward. Usage: bash scripts/layers.sh [CHECKOUT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
order=$(tr '\n' ' ' < "$root/README.md" | sed -n 's/.*Includes run down this list of folders: \([^;]*\);.*/\1/p' |
        tr -d '/,' )
rank() { local i=0; for f in $order; do [ "$f" = "$1" ] && { echo $i; return; }; i=$((i + 1)); done; echo 99; }
echo "order: $order"
up=0
for dir in "$root"/src/*/; do
    from=$(basename "$dir")
    reached=$(grep -rhoE '^#include "[a-z_]+/' "$dir" | sed 's/#include "//; s,/$,,' | sort -u | grep -vx "$from" || true)
    line=""
    for to in $reached; do
        mark=""
        if [ "$(rank "$to")" -gt "$(rank "$from")" ]; then mark="^"; up=$((up + 1)); fi
        line="$line $to$mark"
    done
    printf '%-10s ->%s\n' "$from" "$line"
done
echo "upward arrows: $up"
# Where each upward arrow comes from.
for dir in "$root"/src/*/; do
    from=$(basename "$dir")
    grep -rHoE '^#include "[a-z_]+/[a-z0-9_.]+' "$dir" | sed "s,^$root/src/,,; s/#include \"//" |
    while IFS=: read -r file inc; do
        to=${inc%%/*}
        if [ "$to" != "$from" ] && [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
            echo "  $file -> $inc"
        fi
    done
done | sort

