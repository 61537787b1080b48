#!/usr/bin/env python3
# plantar.py RULE...
# What a hostile member of the group does to a preparation while it runs: each
# RULE waits for a name to appear in a folder (inotify, so it acts within the
# moment, no polling) and then puts something of its own under a name, the one
# that appeared or another: whatever is there is renamed away first (a folder
# renamed within its parent needs no write on itself), then a link, a FIFO or a
# folder of its own is made in its place. Each rule acts once. "ready" is written
# on stdout once every folder is watched; the caller ends the planter.
#
#   RULE = WATCHED|EVENT|PATTERN|FOLDER|ACTION|NAME|TARGET
#     EVENT   create | moved (a name moved into WATCHED)
#     PATTERN a glob the name that appeared must match
#     ACTION  link (to TARGET) | fifo | dir
#     NAME    the name in FOLDER to act on; = for the name that appeared
import ctypes
import fnmatch
import os
import struct
import sys

libc = ctypes.CDLL(None, use_errno=True)
IN_CREATE, IN_MOVED_TO = 0x100, 0x80
EVENTS = {"create": IN_CREATE, "moved": IN_MOVED_TO}

rules = [r.split("|") for r in sys.argv[1:]]
fd = libc.inotify_init()
if fd < 0:
    sys.exit("inotify_init: %s" % os.strerror(ctypes.get_errno()))
watches = {}
for watched in {r[0] for r in rules}:
    wd = libc.inotify_add_watch(fd, watched.encode(), IN_CREATE | IN_MOVED_TO)
    if wd < 0:
        sys.exit("inotify_add_watch %s: %s" % (watched, os.strerror(ctypes.get_errno())))
    watches[wd] = watched
print("ready", flush=True)

done = set()


def act(folder, action, name, target):
    path = os.path.join(folder, name)
    try:
        os.rename(path, "%s.quitada.%d" % (path, os.getpid()))
    except OSError:
        pass
    try:
        if action == "link":
            os.symlink(target, path)
        elif action == "fifo":
            os.mkfifo(path, 0o666)
        elif action == "dir":
            os.mkdir(path, 0o777)
    except OSError:
        pass


while len(done) < len(rules):
    data = os.read(fd, 65536)
    offset = 0
    while offset < len(data):
        wd, mask, _, length = struct.unpack_from("iIII", data, offset)
        name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
        offset += 16 + length
        for i, (watched, event, pattern, folder, action, target_name, target) in enumerate(rules):
            if i in done or watches.get(wd) != watched or not mask & EVENTS[event]:
                continue
            if not fnmatch.fnmatchcase(name, pattern):
                continue
            done.add(i)
            act(folder, action, name if target_name == "=" else target_name, target)
