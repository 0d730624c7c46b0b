#!/usr/bin/env bash
# Fails when two classes or structs of namespace scope in src/ share a name. Such types break
# the one-definition rule once both are linked into one program: their inline members
# (implicit constructors among them) are namesakes, and the linker keeps one of each.
# Types in an anonymous namespace are each file's own and are left out; nested types are
# indented and so never counted.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
found=$(find src -name '*.h' -o -name '*.cpp' | sort | xargs awk '
    FNR == 1 { anon = 0 }
    /^namespace[ \t]*\{/ { anon = 1 }
    anon && /^\}/ { anon = 0 }
    !anon && /^(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*([ \t]+final)?[ \t]*(:[^:]|\{|$)/ {
        name = $2; sub(/[:{].*/, "", name)
        print name "\t" FILENAME ":" FNR
    }')
clashes=$(printf '%s\n' "$found" | awk -F'\t' '{ n[$1]++; where[$1] = where[$1] " " $2 } END { for (k in n) if (n[k] > 1) print k ":" where[k] }')
if [ -n "$clashes" ]; then
    echo "Types defined more than once in src/ (rename one of each):"
    printf '%s\n' "$clashes"
    exit 1
fi
echo "$(printf '%s\n' "$found" | wc -l) types of namespace scope, each name once"
