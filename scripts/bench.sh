#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench), runs every bench/*_bench program and writes
# their figures to bench/RESULTS.md: scripts/bench.sh [extra benchmark flags...]
# The program itself is built too: the flood benchmark runs it, in a network namespace of its
# own (it makes one as root; otherwise run this script inside `unshare -rn`). The sender
# benchmark runs in a namespace of its own too, with a device for the phones it sends to.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_UI=ON -DQUILLON_BUILD_TESTS=OFF \
  -DQUILLON_BUILD_FUZZ=OFF -DQUILLON_BUILD_BENCH=ON

out=bench/RESULTS.md
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
{
  echo "# Benchmark results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores, ${cpu:-unknown CPU}"
  echo "(load average $(cut -d' ' -f1-3 /proc/loadavg) at the start). Release build of our code; times are"
  echo "per iteration, real and CPU; other load on the machine shows in the figures. Paired runs"
  echo "(bench/support/paired_timing.h) time a call and its reference on the same input in thread CPU"
  echo "time, alternating their order: Time is the call's, the counters give mean, p50 and p99 of both"
  echo "in µs and the ratio of the means, which the goals below name."
} >"$tmp/RESULTS.md"

# Goals, each shown next to its figure: program|run|counter|limit|what it says. The counter may
# be a ratio of two, "a/b" (a p99 against the reference's p99). The limit is the most the figure
# may be, or with a leading ">=" the least.
goals='audio_streamer_bench|senderTick/targets:8/timed:0/manual_time|tick_per_ref|0.9|sender tick, 8 targets: at most 0.9x a bare encode plus one plain sendto per target (means)
audio_streamer_bench|senderTick/targets:8/timed:0/manual_time|tick_p99_us/ref_p99_us|0.9|sender tick, 8 targets: the same at p99
audio_streamer_bench|senderTick/targets:32/timed:0/manual_time|tick_per_ref|0.9|sender tick, 32 targets: at most 0.9x a bare encode plus one plain sendto per target (means)
audio_streamer_bench|senderTick/targets:32/timed:0/manual_time|tick_p99_us/ref_p99_us|0.9|sender tick, 32 targets: the same at p99
audio_streamer_bench|senderTick/targets:8/timed:0/manual_time|allocs_per_tick|0|sender tick allocates nothing
audio_streamer_bench|senderPacing/busy:1/realtime:0/iterations:1/manual_time|sent_of_due|>=0.99|sender beside one busy thread per core: frames sent of frames due
mac_receiver_bench|render/peers:16/manual_time|allocs_per_render|0|a render allocates nothing
mac_receiver_bench|phones/peers:16/min_time:6.000/manual_time|phones_per_decodes|1.05|16 phones, 16 handleAudio and one render: at most 1.05x 16 bare decodes (means)
mac_receiver_bench|phones/peers:16/min_time:6.000/manual_time|phones_p99_us/decodes_p99_us|1.05|16 phones: the same at p99
mac_receiver_bench|phones/peers:16/min_time:6.000/manual_time|allocs_per_period|0|16 phones: 10 ms of datagrams and a render allocate nothing
mac_receiver_bench|renderUnderTraffic/flood:1/iterations:1/manual_time|render_wall_p99_ms|2|render while 16 phones send flat out from another thread: p99 wall time (ms)
mac_receiver_bench|renderUnderTraffic/flood:1/iterations:1/manual_time|render_wall_max_ms|10|render while 16 phones send flat out from another thread: longest wall time (ms)
mac_receiver_bench|renderUnderTraffic/flood:0/iterations:1/manual_time|render_wall_p99_ms|2|render while 16 phones send every 10 ms: p99 wall time (ms)
mac_receiver_bench|renderUnderTraffic/flood:0/iterations:1/manual_time|render_wall_max_ms|10|render while 16 phones send every 10 ms: longest wall time (ms)
mac_receiver_bench|handleAudio/timed:1/manual_time|allocs_per_datagram|0|a timed datagram allocates nothing
settings_store_bench|settingsRead/manual_time|read100_per_map100|5|a settings read: at most 5x a plain map lookup
flood_bench|BM_Flood/20000/iterations:1/manual_time|answered_during_pct|>=90|flood of 20,000/s: % of delay queries answered during it
flood_bench|BM_Flood/20000/iterations:1/manual_time|longest_after_ms|100|flood of 20,000/s: longest delay answer once it ends (ms)
flood_bench|BM_Flood/100000/iterations:1/manual_time|longest_after_ms|100|flood of 100,000/s: longest delay answer once it ends (ms)
flood_bench|BM_Flood/20000/iterations:1/manual_time|unanswered_after|0|flood of 20,000/s: delay queries unanswered once it ends
flood_bench|BM_Flood/100000/iterations:1/manual_time|unanswered_after|0|flood of 100,000/s: delay queries unanswered once it ends
flood_bench|BM_Flood/20000/iterations:1/manual_time|rss_growth_mb|20|flood of 20,000/s: resident memory growth (MB)
flood_bench|BM_Flood/100000/iterations:1/manual_time|rss_growth_mb|20|flood of 100,000/s: resident memory growth (MB)
flood_bench|BM_Flood/20000/iterations:1/manual_time|quit_ms|2000|flood of 20,000/s: SIGTERM to the end (ms)
flood_bench|BM_Flood/100000/iterations:1/manual_time|quit_ms|2000|flood of 100,000/s: SIGTERM to the end (ms)
flood_bench|BM_FloodWithSync/100000/iterations:1/manual_time|unanswered_after|0|flood of 100,000/s, sync on: delay queries unanswered once it ends
flood_bench|BM_FloodWithSync/100000/iterations:1/manual_time|rss_growth_mb|20|flood of 100,000/s, sync on: resident memory growth (MB)
recorder_bench|BM_RecordingMemory/300/iterations:1/real_time|rss_growth_kb|1024|8 phones recorded for 270 s after a 30 s warm-up: resident memory growth (KiB)'
# Opening the recordings list: the main thread's CPU time until every length is in.
for files in "30/iterations:8" "100/iterations:4"; do
  run="openRecordings/$files/manual_time"
  goals+=$'\n'"recordings_bench|$run|open_per_list|30|recordings list, ${files%%/*} half-hour files: main thread until every length is in, at most 30x a plain listing (means)"
  goals+=$'\n'"recordings_bench|$run|open_p99_us/list_p99_us|30|recordings list, ${files%%/*} half-hour files: the same at p99"
  goals+=$'\n'"recordings_bench|$run|longest_task_ms|4|recordings list, ${files%%/*} half-hour files: longest the main thread is held at once (ms)"
