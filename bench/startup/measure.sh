#!/usr/bin/env bash
# Start-up and load figures under Xvfb: launch to main window mapped and resident memory, for Quorvel and
# for the minimal Qt window (the floor), then the time to open 10 MB and 50 MB page files in the editor in
# each page encoding, and the peak memory of opening each 50 MB one in a fresh editor.
#
#   bash bench/startup/measure.sh [QUORVEL_BINARY] [MINIMAL_WINDOW_BINARY]
#
# Defaults: ui/quorvel and bench/startup/quorvel_minimal_window in the default preset's build folder
# (scripts/build.sh builds both).
# RUNS (default 10) sets the number of launches of each program; LOAD_RUNS (default 3) the opens per file.
#
# How it measures: `xev -root -event substructure` reports every top-level window the window manager maps
# or unmaps, and a reader stamps each report as it arrives, so the figures carry no polling delay. A run
# starts with the launch and ends when the first top-level window is mapped (openbox maps the frame once
# the program has mapped its window). Programs run one at a time in a private X server, so that window
# is theirs.
#
# A page is opened the way a user opens one: Ctrl+O, the path typed into the open dialog, Enter. The
# editor reads the file after the dialog has gone, on its one thread, so the time until it shows the
# About box for an F1 pressed meanwhile, less the time the About box takes on its own, is the time until
# the editor answers again with the page loaded.
#
# Long lines and huge pages: a minified page is one long line (2 MB and 10 MB here, markup and varied
# text), and a 200 MB page is typed into at its end, where every key is refused for want of room. For
# these the editor's answer is a full round trip: F1, then Escape as soon as the About box shows, until
# the box is gone. The About box's own loop paints the main window before it takes the Escape, so the
# figure includes laying out and painting the long line, which the mapping of the box alone would not.
# A key's cost is the processor time the editor spends on it (clock ticks of /proc/PID/stat), since a
# round trip through a dialog would add the cost of giving the focus back, which grows with the page.
#
# Help while typing: bench_typing runs the editor offscreen and gives, with the typing help and the CSS
# colouring and without them, the processor time of a key typed on a 60 KB page, of the list shown after
# '<' and a letter there, of opening a 50 MB page, and of drawing each screenful of a 10,000-line style sheet.
#
# The page check: bench_pagecheck's processor time for a 60 KB page with 200 problems, and bench_pagefix's
# time from a fix chosen with Ctrl+. to the marks drawn again on such a page (offscreen, wall time).
#
# Live preview: bench/preview's program runs the editor offscreen beside headless Chromium and times a key in
# re1 until the tab's DOM shows it (10 KB, 60 KB, 100 KB and 1 MB pages; goal 50 ms up to 60 KB), the
# processor time per typed key on a 60 KB page in a window with a preview tab open and in one with no preview,
# a key in each in turn at four places (the median difference is the preview's cost), a caret move
# until the tab outlines the new element and a Ctrl+click in the tab until re1's caret is there (goal
# 100 ms each), then the memory after 1,000 updates and the peak memory F12 takes on a 50 MB page; bench_peercheck the cost of the server's peer check.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cmake -D PRESET=default -P "$root/scripts/preset-dir.cmake")
quorvel=$(readlink -f "${1:-$build/ui/quorvel}" || true)
minimal=$(readlink -f "${2:-$build/bench/startup/quorvel_minimal_window}" || true)
runs=${RUNS:-10}
load_runs=${LOAD_RUNS:-3}

for tool in Xvfb openbox xev xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/deps.sh test" >&2; exit 1; }
done
[ -x "$minimal" ] || { echo "no minimal window at $minimal: build with scripts/build.sh" >&2; exit 1; }
have_quorvel=1
if [ ! -x "$quorvel" ]; then
    echo "no editor at $quorvel: measuring the minimal window only" >&2
    have_quorvel=0
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A sleep without starting a process, so waiting costs the measured programs nothing.
exec {sleep_fd}<> <(:)
pause() { read -r -t "$1" -u "$sleep_fd" || true; }

