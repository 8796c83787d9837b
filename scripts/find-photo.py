#!/usr/bin/env python3
"""Finds the photo that Tessaly shows in a screenshot (a binary PPM).

The canvas draws a one-pixel black frame around a photo that is smaller than
the view: the longest horizontal black runs are its top and bottom edges.
Prints the photo's left and top screen position and its zoom factor.
Usage: find-photo.py SCREEN.ppm IMAGE_WIDTH IMAGE_HEIGHT
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def main():
    path, image_width, image_height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    width, height, pixels = read_ppm(path)
    runs = []  # (length, start x, y)
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        x = 0
        while x < width:
            if row[3 * x:3 * x + 3] == b"\0\0\0":
                start = x
                while x < width and row[3 * x:3 * x + 3] == b"\0\0\0":
                    x += 1
                runs.append((x - start, start, y))
            else:
                x += 1
    runs.sort(reverse=True)
    length, left, top = runs[0]
    scale = (length - 2) / image_width
    edges = [r for r in runs if r[0] == length]
    top = min(r[2] for r in edges) + 1
    print(left + 1, top, scale)


if __name__ == "__main__":
    main()