done

# Timed play-out alignment with symmetric path delay, on each trace and sender/card drift.
for row in "0/sender_ppm:0/card_ppm:0|LAN" "0/sender_ppm:100/card_ppm:-50|LAN, sender +100 ppm, card -50 ppm" \
    "0/sender_ppm:-100/card_ppm:50|LAN, sender -100 ppm, card +50 ppm" "1/sender_ppm:0/card_ppm:0|Wi-Fi" \
    "1/sender_ppm:100/card_ppm:-50|Wi-Fi, sender +100 ppm, card -50 ppm" \
    "1/sender_ppm:-100/card_ppm:50|Wi-Fi, sender -100 ppm, card +50 ppm"; do
  run="alignment/trace:${row%%|*}/asym_us:0/iterations:1"
  goals+=$'\n'"eco_alignment_bench|$run|mean_ms|0.5|alignment at 120 ms, ${row#*|}: mean error (ms)"
  goals+=$'\n'"eco_alignment_bench|$run|p99_ms|2|alignment at 120 ms, ${row#*|}: p99 error (ms)"
done
# What the desktop's sound capture adds to a click's way to a phone, over a plain monitor recorder.
for row in "0/realtime:0|idle" "1/realtime:0|one busy thread per core" "1/realtime:1|one busy thread per core, real time"; do
  run="addedLatencyRun/busy:${row%%|*}/iterations:1/manual_time"
  goals+=$'\n'"system_audio_latency_bench|$run|added_p50_ms|40|capture's added latency, ${row#*|}: median (ms)"
  goals+=$'\n'"system_audio_latency_bench|$run|added_p99_ms|50|capture's added latency, ${row#*|}: p99 (ms)"
