#!/usr/bin/env bash
# Start-up of the program: exec -> first paint of the main window, and the resident memory at
# idle, over N runs on a private X display (Xvfb). When the program knows
# KORVALO_QUIT_AFTER_PAINT and hyperfine is installed, whole runs (exec -> exit right after
# the first paint) are timed with hyperfine as well.
#
#   bench/startup_timing.sh [runs] [program]      defaults: 20, build/app/korvalo
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
program=$(realpath "${2:-${KORVALO_BUILD_DIR:-$root/build}/app/korvalo}")

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$runs" "$program"
fi

work=$(mktemp -d /tmp/korvalo-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb KORVALO_DATA_DIR="$work/shuju" QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/korvalo-runtime-$(id -u)}
mkdir -p "$KORVALO_DATA_DIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ticks=$(getconf CLK_TCK)
paint_ms=()
rss_kb=()
cpu_ms=()
for i in $(seq 1 "$runs"); do
  err="$work/run$i.err"
  start=$(date +%s%3N)
  KORVALO_STARTUP_TIMING=1 "$program" 2>"$err" &
  pid=$!
  for _ in $(seq 1 200); do
    grep -qs "main window shown" "$err" && break
    sleep 0.05
  done
  shown=$(sed -n 's/.*(epoch ms \([0-9]*\)).*/\1/p' "$err" | head -n 1)
  if [ -z "$shown" ]; then
    echo "run $i: no first paint reported" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep 1  # idle
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  # Processor time (user + system) spent up to idle: less sensitive to a busy machine.
  cpu=$(sed 's/.*) //' "/proc/$pid/stat" | awk -v t="$ticks" '{ print int(($12 + $13) * 1000 / t) }')
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  paint_ms+=($((shown - start)))
  rss_kb+=("$rss")
  cpu_ms+=("$cpu")
done

printf 'exec -> first paint (ms): %s\n' "${paint_ms[*]}"
printf 'median exec -> first paint: %s ms\n' "$(printf '%s\n' "${paint_ms[@]}" | median)"
printf 'median processor time up to idle: %s ms\n' "$(printf '%s\n' "${cpu_ms[@]}" | median)"
printf 'median RSS at idle: %s MB\n' \
  "$(printf '%s\n' "${rss_kb[@]}" | median | awk '{ printf "%.1f", $1 / 1024 }')"

if command -v hyperfine >/dev/null && grep -qa KORVALO_QUIT_AFTER_PAINT "$program"; then
  KORVALO_QUIT_AFTER_PAINT=1 hyperfine --warmup 2 --runs "$runs" -N "$program"
fi
