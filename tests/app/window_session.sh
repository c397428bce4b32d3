#!/usr/bin/env bash
# One session of the real program on the X server named by DISPLAY (the test runs this under xvfb-run):
# start it with a private home, wait for its window, read the window's properties, take a screenshot, ask the
# window to close and wait for the program to end. Prints key=value lines for the test to check.
#
# Usage: window_session.sh PROGRAM WORK_DIR CLOSE_TOOL [window|sigterm|kill] [drag|menu|settle|change|export|steps|click] [X Y ...]
# With sigterm the program is ended by one SIGTERM instead of close requests; with kill by SIGKILL, for a
# session whose edits would make the program ask about saving them. exit_ms is the time from the
# first close request (or the signal) to the program's end. With drag, after the first screenshot the window's
# geometry is reported (geometry=X Y WIDTH HEIGHT), the program's processor time while it sits idle is
# measured (idle_ticks, clock ticks over two seconds), the right button drags across the scene from the point
# DRAG_X DRAG_Y of the window (the caller takes it from the window's layout: beside the start screen) and a
# second screenshot (dragged.png) is taken once the picture changed. With menu, the window is given the screen's size, the start screen is closed and the
# File menu is opened by a click on its title (toolbars.png, menu_status, menu.png).
set -u
program=$1 work=$2 close_tool=$3 close_by=${4:-window} action=${5:-} drag_x=${6:-0} drag_y=${7:-0}
export_args="${6:-0} ${7:-0} ${8:-0} ${9:-0}"
step_args="${*:6}"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/runtime" ${VANTRIC_SESSION_ENV:-} "$program" >"$work/stdout.txt" 2>"$work/stderr.txt" &
pid=$!

# Generous limits: a loaded two-core machine starts the software renderer slowly.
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
    # The window maps before its first frame is presented: take screenshots until one shows a drawn frame.
    shot=failed
    for _ in $(seq 1 300); do
        if import -window "$window" "$work/shot.png" 2>"$work/import.txt"; then
            shot=0
            drawn=$(convert "$work/shot.png" -format '%[fx:maxima.r+maxima.g+maxima.b>0]' info: 2>/dev/null)
            [ "$drawn" = 1 ] && break
        fi
        sleep 0.1
    done
    echo "import_status=$shot"
fi
# Takes screenshots of the window into $2 until one differs from $1, for ten seconds at most; prints 0 when one
# did, else failed.
shot_once_changed() {
    for _ in $(seq 1 100); do
        sleep 0.1
        import -window "$window" "$2" 2>>"$work/import.txt" || continue
        if ! cmp -s <(convert "$1" rgb:-) <(convert "$2" rgb:-); then
            echo 0
            return
        fi
    done
    echo failed
}
if [ -n "$window" ] && [ "$action" = settle ]; then
    sleep 1.5
    settled=failed
    import -window "$window" "$work/shot.png" 2>>"$work/import.txt" && settled=0
    echo "settle_status=$settled"
fi
if [ -n "$window" ] && [ "$action" = change ]; then
    # Content that arrives after the first frame (a load on the job workers): screenshots until the picture
    # changes, then one more once it has had a moment to settle (changed.png; change_status).
    echo "change_status=$(shot_once_changed "$work/shot.png" "$work/changed.png")"
    sleep 1.5
    import -window "$window" "$work/changed.png" 2>>"$work/import.txt"
