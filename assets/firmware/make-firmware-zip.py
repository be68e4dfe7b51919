#!/usr/bin/env python3
"""Writes the shipped firmware archive: make-firmware-zip.py OUTPUT [FILE...] stores each FILE at
the archive's top level. The application ships no device firmware, so the build gives none."""
import os
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sys.argv[2:]:
        archive.write(path, os.path.basename(path))
