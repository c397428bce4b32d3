#!/usr/bin/env bash
# Drives one run of the real program on the X server named by DISPLAY (the test runs this under xvfb-run)
# through a list of steps, with a private home and no session bus, so that file dialogs go to the zenity
# fallback: WORK/bin/zenity, written by the test, prints its answers. VANTRIC_SESSION_ENV adds NAME=VALUE
# words to the program's environment (a session bus, for one). Prints key=value lines.
#
# Usage: project_window_session.sh PROGRAM WORK CLOSE_TOOL STEP...
# Steps: shot:NAME (a screenshot WORK/NAME.png a moment later, once a frame is drawn), click:N:DX:DY[:UNTIL] (N left clicks in a
# row at that offset from the window's centre; with UNTIL, again every few seconds until UNTIL holds: a path
# that exists, or log text as "log=TEXT"; a loaded machine draws the software-rendered frames slowly enough to
# miss a click now and then), file:PATH (wait until it exists), log:TEXT (wait until the program's log holds
# it), title:NAME (the window's title as title_NAME), fill (the window moved to the screen's top-left corner and
# given the screen's size, so that the wide dialogs fit), wheel:N:DX:DY (N wheel steps down at that offset),
# close (close requests until the program ends).
set -u
program=$1 work=$2 close_tool=$3
shift 3
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
env -i PATH="$work/bin:$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" XDG_CURRENT_DESKTOP=GNOME LANG=C.UTF-8 \
    ${VANTRIC_SESSION_ENV:-} "$program" >>"$work/stdout.txt" 2>>"$work/stderr.txt" &
pid=$!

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

for step in "$@"; do
    kind=${step%%:*} arg=${step#*:}
    case $kind in
        shot)
            # The step before may have just seen its outcome logged: give the frame that shows it time to come.
            sleep 1.5
            result=failed
            for _ in $(seq 1 300); do
                if import -window "$window" "$work/$arg.png" 2>>"$work/import.txt"; then
                    drawn=$(convert "$work/$arg.png" -format '%[fx:maxima.r+maxima.g+maxima.b>0]' info: 2>/dev/null)
                    if [ "$drawn" = 1 ]; then result=0; break; fi
                fi
                sleep 0.1
            done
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
                # The interface sees the pointer over the target for a few frames before the click.
                xdotool mousemove $((X + WIDTH / 2 + dx)) $((Y + HEIGHT / 2 + dy))
                sleep 0.8
                xdotool click --repeat "$count" --delay 120 1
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
            xdotool windowmove "$window" 0 0
            xdotool windowsize "$window" 1600 1000
            sleep 2
            eval "$(xdotool getwindowgeometry --shell "$window")"
            echo "filled=$X $Y $WIDTH $HEIGHT"
            ;;
        wheel)
            count=${arg%%:*} rest=${arg#*:}
            dx=${rest%%:*} dy=${rest#*:}
            xdotool mousemove $((X + WIDTH / 2 + dx)) $((Y + HEIGHT / 2 + dy))
            sleep 0.8
            xdotool click --repeat "$count" --delay 120 5
            sleep 0.8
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