done
# The program at rest (idle_bench): % of one core over 5 s windows, mean and p99.
goals+='
idle_bench|BM_IdleEmptyPage/iterations:1/manual_time|cpu_pct|0.5|window on the empty phones page, its symbol pulsing: % of a core, mean
idle_bench|BM_IdleEmptyPage/iterations:1/manual_time|cpu_pct_p99|0.5|window on the empty phones page, its symbol pulsing: % of a core, p99
idle_bench|BM_IdleOnePhone/iterations:1/manual_time|cpu_pct|0.05|window open, one phone listed, nothing moving: % of a core, mean
idle_bench|BM_IdleOnePhone/iterations:1/manual_time|cpu_pct_p99|0.05|window open, one phone listed, nothing moving: % of a core, p99
idle_bench|BM_IdleOnePhoneWithSync/iterations:1/manual_time|cpu_pct|0.05|the same with the sync layer on: % of a core, mean
idle_bench|BM_IdleOnePhoneWithSync/iterations:1/manual_time|cpu_pct_p99|0.05|the same with the sync layer on: % of a core, p99
idle_bench|BM_IdleMinimised/iterations:1/manual_time|cpu_pct|0.05|window minimised on the empty phones page: % of a core, mean
ui_motion_bench|BM_StreamingPhonesPage/iterations:1/manual_time|extra_pct|3|desktop sound to 8 phones, Phones page (meter moving) over the Settings page: main thread, % of a core
ui_motion_bench|BM_ReceivingReceivePage/iterations:1/manual_time|extra_pct|3|8 phones playing here, Receive page (meters moving) over the Settings page: main thread, % of a core
program_motion_bench|BM_PhonesPlayingReceivePage/iterations:1/manual_time|page_per_floor|1.5|the program under X, 8 phones playing here: Receive page at most 1.5x the Settings page (whole process)
program_motion_bench|BM_PhonesPlayingReceivePage/iterations:1/manual_time|main_pct|3|the program under X, 8 phones playing here, Receive page: main thread, % of a core
ui_motion_bench|BM_BothTrayWindow/iterations:1/manual_time|extra_pct|3|both ways at once, tray window open over the Settings page: main thread, % of a core
ui_motion_bench|BM_BothTrayWindow/iterations:1/manual_time|page_per_floor|1.5|both ways at once: tray window at most 1.5x the Settings page (main thread)
ui_motion_bench|BM_SearchingPhonesPage/iterations:1/manual_time|extra_pct|3|no phone found yet, Phones page (spinner and pulse) over the Settings page: main thread, % of a core
ui_motion_bench|BM_RoomPlayingRoomPage/iterations:1/manual_time|extra_pct|3|desktop sound in a room of 8 phones, Party room page over the Settings page: main thread, % of a core
ui_motion_bench|BM_RoomPlayingPartyPage/iterations:1/manual_time|extra_pct|3|desktop sound in a room of 8 phones, Party page over the Settings page: main thread, % of a core
ui_motion_bench|BM_RoomPlayingBigScreen/iterations:1/manual_time|extra_pct|3|desktop sound in a room of 8 phones, big screen open (meter moving) over the Settings page alone: main thread, % of a core
ui_motion_bench|BM_RecordingPlayingRecordingsPage/iterations:1/manual_time|extra_pct|3|a recording playing, Recordings page over the Settings page: main thread, % of a core'

