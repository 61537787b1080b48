"""numerova-db append against a table whose header lock another program holds.

The holder is written without the engine: a child python3 that takes a read lock
on the header byte with F_OFD_SETLK, says so on its stdout and keeps it until its
stdin closes. The append must end with the busy error within a few seconds, leave
the table as it was, and go through once the holder lets go.

usage: append_busy.py NUMEROVA_DB
"""
import os
import subprocess
import sys
import tempfile
import time

DB = sys.argv[1]
HEADER_LOCK = (1 << 40) + 1  # data/engine/locks.h: kLockBase + 1

HOLDER = r"""
import fcntl, struct, sys
F_OFD_SETLK = getattr(fcntl, "F_OFD_SETLK", 37)
fd = open(sys.argv[1], "rb+")
# struct flock: l_type, l_whence, (pad), l_start, l_len, l_pid, (pad)
fcntl.fcntl(fd, F_OFD_SETLK, struct.pack("hh4xqqi4x", fcntl.F_RDLCK, 0, int(sys.argv[2]), 1, 0))
print("held", flush=True)
sys.stdin.read()
"""


def db(*args, env):
    started = time.monotonic()
    r = subprocess.run([DB, *args], capture_output=True, text=True, timeout=60, env=env)
    return r, time.monotonic() - started


def main():
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        for memo in (False, True):
            table = os.path.join(home, "notas" if memo else "cuentas")
            fields = ["ID:N:8"] + (["NOTA:M"] if memo else [])
            r, _ = db("create", table, *fields, env=env)
            assert r.returncode == 0, r.stderr
            values = ["ID=1"] + (["NOTA=hola"] if memo else [])
            holder = subprocess.Popen([sys.executable, "-c", HOLDER, table + ".dbf", str(HEADER_LOCK)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                assert holder.stdout.readline().strip() == "held"
                r, took = db("append", table, *values, env=env)
                name = os.path.basename(table)
                if r.returncode != 1 or "busy" not in r.stderr or name not in r.stderr:
                    failures.append(f"{name}: append with the header held: exit {r.returncode}, "
                                    f"{r.stderr.strip()!r}")
                if took > 8:
                    failures.append(f"{name}: append with the header held took {took:.1f} s")
                r, _ = db("dump", table, env=env)
                count = len([l for l in r.stdout.splitlines() if l.strip()])
            finally:
                holder.stdin.close()
                holder.wait(timeout=60)
            r, _ = db("append", table, *values, env=env)
            if r.returncode != 0:
                failures.append(f"{table}: append once the holder let go: exit {r.returncode}, {r.stderr.strip()!r}")
            r, _ = db("dump", table, env=env)
            after = len([l for l in r.stdout.splitlines() if l.strip()])
            if after != count + 1:
                failures.append(f"{table}: records listed before and after the append: {count}, {after}")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