# ---- A private X server with a window manager -----------------------------------------------------

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 500); do
    [ -s "$work/display" ] && break
    pause 0.01
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 500); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    pause 0.01
done

# ---- Window events, stamped as they arrive -----------------------------------------------------------

# The script reads xev's reports itself and blocks while it waits, so waiting costs nothing and every
# stamp is taken the moment a report arrives.
mkfifo "$work/xev.fifo"
xev -root -event substructure -event property >"$work/xev.fifo" 2>/dev/null &
pids+=($!)
exec {xev_fd}<"$work/xev.fifo"

now_us() { now=${EPOCHREALTIME/./}; }
# Seconds such as "0.05" or "30" as microseconds, in us.
to_us() {
    local whole=${1%%.*} fraction=000000
    [[ $1 == *.* ]] && fraction=${1#*.}000000
    us=$((10#$whole * 1000000 + 10#${fraction:0:6}))
}
declare -A popups=() # override-redirect windows (completion lists, menus) now mapped

# Reads reports until one matches: "Map" (an ordinary window mapped), "Unmap WINDOW" or "Active" (the
# window manager changed the active window), or until $2 seconds have passed. Sets event_us and
# event_window.
next_event() {
    local want=$1 window=${3:-} deadline left line rest kind override timeout us
    to_us "$2"
    now_us
    deadline=$((now + us))
    while :; do
        now_us
        left=$((deadline - now))
        ((left > 0)) || return 1
        printf -v timeout '%d.%06d' $((left / 1000000)) $((left % 1000000))
        IFS= read -r -t "$timeout" -u "$xev_fd" line || return 1
        case $line in
            "MapNotify event"*) kind=Map ;;
            "UnmapNotify event"*) kind=Unmap ;;
            "PropertyNotify event"*) kind=Property ;;
            *) continue ;;
        esac
        event_us=${EPOCHREALTIME/./}
        IFS= read -r -u "$xev_fd" rest || return 1
        if [ "$kind" = Property ]; then
            [[ $want == Active && $rest == *"(_NET_ACTIVE_WINDOW)"* ]] && return 0
            continue
        fi
        event_window=${rest#*window }
        event_window=${event_window%%,*}
        override=NO
        [[ $rest == *"override YES"* ]] && override=YES
        if [ "$kind" = Map ] && [ "$override" = YES ]; then
            popups[$event_window]=1
            continue
        fi
        if [ "$kind" = Unmap ] && [ -n "${popups[$event_window]:-}" ]; then
            unset "popups[$event_window]"
            continue
        fi
        [[ $kind == "$want" && ($kind == Map || $event_window == "$window") ]] && return 0
    done
}
# Forgets the reports of the past, so the next wait sees only new ones.
drain_events() {
    while next_event none 0.05; do :; done
}
elapsed_ms() { # from $1 to $2, microseconds, as milliseconds with one decimal
    local d=$(($2 - $1))
    printf '%d.%d' $((d / 1000)) $((d % 1000 / 100))
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# Launches program $2 (label $1) once; appends "<ms> <MB>" to $work/$1.
measure_launch() {
    local label=$1 binary=$2 start pid window
    drain_events
    start=${EPOCHREALTIME/./}
    "$binary" >>"$work/$label.log" 2>&1 &
    pid=$!
    if ! next_event Map 30; then
        echo "$label: no window mapped within 30 s" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    window=$event_window
    echo "$(elapsed_ms "$start" "$event_us") $(pause 1; rss_mb "$pid")" >>"$work/$label"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    next_event Unmap 5 "$window" || true
    pause 0.2
}

# ---- Start-up ------------------------------------------------------------------------------------------

labels=(minimal)
binaries=("$minimal")
if ((have_quorvel)); then
    labels+=(quorvel)
    binaries+=("$quorvel")
fi

# One launch each to warm the file cache, then the runs, interleaved so that drift hits both alike.
for i in "${!labels[@]}"; do
    measure_launch "${labels[$i]}" "${binaries[$i]}"
    : >"$work/${labels[$i]}"
done
for ((run = 1; run <= runs; run++)); do
    for i in "${!labels[@]}"; do
        measure_launch "${labels[$i]}" "${binaries[$i]}"
    done
done

declare -A start_ms rss
for label in "${labels[@]}"; do
    start_ms[$label]=$(cut -d' ' -f1 "$work/$label" | median)
    rss[$label]=$(cut -d' ' -f2 "$work/$label" | median)
done

echo "Start-up under Xvfb + openbox, median of $runs launches each"
echo "(launch to main window mapped; resident memory 1 s after mapping):"
printf '  %-16s %9s ms %9s MB\n' "minimal window" "${start_ms[minimal]}" "${rss[minimal]}"
if ((have_quorvel)); then
    printf '  %-16s %9s ms %9s MB\n' "quorvel" "${start_ms[quorvel]}" "${rss[quorvel]}"
    printf '  %-16s %11s %12s   (start-up goal: within 1.30x)\n' "ratio to floor" \
        "$(awk -v q="${start_ms[quorvel]}" -v m="${start_ms[minimal]}" 'BEGIN { printf "%.2fx", q / m }')" \
        "$(awk -v q="${rss[quorvel]}" -v m="${rss[minimal]}" 'BEGIN { printf "%.2fx", q / m }')"
fi
echo "  all runs (ms MB):"
for label in "${labels[@]}"; do
    echo "    $label: $(tr '\n' ';' <"$work/$label" | sed 's/;$//; s/;/; /g')"
done

((have_quorvel)) || exit 0

# ---- Opening large pages -------------------------------------------------------------------------------

# Pages of short HTML lines with CR LF breaks, as the editor writes them, in each encoding it opens:
# ascii (Windows-1252, ASCII only), accents (Windows-1252 with a byte >= 0x80 in every word), cyrillic
# (UTF-8, nearly all two-byte letters), cyrillic-bom (the same with a byte-order mark), utf16le and
# utf16be (the Cyrillic page in UTF-16 with its byte-order mark). Each file is the size named, to the line.
# The UTF-16 ones come out a fraction of a percent larger.
kinds=(ascii accents cyrillic cyrillic-bom utf16le utf16be)
page_lines() { # kind bytes: lines of the kind (ascii, accents or cyrillic) up to bytes, on stdout
    LC_ALL=C awk -v size="$2" -v kind="$1" 'BEGIN {
        if (kind == "ascii") line = "<p align=>Line of a large page, with some text to fill it out.</p>\r\n"
        else if (kind == "accents") line = "<p>D\351j\340 v\374 \223caf\351\224 \226 na\357ve \200uro Stra\337e</p>\r\n"
        else line = "<p>Здраво свете, ова е страница на македонски јазик.</p>\r\n"
        for (n = 0; n + length(line) <= size; n += length(line)) printf "%s", line
    }'
}
make_page() { # file kind megabytes
    local file=$1 kind=$2 size=$(($3 * 1024 * 1024))
    case $kind in
        ascii | accents | cyrillic) page_lines "$kind" "$size" >"$file" ;;
        cyrillic-bom) { printf '\357\273\277'; page_lines cyrillic "$size"; } >"$file" ;;
        # The Cyrillic line takes 98 bytes in UTF-8 and 116 in UTF-16.
        utf16le) { printf '\377\376'; page_lines cyrillic $((size * 98 / 116)) | iconv -f UTF-8 -t UTF-16LE; } >"$file" ;;
        utf16be) { printf '\376\377'; page_lines cyrillic $((size * 98 / 116)) | iconv -f UTF-8 -t UTF-16BE; } >"$file" ;;
    esac
}
pages=$work/pages
mkdir "$pages"
for kind in "${kinds[@]}"; do
    for size in 10 50; do
        make_page "$pages/$kind-${size}mb.html" "$kind" "$size"
    done
