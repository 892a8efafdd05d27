#!/usr/bin/env python3
"""Writes the archives beside this script once, with Python's own zipfile (not run by any test).

descriptor.zip: deflate entries written to a stream that cannot seek, so every local header
carries flag bit 3 and zero sizes, with the sizes in a data descriptor after the data.
comment.zip: a stored archive whose end record is followed by a 65,535-byte comment.
"""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST = """format_version = 13
id = "{id}"
version = "1.0.0"
name = "Made by zipfile"

[[target]]
game_id = "SLUS-00000"
"""


class Unseekable(io.RawIOBase):
    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, b):
        self.sink.write(b)
        return len(b)


def descriptor():
    sink = io.BytesIO()
    with zipfile.ZipFile(Unseekable(sink), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("manifest.toml", MANIFEST.format(id="descriptor"))
        z.writestr("data/notes.txt", "notes " * 200)
    with open(os.path.join(HERE, "descriptor.zip"), "wb") as f:
        f.write(sink.getvalue())


def comment():
    path = os.path.join(HERE, "comment.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr("manifest.toml", MANIFEST.format(id="comment"))
        z.comment = b"c" * 65535


if __name__ == "__main__":
    descriptor()
    comment()
