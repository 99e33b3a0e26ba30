#!/usr/bin/env bash
# Start-up of the program: exec -> first paint of the main window, the processor time and the
# resident memory at idle, over N runs on a private X display (Xvfb); beside it the same for a
# minimal Qt Widgets window (build/bench/minimal_qt_window), the yardstick on a machine whose
# load changes the wall times. Both must know KORVALO_QUIT_AFTER_PAINT. When hyperfine is
# installed, whole runs (exec -> exit right after the first paint) are timed with it as well.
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

# paint_run <program>: ms from exec to the first paint, on a run that ends right after it
# (KORVALO_QUIT_AFTER_PAINT=1) and is waited for rather than polled, so nothing else starts
# while the program starts.
paint_run() {
  local program=$1 err="$work/paint.err" start shown
  start=$(date +%s%3N)
  KORVALO_STARTUP_TIMING=1 KORVALO_QUIT_AFTER_PAINT=1 "$program" 2>"$err" || true
  shown=$(sed -n 's/.*(epoch ms \([0-9]*\)).*/\1/p' "$err" | head -n 1)
  if [ -z "$shown" ]; then
    echo "$program: no first paint reported" >&2
    exit 1
  fi
  echo $((shown - start))
}

# idle_run <program>: "RSS-kB processor-ms" of a run left alone for a second after its start.
idle_run() {
  local program=$1 err="$work/idle.err" pid rss cpu
  KORVALO_STARTUP_TIMING=1 "$program" 2>"$err" &
  pid=$!
  sleep 1
  if ! grep -qs "main window shown" "$err"; then
    echo "$program: no first paint within a second" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  # Processor time (user + system) up to idle: less sensitive to a busy machine.
  cpu=$(sed 's/.*) //' "/proc/$pid/stat" | awk -v t="$ticks" '{ print int(($12 + $13) * 1000 / t) }')
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$rss $cpu"
}

# The two programs take turns, run by run, so a burst of load on the machine falls on both.
programs=("$program")
[ -n "$yardstick" ] && programs=("$yardstick" "$program")
declare -A paints rsses cpus
for i in $(seq 1 "$runs"); do
  for p in "${programs[@]}"; do paints[$p]+="$(paint_run "$p") "; done
done
for i in $(seq 1 "$runs"); do
  for p in "${programs[@]}"; do
    read -r rss cpu < <(idle_run "$p")
    rsses[$p]+="$rss "
    cpus[$p]+="$cpu "
  done
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A paint_median cpu_median rss_median
for p in "${programs[@]}"; do
  paint_median[$p]=$(printf '%s\n' ${paints[$p]} | median)
  cpu_median[$p]=$(printf '%s\n' ${cpus[$p]} | median)
  rss_median[$p]=$(printf '%s\n' ${rsses[$p]} | median | awk '{ printf "%.1f", $1 / 1024 }')
  echo "== $p ($runs runs)"
  printf '  exec -> first paint (ms): %s\n' "${paints[$p]}"
  printf '  median exec -> first paint: %s ms; processor time up to idle: %s ms; RSS at idle: %s MB\n' \
    "${paint_median[$p]}" "${cpu_median[$p]}" "${rss_median[$p]}"
done
if [ -n "$yardstick" ]; then
  awk -v p="${paint_median[$program]}" -v bp="${paint_median[$yardstick]}" \
      -v c="${cpu_median[$program]}" -v bc="${cpu_median[$yardstick]}" \
      -v r="${rss_median[$program]}" -v br="${rss_median[$yardstick]}" 'BEGIN {
    printf "program / minimal window: first paint %.2fx, processor time %.2fx, RSS %.2fx\n",
           p / bp, (bc > 0 ? c / bc : 0), r / br }'
fi

if command -v hyperfine >/dev/null; then
  KORVALO_QUIT_AFTER_PAINT=1 hyperfine --warmup 2 --runs "$runs" -N "$program"
fi
