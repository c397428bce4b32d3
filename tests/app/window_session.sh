#!/usr/bin/env bash
# One session of the real program on the X server named by DISPLAY (the test runs this under xvfb-run):
# start it with a private home, wait for its window and its first finished picture, read the window's
# properties, take a screenshot, ask the window to close and wait for the program to end. Prints key=value
# lines for the test to check.
#
# The program runs with its idle report on (VANTRIC_TEST_IDLE_REPORT): it appends a line to WORK/idle.txt each
# time it has presented a frame and has nothing left to do. Every input below is followed by a wait for the
# next such line, and every screenshot is taken then, so that none shows a half-drawn frame; idle_timeouts
# counts the waits that ended without one.
#
# Usage: window_session.sh PROGRAM WORK_DIR CLOSE_TOOL [window|sigterm|kill|save] [drag|menu|settle|export|steps|click] [X Y ...]
# With sigterm the program is ended by one SIGTERM instead of close requests; with kill by SIGKILL, for a
# session whose edits would make the program ask about saving them; with save by one close request and Enter
# on the unsaved-changes question it asks then ("Save and Exit"). exit_ms is the time from the first close
# request (or the signal) to the program's end. With drag, after the first screenshot the window's geometry is
# reported (geometry=X Y WIDTH HEIGHT), the program's processor time while it sits idle is measured
# (idle_ticks, clock ticks over two seconds), the right button drags across the scene from the point DRAG_X
# DRAG_Y of the window (the caller takes it from the window's layout: beside the start screen) and a second
# screenshot (dragged.png) is taken once the program is idle again. With menu, the window is given the screen's
# size, the start screen is closed and the File menu is opened by a click on its title (toolbars.png,
# menu_status, menu.png).
set -u
program=$1 work=$2 close_tool=$3 close_by=${4:-window} action=${5:-} drag_x=${6:-0} drag_y=${7:-0}
export_args="${6:-0} ${7:-0} ${8:-0} ${9:-0}"
step_args="${*:6}"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
idle_file="$work/idle.txt"
: >"$idle_file"
env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/runtime" VANTRIC_TEST_IDLE_REPORT="$idle_file" ${VANTRIC_SESSION_ENV:-} \
    "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
pid=$!

# Waits of 10 s unless a call gives its own: see idle_wait.sh.
idle_wait_seconds=10
# shellcheck source=idle_wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/idle_wait.sh"

window=
for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --class io.vantric.Vantric 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
echo "window=$window"
if [ -n "$window" ]; then
    xprop -id "$window" WM_CLASS WM_NAME WM_NORMAL_HINTS >"$work/xprop.txt" 2>&1
    # The window maps before its first frame is presented: the first screenshot waits for the first finished
    # picture.
    shot=failed
    wait_idle 0 60
    import -window "$window" "$work/shot.png" 2>"$work/import.txt" && shot=0
    echo "import_status=$shot"
fi
# A screenshot of the window into $1 and whether it differs from the picture $2: prints 0 when it does, else
# failed.
shot_differs() {
    if import -window "$window" "$1" 2>>"$work/import.txt" && ! cmp -s <(convert "$1" rgb:-) <(convert "$2" rgb:-); then
        echo 0
    else
        echo failed
    fi
}
if [ -n "$window" ] && [ "$action" = settle ]; then
    # Windows that measure themselves in their first frames show once the program is idle: the first
    # screenshot already holds them; it is taken again to say so.
    settled=failed
    import -window "$window" "$work/shot.png" 2>>"$work/import.txt" && settled=0
    echo "settle_status=$settled"
