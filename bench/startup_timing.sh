#!/usr/bin/env bash
# Start-up of the program: exec -> first paint of the main window, the processor time and the
# resident memory at idle, over N runs on a private X display (Xvfb); beside it the same for a
# minimal Qt Widgets window (build/bench/minimal_qt_window), the yardstick on a machine whose
# load changes the wall times. When the program knows KORVALO_QUIT_AFTER_PAINT and hyperfine
# is installed, whole runs (exec -> exit right after the first paint) are timed with
# hyperfine as well.
#
#   bench/startup_timing.sh [runs] [program] [yardstick]
#   defaults: 20, build/app/korvalo, build/bench/minimal_qt_window (skipped when absent)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALO_BUILD_DIR:-$root/build}
runs=${1:-20}
program=$(realpath "${2:-$build/app/korvalo}")
yardstick=${3:-$build/bench/minimal_qt_window}
[ -x "$yardstick" ] && yardstick=$(realpath "$yardstick") || yardstick=

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$runs" "$program" "$yardstick"
fi

work=$(mktemp -d /tmp/korvalo-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb KORVALO_DATA_DIR="$work/shuju" QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/korvalo-runtime-$(id -u)}
mkdir -p "$KORVALO_DATA_DIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
ticks=$(getconf CLK_TCK)

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure <program>: sets paint_median, cpu_median, rss_median and prints them.
measure() {
  local program=$1 paint_ms=() rss_kb=() cpu_ms=() i err start pid shown rss cpu
  for i in $(seq 1 "$runs"); do
    err="$work/$(basename "$program").$i.err"
    rm -f "$err"
    start=$(date +%s%3N)
    KORVALO_STARTUP_TIMING=1 "$program" 2>"$err" &
    pid=$!
    for _ in $(seq 1 200); do
      grep -qs "main window shown" "$err" && break
      sleep 0.05
    done
    shown=$(sed -n 's/.*(epoch ms \([0-9]*\)).*/\1/p' "$err" | head -n 1)
    if [ -z "$shown" ]; then
      echo "$program run $i: no first paint reported" >&2
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 1  # idle
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    # Processor time (user + system) up to idle: less sensitive to a busy machine.
    cpu=$(sed 's/.*) //' "/proc/$pid/stat" | awk -v t="$ticks" '{ print int(($12 + $13) * 1000 / t) }')
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    paint_ms+=($((shown - start)))
    rss_kb+=("$rss")
    cpu_ms+=("$cpu")
  done
  paint_median=$(printf '%s\n' "${paint_ms[@]}" | median)
  cpu_median=$(printf '%s\n' "${cpu_ms[@]}" | median)
  rss_median=$(printf '%s\n' "${rss_kb[@]}" | median | awk '{ printf "%.1f", $1 / 1024 }')
  echo "== $program ($runs runs)"
  printf '  exec -> first paint (ms): %s\n' "${paint_ms[*]}"
  printf '  median exec -> first paint: %s ms; processor time up to idle: %s ms; RSS at idle: %s MB\n' \
    "$paint_median" "$cpu_median" "$rss_median"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$yardstick" ]; then
  measure "$yardstick"
  base_paint=$paint_median base_cpu=$cpu_median base_rss=$rss_median
fi
measure "$program"
if [ -n "$yardstick" ]; then
  awk -v p="$paint_median" -v bp="$base_paint" -v c="$cpu_median" -v bc="$base_cpu" \
      -v r="$rss_median" -v br="$base_rss" 'BEGIN {
    printf "program / minimal window: first paint %.2fx, processor time %.2fx, RSS %.2fx\n",
           p / bp, (bc > 0 ? c / bc : 0), r / br }'
fi

if command -v hyperfine >/dev/null && grep -qa KORVALO_QUIT_AFTER_PAINT "$program"; then
  KORVALO_QUIT_AFTER_PAINT=1 hyperfine --warmup 2 --runs "$runs" -N "$program"
fi
