#!/usr/bin/env python3
"""The benchmark's pyserial baseline: the tool's upload as a short Python
script would do it, with time.sleep for the pauses, timing its own writes.

    COM3=DEVICE pyserial_upload.py IMAGE REPORT

The report has the same lines as zavarer-bench-upload's.
"""
import os
import resource
import sys
import time

import serial


def cpu_ns():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return round((usage.ru_utime + usage.ru_stime) * 1e9)


def main():
    image_path, report_path = sys.argv[1:]
    with open(image_path, "rb") as image_file:
        image = image_file.read(65536)
    frames = (len(image) + 127) // 128
    image = image.ljust(frames * 128, b"\xff")
    writes = []

    def send(value):
        start = time.monotonic_ns()
        port.write(bytes((value,)))
        writes.append((start, time.monotonic_ns()))

    cpu_at_open = cpu_ns()
    opened = time.monotonic_ns()
    port = serial.Serial(os.environ["COM3"], 38400, bytesize=8, parity="N", stopbits=1)
    for block in range(frames):
        send(ord("0"))
        time.sleep(0.005)
        send(block & 0xFF)
        time.sleep(0.005)
        for value in image[block * 128:(block + 1) * 128]:
            time.sleep(0.001)
            send(value)
        done = (block + 1) * 128
        bars = min(done * 40 // len(image), 40)
        percent = min(done * 100 // len(image), 100)
        sys.stdout.write("\rUploading (0): [%s%s] %d%%" % ("|" * bars, " " * (40 - bars), percent))
        sys.stdout.flush()
        time.sleep(0.5)
    closing = time.monotonic_ns()
    port.close()
    closed = time.monotonic_ns()
    cpu = cpu_ns() - cpu_at_open

    with open(report_path, "w") as report:
        report.write("status 0\nopen %d\n" % opened)
        report.writelines("write %d %d\n" % write for write in writes)
        report.write("close %d %d\n" % (closing, closed))
        report.write("cpu_ns %d\n" % cpu)
        report.write("peak_kib %d\n" % resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
        report.write("allocations -1\n")


if __name__ == "__main__":
    main()