done
make_page "$pages/page-200mb.html" ascii 200
# A minified page: one line of tags and text with no line break, its words drawn from a vocabulary as
# a real page's are, so that it does not repeat itself.
make_line_page() {
    awk -v size="$2" 'BEGIN {
        srand(7)
        letters = "etaoinshrdlucmfwypvbgkqjxz"
        for (w = 0; w < 3000; w++) {
            len = 2 + int(rand() * rand() * 10)
            word = ""
            for (c = 0; c < len; c++) word = word substr(letters, 1 + int(26 * rand() * rand()), 1)
            vocab[w] = word
        }
        split("p div li a b td", names, " ")
        printf "<html><head><title>Minified page</title></head><body>"
        n = 60
        while (n < size) {
            kind = int(rand() * 6)
            if (kind == 0) open = sprintf("<p class=\"c%d\">", int(rand() * 200))
            else if (kind == 1) open = sprintf("<div id=\"d%d\">", int(rand() * 100000))
            else if (kind == 3) open = sprintf("<a href=\"page%d.html\">", int(rand() * 5000))
            else if (kind == 5) open = "<td align=center>"
            else open = "<" names[kind + 1] ">"
            text = ""
            words = 3 + int(rand() * 25)
            for (i = 0; i < words; i++) text = text (i ? " " : "") vocab[int(3000 * rand() ^ 3)]
            piece = open text (rand() < 0.3 ? "," : ".") "</" names[kind + 1] ">"
            printf "%s", piece
            n += length(piece)
        }
        printf "</body></html>"
    }' >"$1"
}
make_line_page "$pages/line-2mb.html" $((2 * 1024 * 1024))
make_line_page "$pages/line-10mb.html" $((10 * 1024 * 1024))

