#!/usr/bin/python3
"""Another workstation holding one lock of a table, written without the program's
code: OFD locks taken with fcntl on the table's .dbf, on the bytes the file format
reserves for them (data/engine/locks.h).

    retenedor.py TABLE.dbf KIND

KIND: abierta (an exclusive open), archivo (the file lock), indice (the index
lock), cabecera (the header lock). Prints "tomado" once the lock is held and
holds it until its standard input ends (the test closes the pipe) or, at the
latest, NUMEROVA_RETENCION_S seconds (30 by default)."""
import fcntl
import os
import select
import struct
import sys

F_OFD_SETLK = 37
LOCK_BASE = 1 << 40
BYTES = {
    "abierta": (LOCK_BASE + 0, 1),
    "cabecera": (LOCK_BASE + 1, 1),
    "indice": (LOCK_BASE + 2, 1),
    "archivo": (LOCK_BASE + 16, 1 << 32),
}


def main():
    path, kind = sys.argv[1], sys.argv[2]
    start, length = BYTES[kind]
    fd = os.open(path, os.O_RDWR)
    # struct flock on Linux x86-64: short l_type, short l_whence, off_t l_start,
    # off_t l_len, pid_t l_pid (0 for OFD locks), padding.
    fl = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, start, length, 0)
    fcntl.fcntl(fd, F_OFD_SETLK, fl)
    print("tomado", flush=True)
    limit = float(os.environ.get("NUMEROVA_RETENCION_S", "30"))
    select.select([sys.stdin], [], [], limit)
    os.close(fd)


if __name__ == "__main__":
    main()
