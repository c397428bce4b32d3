#!/usr/bin/python3
"""The peer of the side-by-side DXF timings: ezdxf's readfile of one drawing, timed inside Python (the
interpreter's start and the import of ezdxf left out), on Python's one thread. Prints the threads, then the
seconds.

Usage: ezdxf_read.py FILE
"""
import sys
import time

import ezdxf

start = time.perf_counter()
ezdxf.readfile(sys.argv[1])
seconds = time.perf_counter() - start
print(f"threads 1\n{seconds:.4f}")
