# The waits of the window sessions, sourced after the program was started: $idle_file is the file its idle
# report (VANTRIC_TEST_IDLE_REPORT) appends a line to each time a frame was presented and it is idle, $pid the
# program, and $idle_wait_seconds how long a wait lasts unless the caller gives its own. Generous limits: a
# loaded two-core machine draws with the software renderer slowly.

# The number of idle reports so far.
idle_reports() { wc -l <"$idle_file"; }
# Waits until the program has reported being idle more than $1 times: after the input that followed the count.
# Returns 1 when the program ended or $2 seconds ($idle_wait_seconds unless given) passed first, as they do
# while it keeps drawing frame after frame.
idle_timeouts=0
wait_idle() {
    local until=$((SECONDS + ${2:-$idle_wait_seconds}))
    while [ "$SECONDS" -lt "$until" ]; do
        [ "$(idle_reports)" -gt "$1" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    idle_timeouts=$((idle_timeouts + 1))
    return 1
}
# Runs the command (one input to the window) and waits until the program is idle again.
settled() {
    local before
    before=$(idle_reports)
    "$@"
    wait_idle "$before"
}
# The pointer moved to the screen point $1 $2 and a wait until the program has drawn it there; a move to where
# the pointer already is sends the window nothing, so nothing is waited for then.
pointer_to() {
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X $Y" = "$1 $2" ] || settled xdotool mousemove "$1" "$2"
}
