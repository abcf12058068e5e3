#!/usr/bin/python3
"""Records the listings in this folder: what curl prints for a folder URL of a real server on 127.0.0.1.

Builds one small folder tree, serves it with pyftpdlib (../ftp_server.py) and, when run as root, with
vsftpd (../vsftpd_server.py, implicit TLS), and saves curl's standard output byte for byte. Run it with
Debian's interpreter (/usr/bin/python3, which has pyftpdlib): /usr/bin/python3 record.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.dirname(HERE)
OLD = time.mktime((2023, 1, 10, 12, 0, 0, 0, 0, -1))  # listed with a year
RECENT = time.time() - 86400  # listed with a time of day


def fill(root):
    """The tree both servers list: names with spaces, non-ASCII names, a folder and a link."""
    files = {
        "notes.txt": 1234,
        "two  spaces.txt": 5,
        "R\u00e9sum\u00e9 2024.pdf": 77,
        "\u65e5\u672c\u8a9e.txt": 3,
        "recent.log": 42,
    }
    for name, size in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"x" * size)
        os.utime(os.path.join(root, name), (OLD, RECENT if name == "recent.log" else OLD))
    os.mkdir(os.path.join(root, "photos"))
    os.utime(os.path.join(root, "photos"), (OLD, OLD))
    os.symlink("photos", os.path.join(root, "latest"))


def start(command):
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    facts = {}
    for line in process.stdout:
        key, _, value = line.strip().partition(" ")
        facts[key] = value
        if key in ("PORT", "SKIP", "ERROR"):
            break
    return process, facts


def record(url, target, extra=()):
    output = subprocess.run(["/usr/bin/curl", "--silent", "--show-error", *extra, url],
                            check=True, capture_output=True).stdout
    with open(os.path.join(HERE, target), "wb") as f:
        f.write(output)
    print("recorded", target, len(output), "bytes")


def main():
    work = tempfile.mkdtemp()
    try:
        fill(work)
        server, facts = start([sys.executable, os.path.join(SUPPORT, "ftp_server.py"), "--root", work])
        try:
            record("ftp://tester:secret@127.0.0.1:%s/" % facts["PORT"], "pyftpdlib-unix.txt")
        finally:
            server.terminate()
            server.wait()

        server, facts = start([sys.executable, os.path.join(SUPPORT, "vsftpd_server.py")])
        try:
            if "PORT" not in facts:
                print("vsftpd skipped:", facts)
                return 0
            fill(facts["ROOT"])
            url = "ftps://%s:%s@127.0.0.1:%s/" % (facts["USER"], facts["PASSWORD"], facts["PORT"])
            record(url, "vsftpd-unix.txt", ("--insecure",))
        finally:
            server.terminate()
            server.wait()
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