fi
# The window moved to the screen's corner at its size (1280 x 800) and focused; X, Y, WIDTH and HEIGHT then hold
# its geometry.
window_at_screen_size() {
    xdotool windowmove "$window" 0 0
    xdotool windowsize "$window" 1280 800
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowfocus "$window" 2>/dev/null
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0; }
if [ -n "$window" ] && [ "$action" = drag ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "geometry=$X $Y $WIDTH $HEIGHT"
    # A still window draws nothing more once its first frames are done.
    sleep 1
    before=$(cpu_ticks)
    sleep 2
    echo "idle_ticks=$(( $(cpu_ticks) - before ))"
    cx=$((X + drag_x)) cy=$((Y + drag_y))
    xdotool mousemove "$cx" "$cy"
    sleep 0.2
    xdotool mousedown 3
    for step in $(seq 1 20); do
        xdotool mousemove $((cx + step * 8)) $((cy + step * 3))
        sleep 0.05
    done
    xdotool mouseup 3
    echo "dragged_status=$(shot_once_changed "$work/shot.png" "$work/dragged.png")"
fi
if [ -n "$window" ] && [ "$action" = menu ]; then
    # The window at the screen's size with the start screen closed (Escape) and the pointer on the view
    # toolbar's first button (toolbars.png); then a click on the menu bar's first title, "File", near the
    # window's top-left corner, and a screenshot once the picture differs from the one with the pointer resting
    # on the title (its hover look).
    window_at_screen_size
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    xdotool key Escape
    sleep 0.5
    xdotool mousemove $((X + WIDTH - 21)) $((Y + 195))
    sleep 1
    import -window "$window" "$work/toolbars.png" 2>>"$work/import.txt"
    xdotool mousemove $((X + 28)) $((Y + 12))
    sleep 1
    import -window "$window" "$work/hover.png" 2>>"$work/import.txt"
    xdotool click 1
    echo "menu_status=$(shot_once_changed "$work/hover.png" "$work/menu.png")"
fi
if [ -n "$window" ] && [ "$action" = export ]; then
    # The start screen closed (Escape), a click on the File title and one on the menu's entry, both at points
    # the caller took from the window's layout (EXPORT_ARGS: title x y, entry x y); then a wait of up to twenty
    # seconds for the image the entry's save dialog names (the caller's stand-in dialog answers with a path
    # under the work folder's chosen/), and a screenshot of the window (export_window.png).
    set -- $export_args
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowfocus "$window" 2>/dev/null
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    xdotool key Escape
    sleep 0.5
    xdotool mousemove $((X + $1)) $((Y + $2))
    sleep 0.5
    xdotool click 1
    sleep 1
    xdotool mousemove $((X + $3)) $((Y + $4))
    sleep 0.5
    xdotool click 1
    exported=failed
    for _ in $(seq 1 200); do
        if [ -n "$(ls "$work/chosen" 2>/dev/null)" ]; then
            exported=0
            break
        fi
        sleep 0.1
    done
    sleep 0.5
    echo "export_status=$exported"
    import -window "$window" "$work/export_window.png" 2>>"$work/import.txt"
fi
if [ -n "$window" ] && [ "$action" = steps ]; then
    # The window at the screen's size, then the steps the caller gave, each a word and its arguments, in
    # window pixels: "click X Y" (a left click there), "move X Y" (the pointer moved there without a click, so
    # that what follows the pointer shows), "key NAME" (an xdotool key name) and "shot NAME" (NAME.png once the
    # picture has settled; shot_NAME is 0 when it was taken).
    window_at_screen_size
    set -- $step_args
    while [ $# -gt 0 ]; do
        case $1 in
            click)
                xdotool mousemove $((X + $2)) $((Y + $3))
                sleep 0.3
                xdotool click 1
                sleep 0.3
                shift 3
                ;;
            move)
                xdotool mousemove $((X + $2)) $((Y + $3))
                sleep 0.3
                shift 3
                ;;
            key)
                xdotool key "$2"
                sleep 0.3
                shift 2
                ;;
            shot)
                sleep 1.5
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
    # The window at the screen's size, one left click at X Y percent of it, and the screenshot once the
    # picture has settled (clicked.png).
    window_at_screen_size
    xdotool mousemove $((X + WIDTH * drag_x / 100)) $((Y + HEIGHT * drag_y / 100))
    sleep 0.3
    xdotool click 1
    sleep 0.3
    xdotool mousemove $((X + 5)) $((Y + HEIGHT / 2))
    sleep 2
    clicked=failed
    import -window "$window" "$work/clicked.png" 2>>"$work/import.txt" && clicked=0
    echo "click_status=$clicked"
fi
# Ask the window to close, again every two seconds while the program runs: right after start-up SDL 2.26 on
# Xvfb with the software Vulkan driver was seen to lose a first close request now and then. The number of
# requests it took is reported.
status=timeout
requests=0
asked_at=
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
    elif [ -n "$window" ] && [ $((tick % 20)) -eq 0 ]; then
        [ -z "$asked_at" ] && asked_at=$(date +%s%3N)
        /usr/bin/python3 "$close_tool" "$window" || echo "close_status=$?"
        requests=$((requests + 1))
    fi
    sleep 0.1
done
echo "close_requests=$requests"
[ -n "$asked_at" ] && echo "exit_ms=$(( $(date +%s%3N) - asked_at ))"
if [ "$status" = timeout ]; then kill -9 "$pid" 2>/dev/null; fi
echo "exit=$status"