fi
# The window moved to the screen's corner at its size (1280 x 800) and focused; X, Y, WIDTH and HEIGHT then hold
# its geometry.
window_at_screen_size() {
    local before
    before=$(idle_reports)
    xdotool windowfocus "$window" 2>/dev/null
    eval "$(xdotool getwindowgeometry --shell "$window")"
    if [ "$X $Y $WIDTH $HEIGHT" != "0 0 1280 800" ]; then
        xdotool windowmove "$window" 0 0
        xdotool windowsize "$window" 1280 800
        wait_idle "$before"
        eval "$(xdotool getwindowgeometry --shell "$window")"
    fi
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0; }
if [ -n "$window" ] && [ "$action" = drag ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "geometry=$X $Y $WIDTH $HEIGHT"
    # A still window draws nothing more once its first frames are done.
    before=$(cpu_ticks)
    sleep 2
    echo "idle_ticks=$(( $(cpu_ticks) - before ))"
    cx=$((X + drag_x)) cy=$((Y + drag_y))
    pointer_to "$cx" "$cy"
    # The drag's own pace: twenty steps of the pointer, a twentieth of a second apart.
    xdotool mousedown 3
    for step in $(seq 1 20); do
        xdotool mousemove $((cx + step * 8)) $((cy + step * 3))
        sleep 0.05
    done
    settled xdotool mouseup 3
    echo "dragged_status=$(shot_differs "$work/dragged.png" "$work/shot.png")"
fi
if [ -n "$window" ] && [ "$action" = menu ]; then
    # The window at the screen's size with the start screen closed (Escape) and the pointer on the view
    # toolbar's first button (toolbars.png); then a click on the menu bar's first title, "File", near the
    # window's top-left corner, and a screenshot of the menu it opens, compared with the one with the pointer
    # resting on the title (its hover look).
    window_at_screen_size
    pointer_to $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    settled xdotool key Escape
    pointer_to $((X + WIDTH - 21)) $((Y + 195))
    import -window "$window" "$work/toolbars.png" 2>>"$work/import.txt"
    pointer_to $((X + 28)) $((Y + 12))
    import -window "$window" "$work/hover.png" 2>>"$work/import.txt"
    settled xdotool click 1
    echo "menu_status=$(shot_differs "$work/menu.png" "$work/hover.png")"
fi
if [ -n "$window" ] && [ "$action" = export ]; then
    # The start screen closed (Escape), a click on the File title and one on the menu's entry, both at points
    # the caller took from the window's layout (EXPORT_ARGS: title x y, entry x y); then a wait of up to twenty
    # seconds for the image the entry's save dialog names (the caller's stand-in dialog answers with a path
    # under the work folder's chosen/), and a screenshot of the window once the program is idle
    # (export_window.png).
    set -- $export_args
    eval "$(xdotool getwindowgeometry --shell "$window")"
    before=$(idle_reports)
    xdotool windowfocus "$window" 2>/dev/null
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    xdotool key Escape
    wait_idle "$before"
    pointer_to $((X + $1)) $((Y + $2))
    settled xdotool click 1
    pointer_to $((X + $3)) $((Y + $4))
    settled xdotool click 1
    exported=failed
    for _ in $(seq 1 200); do
        if [ -n "$(ls "$work/chosen" 2>/dev/null)" ]; then
            exported=0
            break
        fi
        sleep 0.1
    done
    echo "export_status=$exported"
    import -window "$window" "$work/export_window.png" 2>>"$work/import.txt"
fi
if [ -n "$window" ] && [ "$action" = steps ]; then
    # The window at the screen's size, then the steps the caller gave, each a word and its arguments, in
    # window pixels: "click X Y" (a left click there), "move X Y" (the pointer moved there without a click, so
    # that what follows the pointer shows), "key NAME" (an xdotool key name), "keys N NAME..." (N key names
    # pressed without a pause), "idle NAME" (the processor time of two still seconds as idle_NAME) and "shot
    # NAME" (NAME.png; shot_NAME is 0 when it was taken). Each input is followed by a wait until the program is
    # idle again.
    window_at_screen_size
    set -- $step_args
    while [ $# -gt 0 ]; do
        case $1 in
            click)
                pointer_to $((X + $2)) $((Y + $3))
                settled xdotool click 1
                shift 3
                ;;
            move)
                pointer_to $((X + $2)) $((Y + $3))
                shift 3
                ;;
            key)
                settled xdotool key "$2"
                shift 2
                ;;
            keys)
                # "keys N NAME...": N keys pressed in one go, faster than the frames are drawn.
                count=$2
                shift 2
                settled xdotool key --delay 0 "${@:1:$count}"
                shift "$count"
                ;;
            idle)
                # The program's processor time while nothing happens, in clock ticks over two seconds
                # (idle_NAME): a still window draws nothing.
                ticks_before=$(cpu_ticks)
                sleep 2
                echo "idle_$2=$(( $(cpu_ticks) - ticks_before ))"
                shift 2
                ;;
            shot)
                taken=failed
                import -window "$window" "$work/$2.png" 2>>"$work/import.txt" && taken=0
                echo "shot_$2=$taken"
                shift 2
                ;;
            *)
                echo "step_error=$1"
                break
                ;;
        esac
    done
fi
if [ -n "$window" ] && [ "$action" = click ]; then
    # The window at the screen's size, one left click at X Y percent of it, the pointer moved aside, and the
    # screenshot once the program is idle (clicked.png).
    window_at_screen_size
    pointer_to $((X + WIDTH * drag_x / 100)) $((Y + HEIGHT * drag_y / 100))
    settled xdotool click 1
    pointer_to $((X + 5)) $((Y + HEIGHT / 2))
    clicked=failed
    import -window "$window" "$work/clicked.png" 2>>"$work/import.txt" && clicked=0
    echo "click_status=$clicked"
fi
# Ask the window to close, again every two seconds while the program runs: right after start-up SDL 2.26 on
# Xvfb with the software Vulkan driver was seen to lose a first close request now and then. The number of
# requests it took is reported. With save, Enter once the question a request raises is drawn.
status=timeout
requests=0
asked_at=
answered=
for tick in $(seq 0 599); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        break
    fi
    if [ "$close_by" = sigterm ] || [ "$close_by" = kill ]; then
        if [ -z "$asked_at" ]; then
            asked_at=$(date +%s%3N)
            kill "-$([ "$close_by" = kill ] && echo KILL || echo TERM)" "$pid"
            requests=1
        fi
    elif [ "$close_by" = save ]; then
        # The close request is repeated, as below, until the program has logged it (a lost one leaves no
        # question to answer); Enter then answers the question once it is drawn.
        if [ -z "$answered" ] && [ -n "$window" ] && [ $((tick % 20)) -eq 0 ]; then
            [ -z "$asked_at" ] && asked_at=$(date +%s%3N)
            before=$(idle_reports)
            /usr/bin/python3 "$close_tool" "$window" || echo "close_status=$?"
            requests=$((requests + 1))
            wait_idle "$before"
            if grep -qs "User requested exit" "$work"/home/.config/vantric/logs/*; then
                answered=1
                xdotool windowfocus "$window" 2>/dev/null
                xdotool key Return
            fi
        fi
    elif [ -n "$window" ] && [ $((tick % 20)) -eq 0 ]; then
        [ -z "$asked_at" ] && asked_at=$(date +%s%3N)
        /usr/bin/python3 "$close_tool" "$window" || echo "close_status=$?"
        requests=$((requests + 1))
    fi
    sleep 0.1
done
echo "close_requests=$requests"
[ -n "$asked_at" ] && echo "exit_ms=$(( $(date +%s%3N) - asked_at ))"
echo "idle_timeouts=$idle_timeouts"
if [ "$status" = timeout ]; then kill -9 "$pid" 2>/dev/null; fi
echo "exit=$status"