# Starts the editor in the pages' folder, where the open dialog then starts, so a bare name is typed.
start_editor() {
    drain_events
    (cd "$pages" && exec "$quorvel") >>"$work/quorvel-load.log" 2>&1 &
    editor=$!
    pids+=("$editor")
    next_event Map 30 || { echo "the editor did not show its window" >&2; exit 1; }
    pause 1
    main_window=$(xdotool getactivewindow)
}
stop_editor() {
    kill "$editor" 2>/dev/null || true
    wait "$editor" 2>/dev/null || true
    pause 0.3
}
start_editor

# Presses F1 and sets trip_ms to the time until the About box is mapped; closes the box again.
about_round_trip() {
    local start box
    drain_events
    start=${EPOCHREALTIME/./}
    xdotool key F1
    next_event Map 10 || return 1
    box=$event_window
    trip_ms=$(elapsed_ms "$start" "$event_us")
    pause 0.3
    xdotool key Escape
    next_event Unmap 5 "$box" || return 1
    pause 0.3
}

# Waits until the window manager has given the main window the focus back.
wait_main_active() {
    for _ in $(seq 100); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$main_window" ] && return 0
        next_event Active 0.05 || true
    done
    return 1
}

baseline_runs=()
for _ in 1 2 3; do
    about_round_trip || { echo "F1 showed no About box" >&2; exit 1; }
    baseline_runs+=("$trip_ms")
done
baseline=$(printf '%s\n' "${baseline_runs[@]}" | median)

# F1, then Escape as soon as the About box shows; sets trip_ms to the time from $1 (microseconds, or
# now) until the box is gone again.
round_trip() {
    local start=${1:-${EPOCHREALTIME/./}} box
    xdotool key F1
    next_event Map 300 || { echo "F1 showed no About box" >&2; return 1; }
    box=$event_window
    xdotool key Escape
    next_event Unmap 300 "$box" || { echo "the About box did not close" >&2; return 1; }
    trip_ms=$(elapsed_ms "$start" "$event_us")
    pause 0.3
}

trip_runs=()
for _ in 1 2 3; do
    drain_events
    round_trip || exit 1
    trip_runs+=("$trip_ms")
done
trip_baseline=$(printf '%s\n' "${trip_runs[@]}" | median)

