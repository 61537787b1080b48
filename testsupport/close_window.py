#!/usr/bin/env python3
"""close_window.py WINDOW_ID: asks a top-level window to close as a window
manager's close button does (a WM_DELETE_WINDOW client message), so the program
goes through its normal end rather than being killed."""
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
win = d.create_resource_object("window", int(sys.argv[1], 0))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
msg = event.ClientMessage(window=win, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
win.send_event(msg, event_mask=X.NoEventMask)
d.flush()