status=0
for source in bench/*_bench.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .cpp)
  echo "bench: $name" >&2
  run=("$dir/bench/$name")
  if [ "$name" = audio_streamer_bench ]; then
    # Phones behind a device (10.77.0.0/24) in a namespace of its own: a tun device that nobody
    # reads drops what leaves through it (works where the dummy driver is not there).
    [ "$(id -u)" = 0 ] && ns=(unshare --net) || ns=(unshare -rn)
    run=("${ns[@]}" sh -c 'ip link set lo up && ip tuntap add dev quillon0 mode tun &&
      ip addr add 10.77.0.1/24 dev quillon0 && ip link set quillon0 up && exec "$@"' sh "${run[@]}")
  fi
  if ! "${run[@]}" --benchmark_format=console --benchmark_out_format=json \
        --benchmark_out="$tmp/$name.json" "$@" >&2; then
    echo "bench: $name FAILED" >&2
    status=1
    continue
  fi
  {
    echo
    echo "## $name"
    echo
    # The JSON writer puts one key per line; every key of a run that is not one of the fixed
    # ones below is a counter.
    awk '
      function human(v,   a) {
        a = (v < 0) ? -v : v
        if (a >= 1e9) return sprintf("%.3gG", v / 1e9)
        if (a >= 1e6) return sprintf("%.3gM", v / 1e6)
        if (a >= 1e4) return sprintf("%.3gk", v / 1e3)
        return sprintf("%.4g", v)
      }
      function duration(v, unit,   ns) {
        ns = v * (unit == "s" ? 1e9 : unit == "ms" ? 1e6 : unit == "us" ? 1e3 : 1)
        if (ns >= 1e9) return sprintf("%.3g s", ns / 1e9)
        if (ns >= 1e6) return sprintf("%.3g ms", ns / 1e6)
        if (ns >= 1e3) return sprintf("%.3g µs", ns / 1e3)
        return sprintf("%.3g ns", ns)
      }
      function unquote(s) { sub(/^[ \t]*"/, "", s); sub(/",?[ \t]*$/, "", s); sub(/,[ \t]*$/, "", s); return s }
      BEGIN {
        split("name family_index per_family_instance_index run_name run_type repetitions " \
              "repetition_index threads iterations real_time cpu_time time_unit aggregate_name " \
              "aggregate_unit label error_occurred error_message", fixed, " ")
        for (i in fixed) isFixed[fixed[i]] = 1
        print "| Benchmark | Time | CPU | Iterations | Counters |"
        print "|---|---:|---:|---:|---|"
      }
      /"benchmarks": \[/ { inList = 1; next }
      inList && /^    {/ { delete value; counters = ""; next }
      inList && /^    }/ {
        name = value["name"]
        if (value["label"] != "") name = name " (" value["label"] ")"
        if (value["error_occurred"] == "true") { printf "| %s | error: %s | | | |\n", name, value["error_message"]; next }
        printf "| %s | %s | %s | %s | %s |\n", name, duration(value["real_time"], value["time_unit"]),
               duration(value["cpu_time"], value["time_unit"]), value["iterations"], counters
        next
      }
      inList && /^  \]/ { inList = 0 }
      inList && /^      "/ {
        line = $0
        key = line; sub(/^[ \t]*"/, "", key); sub(/".*/, "", key)
        val = line; sub(/^[^:]*:[ \t]*/, "", val); val = unquote(val)
        value[key] = val
        if (!(key in isFixed)) counters = counters (counters == "" ? "" : ", ") key " " human(val + 0)
      }
    ' "$tmp/$name.json"
  } >>"$tmp/RESULTS.md"
done
{
  echo
  echo "## Goals"
  echo
  echo "| Goal | Figure | Limit | Met |"
  echo "|---|---:|---:|---|"
  while IFS='|' read -r program run counter limit what; do
    figure=$(awk -v run="\"name\": \"$run\"," -v counter="$counter" '
      BEGIN { n = split(counter, keys, "/") }
      index($0, run) { inRun = 1 }
      inRun {
        for (i = 1; i <= n; i++)
          if (index($0, "\"" keys[i] "\":")) { v = $0; sub(/^[^:]*:[ \t]*/, "", v); sub(/,[ \t]*$/, "", v); value[i] = v; found++ }
      }
      inRun && (found == n || /^    }/) { inRun = 0 }
      END {
        if (found < n) exit
        print (n == 1 ? value[1] : (value[2] + 0 == 0 ? "inf" : value[1] / value[2]))
      }
    ' "$tmp/$program.json" 2>/dev/null)
    if [ -z "$figure" ]; then
      echo "| $what | not run | $limit | |"
    else
      met=$(awk -v f="$figure" -v l="$limit" 'BEGIN {
        least = sub(/^>=/, "", l)
        print ((least ? f + 0 >= l + 0 : f + 0 <= l + 0) ? "yes" : "no")
      }')
      echo "| $what | $(printf '%.3g' "$figure") | $limit | $met |"
    fi
  done <<<"$goals"
} >>"$tmp/RESULTS.md"
cp "$tmp/RESULTS.md" "$out"
echo "bench: wrote $out" >&2
exit $status
