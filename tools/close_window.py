#!/usr/bin/python3
"""Asks an X11 window to close, as a window manager's close button does: a WM_DELETE_WINDOW client message.

Usage: close_window.py WINDOW_ID   (decimal or 0x-prefixed; DISPLAY names the server)
"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    window_id = int(sys.argv[1], 0)
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.flush()
    d.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
