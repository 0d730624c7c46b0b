#!/usr/bin/env bash
# From the command "quillon FILE.csv" to the log viewer's first paint, as a whole process:
# an hour's log at 20 rows a second, 30 columns (72,000 rows, 12 MB), read and painted by a
# release build. Prints each run and the median, in seconds.
#
#   bench/viewer_startup.sh [BUILD_DIR] [RUNS]     (default build-rel, 7 runs)
set -euo pipefail
build=${1:-build-rel}
runs=${2:-7}
program=$build/quillon
[ -x "$program" ] || { echo "no $program: build it first (cmake --build $build --target quillon)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/hour.csv
python3 - "$log" <<'PY'
import math, sys
names = ["Engine Speed (rpm)", "Manifold Relative Pressure (psi)", "Knock Correction (degrees)",
         "Ignition Timing (degrees)", "Throttle Opening Angle (%)", "Coolant Temperature (\xb0F)"]
header = "Time," + "".join(names[c] + "," if c < 6 else
                          "Parameter %d" % c + ("," if c % 10 == 9 else " (unit),") for c in range(30))
lines = [header]
for r in range(72000):
    t = r * 0.05
    rpm = 2500 + 1800 * math.sin(t / 23) + 400 * math.sin(t / 3.1)
    boost = -10 + 0.006 * (rpm - 700) + 3 * math.sin(t / 5)
    f = ["%8d" % (r * 50), "%d" % round(rpm), "%.2f" % boost,
         "%.1f" % max(-4, min(0, 2 * math.sin(t / 7))), "%.1f" % (10 + rpm / 250 - boost / 2),
         "%.0f" % (50 + 49 * math.sin(t / 11)), "%.0f" % (180 + 10 * math.sin(t / 600))]
    for c in range(6, 30):
        f.append(("1" if int(t / (7 + c)) % 2 else "0") if c % 10 == 9 else "%.*f" % (c % 3, 20 * math.sin(t / (5 + c)) + c))
    lines.append(", ".join(f) + ", ")
open(sys.argv[1], "w", encoding="latin-1", newline="\r\n").write("\n".join(lines) + "\n")
PY

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QUILLON_BENCH_FIRST_PAINT=1
times=()
for i in $(seq "$runs"); do
    rm -f "$work/s.ini"
    start=$(date +%s%3N)
    out=$("$program" --settings "$work/s.ini" --data-dir "$work/data" "$log" 2>/dev/null)
    painted=$(sed -n 's/^first paint //p' <<<"$out")
    [ -n "$painted" ] || { echo "run $i: no first paint reported" >&2; exit 1; }
    t=$(awk -v a="$start" -v b="$painted" 'BEGIN { printf "%.3f", (b - a) / 1000 }')
    echo "run $i: $t s"
    times+=("$t")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "median: %s s to the first paint (%d runs)\n", a[int((NR + 1) / 2)], NR }'