# The editor's processor time so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$editor/stat"; }
tick_ms=$((1000 / $(getconf CLK_TCK)))
# Waits until the editor has stopped working (no processor time used for 0.3 s), for 20 s at most:
# an editor that never stops is charged the whole wait. Sets ticks.
settle() {
    local last tries
    last=$(cpu_ticks)
    for ((tries = 0; tries < 66; tries++)); do
        pause 0.3
        ticks=$(cpu_ticks)
        [ "$ticks" = "$last" ] && return 0
        last=$ticks
    done
}
# The median cost of key $1 pressed $2 times, as the processor time the editor spends on it (to the
# clock tick): round trips through a dialog would add the cost of giving the focus back, which grows
# with the page. Sets key_ms and key_runs.
key_cost() {
    local key=$1 count=$2 costs=() run before
    for ((run = 1; run <= count; run++)); do
        settle
        before=$ticks
        xdotool key "$key"
        settle
        costs+=("$(((ticks - before) * tick_ms))")
    done
    key_ms=$(printf '%s\n' "${costs[@]}" | median)
    key_runs="${costs[*]}"
}
# What a typed key costs where one key alone is below a clock tick: three bursts of 40 keys, each key
# within the pause that starts the page check, and the editor's processor time until 0.2 s after a
# burst divided by its keys (the median of the three). The work that follows the burst (the check) is
# measured apart, as the processor time until the editor is idle again. Sets burst_ms, burst_runs,
# after_ms and after_runs.
burst_cost() {
    local burst=abcdefghijklmnopqrstuvwxyz0123456789abcd costs=() afters=() before typed
    for _ in 1 2 3; do
        settle
        before=$ticks
        xdotool type --delay 40 "$burst"
        pause 0.2
        typed=$(cpu_ticks)
        settle
        costs+=("$(awk -v t="$((typed - before))" -v ms="$tick_ms" -v n="${#burst}" 'BEGIN { printf "%.2f", t * ms / n }')")
        afters+=("$(((ticks - typed) * tick_ms))")
    done
    burst_ms=$(printf '%s\n' "${costs[@]}" | median)
    burst_runs="${costs[*]}"
    after_ms=$(printf '%s\n' "${afters[@]}" | median)
    after_runs="${afters[*]}"
}

# Opens page $1 (a name in the editor's folder); sets open_ms to the time from the open dialog closing until the editor answers F1,
# less the About box's own time. With $2 = trip, the editor's answer is the full round trip instead.
open_page() {
    local page=$1 end=${2:-map} dialog closed_us box
    drain_events
    xdotool key ctrl+o
    next_event Map 10 || { echo "Ctrl+O showed no open dialog" >&2; return 1; }
    dialog=$event_window
    pause 0.5
    xdotool key ctrl+a
    xdotool type --delay 2 "$page"
    # The completion list would keep the keyboard after the dialog has gone: close it first.
    while next_event none 0.3; do :; done
    if ((${#popups[@]})); then
        xdotool key Escape
        while next_event none 0.3; do :; done
    fi
    ((${#popups[@]} == 0)) || { echo "a completion list stayed open" >&2; return 1; }
    xdotool key Return
    next_event Unmap 10 "$dialog" || { echo "the open dialog did not close" >&2; return 1; }
    closed_us=$event_us
    wait_main_active || { echo "the main window did not get the focus back" >&2; return 1; }
    if [ "$end" = trip ]; then
        round_trip "$closed_us" || return 1
        open_ms=$(awk -v ms="$trip_ms" -v base="$trip_baseline" 'BEGIN { v = ms - base; printf "%.1f", v < 0 ? 0 : v }')
        pause 0.5
        return 0
    fi
    xdotool key F1
    next_event Map 300 || { echo "no About box within 300 s" >&2; return 1; }
    box=$event_window
    open_ms=$(awk -v ms="$(elapsed_ms "$closed_us" "$event_us")" -v base="$baseline" \
        'BEGIN { v = ms - base; printf "%.1f", v < 0 ? 0 : v }')
    pause 0.3
    xdotool key Escape
    next_event Unmap 10 "$box" || true
    pause 0.5
}

kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$2/status"; }

echo "Opening page files in the running editor (open dialog closed to the editor answering again;"
echo "the About box's own ${baseline} ms taken off), median of $load_runs opens:"
for kind in "${kinds[@]}"; do
    for size in 10 50; do
        times=()
        for ((run = 1; run <= load_runs; run++)); do
            open_page "$kind-${size}mb.html" || { echo "opening the $kind ${size} MB page failed" >&2; exit 1; }
            times+=("$open_ms")
        done
        goal="(goal: 300 ms)"
        [ "$size" = 50 ] && goal="(goal: 1000 ms)"
        printf '  %-13s %2s MB: %9s ms %-16s runs: %s\n' "$kind" "$size" \
            "$(printf '%s\n' "${times[@]}" | median)" "$goal" "${times[*]}"
    done
done
echo "  resident memory with the last 50 MB page: $(rss_mb "$editor") MB"
stop_editor

# Peak memory: a fresh editor per page, so its high-water mark belongs to that one open.
echo "Peak memory opening each 50 MB page in a fresh editor (goal: peak growth at most 4x the file):"
for kind in "${kinds[@]}"; do
    start_editor
    before=$(kb VmRSS "$editor")
    open_page "$kind-50mb.html" || { echo "opening the $kind 50 MB page failed" >&2; exit 1; }
    peak=$(kb VmHWM "$editor")
    file_kb=$(($(stat -c %s "$pages/$kind-50mb.html") / 1024))
    printf '  %-13s before %6.1f MB, peak %6.1f MB, growth %6.1f MB = %.2fx the file\n' "$kind" \
        "$(awk -v v="$before" 'BEGIN { print v / 1024 }')" "$(awk -v v="$peak" 'BEGIN { print v / 1024 }')" \
        "$(awk -v a="$peak" -v b="$before" 'BEGIN { print (a - b) / 1024 }')" \
        "$(awk -v a="$peak" -v b="$before" -v f="$file_kb" 'BEGIN { print (a - b) / f }')"
    stop_editor
done

start_editor

echo "Long lines and a huge page (opening: round trips, the round trip alone, ${trip_baseline} ms, taken off;"
echo "keys: the editor's processor time, median of 5):"
for size in 2 10; do
    times=()
    for ((run = 1; run <= load_runs; run++)); do
        open_page "line-${size}mb.html" trip || { echo "opening the ${size} MB one-line page failed" >&2; exit 1; }
        times+=("$open_ms")
    done
    goal=$([ "$size" = 2 ] && echo 500 || echo 2500)
    printf '  %2s MB one-line page, open: %9s ms   (goal: within %s ms)   runs: %s\n' "$size" \
        "$(printf '%s\n' "${times[@]}" | median)" "$goal" "${times[*]}"
    xdotool key ctrl+End
    pause 1
    key_cost BackSpace 5 || exit 1
    printf '  %2s MB one-line page, Backspace at its end: %9s ms a key   (goal: under 50 ms)   runs: %s\n' "$size" \
        "$key_ms" "$key_runs"
    key_cost a 5 || exit 1
    printf '  %2s MB one-line page, a typed key (refused, no room): %9s ms a key   runs: %s\n' "$size" "$key_ms" \
        "$key_runs"
done
open_page page-200mb.html trip || { echo "opening the 200 MB page failed" >&2; exit 1; }
printf '  200 MB page, open: %9s ms\n' "$open_ms"
key_cost ctrl+End 1 || exit 1
printf '  200 MB page, Ctrl+End: %9s ms\n' "$key_ms"
key_cost a 5 || exit 1
printf '  200 MB page, a typed key at its end (refused, no room): %9s ms a key   (goal: under 50 ms)   runs: %s\n' \
    "$key_ms" "$key_runs"
stop_editor

# ---- Find and replace ----------------------------------------------------------------------------------

# Typing (bursts of keys, burst_cost) with the find dialog shown and every match in view marked, against
# typing without it, on a page that fits the capacity; then F3 on the 50 MB page: with the dialog hidden (a search of the whole page,
# nothing found) and shown (a match found, then all of them counted for the status line).
page_lines ascii 40000 >"$pages/find-40kb.html"
start_editor
open_page find-40kb.html trip || { echo "opening the 40 KB page failed" >&2; exit 1; }
xdotool key ctrl+Home
burst_cost || exit 1
printf '  find: a typed key, 40 KB page, no dialog: %9s ms a key   runs: %s\n' "$burst_ms" "$burst_runs"
plain_key_ms=$burst_ms
drain_events
xdotool key ctrl+f
next_event Map 10 || { echo "Ctrl+F showed no dialog" >&2; exit 1; }
find_dialog=$event_window
pause 0.5
xdotool type --delay 20 "page"
pause 0.5
# Back to the page, the dialog staying in front with its marks.
xdotool windowactivate --sync "$main_window"
pause 0.5
burst_cost || exit 1
printf '  find: a typed key, 40 KB page, dialog shown, every line marked: %9s ms a key   (goal: as without, %s ms)   runs: %s\n' \
    "$burst_ms" "$plain_key_ms" "$burst_runs"
open_page ascii-50mb.html trip || { echo "opening the 50 MB page failed" >&2; exit 1; }
xdotool windowactivate --sync "$main_window"
pause 0.5
key_cost F3 5 || exit 1
printf '  find: F3 on the 50 MB page, dialog shown, found and every match counted (one a line): %9s ms   (goal: 300 ms)   runs: %s\n' \
    "$key_ms" "$key_runs"
xdotool windowactivate --sync "$find_dialog"
pause 0.3
xdotool key ctrl+a
xdotool type --delay 20 "Lime"
xdotool key Escape
next_event Unmap 5 "$find_dialog" || { echo "Escape did not hide the find dialog" >&2; exit 1; }
wait_main_active || true
key_cost F3 5 || exit 1
printf '  find: F3 on the 50 MB page, dialog hidden, nothing found (the whole page searched): %9s ms   (goal: 50 ms)   runs: %s\n' \
    "$key_ms" "$key_runs"
stop_editor

# ---- Live preview ----------------------------------------------------------------------------------------

preview_bench=$build/bench/preview/quorvel_preview_bench
if [ -x "$preview_bench" ] && command -v chromium >/dev/null; then
    "$preview_bench"
else
    echo "no live preview figures: build with scripts/build.sh and install chromium (scripts/deps.sh test)" >&2
fi

# The server answers only the user who runs Quorvel: at every connection it asks the kernel who owns the far
# end (socket diagnostics over netlink, else /proc/net/tcp). Its cost per connection, beside a whole loopback
# connection (connect, accept, close) without and with it. Goal: a small fraction of a millisecond.
peercheck_bench=$build/bench/preview/bench_peercheck
if [ -x "$peercheck_bench" ]; then
    "$peercheck_bench" --benchmark_format=csv 2>/dev/null | awk -F, '
        /^"BM_PeerCheckSocketDiagnostics"/ { printf "  preview: peer check per connection, socket diagnostics:      %9.1f us   (goal: under 100 us)\n", $3 }
        /^"BM_PeerCheckProcTables"/ { printf "  preview: peer check per connection, /proc/net/tcp fallback:  %9.1f us\n", $3 }
        /^"BM_Connection\/checked:0"/ { printf "  preview: a loopback connection, unchecked:                   %9.1f us\n", $3 }
        /^"BM_Connection\/checked:1"/ { printf "  preview: a loopback connection, checked:                     %9.1f us\n", $3 }'
else
    echo "no peer check figures: build with scripts/build.sh" >&2
fi

# A page fetched from the preview server at its keyed address, every check included: on a new connection
# each time, and on one kept alive (real time per request).
pagefetch_bench=$build/bench/preview/bench_pagefetch
if [ -x "$pagefetch_bench" ]; then
    QT_QPA_PLATFORM=offscreen "$pagefetch_bench" --benchmark_format=csv 2>/dev/null | awk -F, '
        /^"BM_PageFetchNewConnection/ { printf "  preview: a page fetched on a new connection:                %9.1f us\n", $3 }
        /^"BM_PageFetchKeptAlive/ { printf "  preview: a page fetched on a kept-alive connection:         %9.1f us\n", $3 }'
else
    echo "no page fetch figures: build with scripts/build.sh" >&2
fi

# ---- Help while typing ---------------------------------------------------------------------------------

typing_bench=$build/bench/startup/bench_typing
if [ -x "$typing_bench" ]; then
    echo "Help while typing (offscreen, processor time; aids:0 without the typing help and CSS colouring):"
    echo "  (goals: the list after '<' within 30 ms; a typed key at most 1 ms more with the aids; opening as without)"
    "$typing_bench" --benchmark_format=console 2>/dev/null | grep '^BM_'
else
    echo "no typing figures: build with scripts/build.sh" >&2
fi

# ---- The page check and its fixes ----------------------------------------------------------------------

check_bench=$build/bench/core/bench_pagecheck
fix_bench=$build/bench/startup/bench_pagefix
if [ -x "$check_bench" ] && [ -x "$fix_bench" ]; then
    echo "The page check on a 60 KB page with 200 problems (processor time) and a fix chosen with Ctrl+. until"
    echo "its marks are drawn again (offscreen, wall time; goal 100 ms):"
    "$check_bench" --benchmark_filter='BM_CheckPage(NeedingTheTree)?/60$' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=console 2>/dev/null | grep '_median'
    "$fix_bench" --benchmark_format=console 2>/dev/null | grep '^BM_'
else
    echo "no page check figures: build with scripts/build.sh" >&2
fi

# ---- Typing with the page check's marks shown ----------------------------------------------------------

# A 64 KB page (64,000 bytes, so that keys still fit under the capacity) of ordinary lines with 200
# problems Tidy reports among them (misspelt attributes, pictures without alt, bad entities, repeated ids,
# in turn), as bench_pagecheck builds it. Once its marks are drawn, bursts of keys are typed at its end
# (burst_cost): what a key costs with the marks shown, and the check that follows a burst.
make_check_page() { # file bytes problems
    LC_ALL=C awk -v size="$2" -v problems="$3" 'BEGIN {
        good[0] = "<p class=\"c\">Line of a page, with <b>some</b> text &amp; more.</p>\r\n"
        good[1] = "<div><a href=\"page.html\">A link</a> and text after it</div>\r\n"
        good[2] = "<ul><li>one</li><li>two</li></ul>\r\n"
        good[3] = "<table><tr><td>cell</td><td>x</td></tr></table>\r\n"
        bad[0] = "<p clas=\"c\">Misspelt attribute</p>\r\n"
        bad[1] = "<img src=\"a.png\">\r\n"
        bad[2] = "<p>a &bogus; b</p>\r\n"
        bad[3] = "<span id=\"same\">x</span>\r\n"
        page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Page</title>\r\n</head>\r\n<body>\r\n"
        page = page "<span id=\"same\">The first of this id</span>\r\n"
        end = "</body>\r\n</html>\r\n"
        for (i = 0; i < 4; i++) goodBytes += length(good[i])
        every = int(size * 4 / goodBytes / (problems + 1)); if (every < 1) every = 1
        printf "%s", page
        n = length(page); placed = 0
        for (line = 1; ; line++) {
            mistake = line % every == 0 && placed < problems
            next_line = mistake ? bad[placed % 4] : good[line % 4]
            if (n + length(next_line) + length(end) > size) break
            printf "%s", next_line
            n += length(next_line); placed += mistake
        }
        printf "%s", end
    }' >"$1"
}
make_check_page "$pages/check-64kb.html" 64000 200
start_editor
open_page check-64kb.html || { echo "opening the 64 KB page with 200 problems failed" >&2; exit 1; }
xdotool key ctrl+End
burst_cost || exit 1
echo "Typing with the page check's marks shown (64 KB page, 200 problems; the editor's processor time):"
printf '  a key: %9s ms   runs: %s\n' "$burst_ms" "$burst_runs"
printf '  the check after a burst of keys: %9s ms   runs: %s\n' "$after_ms" "$after_runs"
stop_editor
