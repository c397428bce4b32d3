#!/usr/bin/env bash
# Drives one run of the real program on the X server named by DISPLAY (the test runs this under xvfb-run)
# through a list of steps, with a private home and no session bus, so that file dialogs go to the zenity
# fallback: WORK/bin/zenity, written by the test, prints its answers. VANTRIC_SESSION_ENV adds NAME=VALUE
# words to the program's environment (a session bus, for one). Prints key=value lines.
#
# The program runs with its idle report on (VANTRIC_TEST_IDLE_REPORT): it appends a line to WORK/idle.txt each
# time it has presented a frame and has nothing left to do, no job, save or file dialog outstanding. The steps
# pace themselves by it: an input is followed by a wait for the next such line, and a screenshot is taken once
# the program has caught up with every input before it. idle_timeouts counts the waits that ended without one.
#
# Usage: project_window_session.sh PROGRAM WORK CLOSE_TOOL STEP...
# Steps: shot:NAME (a screenshot WORK/NAME.png of the finished picture), click:N:DX:DY[:UNTIL] (N left clicks in
# a row at that offset from the window's centre; with UNTIL, again until UNTIL holds: a path that exists, or
# log text as "log=TEXT"; a click that the program takes during a frame of an earlier input's outcome can be
# lost), file:PATH (wait until it exists), log:TEXT (wait until the program's log holds it), title:NAME (the
# window's title as title_NAME), fill (the window moved to the screen's top-left corner and given the screen's
# size, so that the wide dialogs fit), wheel:N:DX:DY (N wheel steps down at that offset), close (close requests
# until the program ends).
set -u
program=$1 work=$2 close_tool=$3
shift 3
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
idle_file="$work/idle.txt"
: >"$idle_file"
env -i PATH="$work/bin:$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" XDG_CURRENT_DESKTOP=GNOME LANG=C.UTF-8 \
    VANTRIC_TEST_IDLE_REPORT="$idle_file" ${VANTRIC_SESSION_ENV:-} \
    "$program" >>"$work/stdout.txt" 2>>"$work/stderr.txt" &
pid=$!

# Waits of 30 s unless a call gives its own: an import's job runs before the program is idle again.
idle_wait_seconds=30
# shellcheck source=idle_wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/idle_wait.sh"
# Waits until the program has caught up with every input so far and drawn what they led to: the pointer nudged
# one pixel and back (every hover stays as it was) makes it draw once more, and the idle report after that can
# only come once the earlier inputs, and the jobs, saves and dialogs they started, are done and drawn. Used
# after inputs sent in a burst (a double click, whose first click may be reported idle on its own) and before
# a screenshot.
caught_up() {
    settled xdotool mousemove_relative 1 0 mousemove_relative -- -1 0
}

window=
for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --class io.vantric.Vantric 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
echo "window=$window"
[ -z "$window" ] && exit 0
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "geometry=$X $Y $WIDTH $HEIGHT"
logs="$work/home/.config/vantric/logs"
# The window maps before its first frame is presented: the steps start with the first finished picture.
wait_idle 0 60
# Whether the pointer has been put into the window: until then a nudge reaches no window.
pointed=

for step in "$@"; do
    kind=${step%%:*} arg=${step#*:}
    case $kind in
        shot)
            [ -n "$pointed" ] && caught_up
            result=failed
            if import -window "$window" "$work/$arg.png" 2>>"$work/import.txt"; then
                drawn=$(convert "$work/$arg.png" -format '%[fx:maxima.r+maxima.g+maxima.b>0]' info: 2>/dev/null)
                [ "$drawn" = 1 ] && result=0
            fi
            echo "shot_$arg=$result"
            ;;
        click)
            count=${arg%%:*} rest=${arg#*:}
            dx=${rest%%:*} rest=${rest#*:}
            dy=${rest%%:*} until=
            [ "$rest" != "$dy" ] && until=${rest#*:}
            holds() {
                case $until in
                    "") return 0 ;;
                    log=*) grep -qsF -- "${until#log=}" "$logs"/* ;;
                    *) [ -e "$until" ] ;;
                esac
            }
            result=timeout
            for _ in $(seq 1 12); do
                pointer_to $((X + WIDTH / 2 + dx)) $((Y + HEIGHT / 2 + dy))
                pointed=1
                if [ "$count" = 1 ]; then
                    settled xdotool click 1
                else
                    xdotool click --repeat "$count" --delay 120 1
                    caught_up
                fi
                # The log is written by a thread of its own, a moment after the frame that logged.
                for _ in $(seq 1 50); do
                    holds && break
                    sleep 0.1
                done
                if holds; then result=0; break; fi
            done
            echo "click=$result"
            ;;
        file)
            result=timeout
            for _ in $(seq 1 600); do
                if [ -e "$arg" ]; then result=0; break; fi
                sleep 0.1
            done
            echo "file_$(basename "$arg")=$result"
            ;;
        log)
            result=timeout
            for _ in $(seq 1 600); do
                if grep -qsF -- "$arg" "$logs"/*; then result=0; break; fi
                sleep 0.1
            done
            echo "log=$result $arg"
            ;;
        fill)
            before=$(idle_reports)
            xdotool windowmove "$window" 0 0
            xdotool windowsize "$window" 1600 1000
            wait_idle "$before"
            eval "$(xdotool getwindowgeometry --shell "$window")"
            echo "filled=$X $Y $WIDTH $HEIGHT"
            ;;
        wheel)
            count=${arg%%:*} rest=${arg#*:}
            dx=${rest%%:*} dy=${rest#*:}
            pointer_to $((X + WIDTH / 2 + dx)) $((Y + HEIGHT / 2 + dy))
            pointed=1
            for _ in $(seq 1 "$count"); do settled xdotool click 5; done
            ;;
        title)
            echo "title_$arg=$(xprop -id "$window" WM_NAME 2>/dev/null | sed 's/^WM_NAME([^)]*) = //')"
            ;;
        close)
            status=timeout
            for tick in $(seq 0 599); do
                if ! kill -0 "$pid" 2>/dev/null; then
                    wait "$pid"
                    status=$?
                    break
                fi
                [ $((tick % 20)) -eq 0 ] && /usr/bin/python3 "$close_tool" "$window"
                sleep 0.1
            done
            [ "$status" = timeout ] && kill -9 "$pid" 2>/dev/null
            echo "exit=$status"
            ;;
    esac
done
echo "idle_timeouts=$idle_timeouts"
