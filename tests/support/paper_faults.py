#!/usr/bin/env python3
"""Reads a PDF's drawing back through `mutool trace` and prints what a person would see
wrong on paper, one line a fault:

- a glyph that reaches past the clip around it (the reader sees part of a number);
- a glyph over a stroked frame line (text touching or crossing its frame);
- two separate texts over each other.

Exit 0 when it ran (faults or not), 2 when it could not read the PDF."""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

# Points a glyph's box is shrunk by before it is compared: anti-aliasing and the font's
# side bearings are not faults.
SLACK = 0.3


def matrix(text):
    return [float(v) for v in text.split()] if text else [1, 0, 0, 1, 0, 0]


def mul(m, n):
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F]


def apply(m, x, y):
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def path_points(node, m):
    pts = []
    for seg in node:
        if seg.tag in ("moveto", "lineto"):
            pts.append(apply(m, float(seg.get("x")), float(seg.get("y"))))
        elif seg.tag == "curveto":
            for k in ("x1", "x2", "x3"):
                if seg.get(k) is not None:
                    pts.append(apply(m, float(seg.get(k)), float(seg.get(k.replace("x", "y")))))
    return pts


def segments(node, m):
    """Straight segments of a stroked path, in page space."""
    out = []
    start = cur = None
    for seg in node:
        if seg.tag == "moveto":
            start = cur = apply(m, float(seg.get("x")), float(seg.get("y")))
        elif seg.tag == "lineto" and cur is not None:
            nxt = apply(m, float(seg.get("x")), float(seg.get("y")))
            out.append((cur, nxt))
            cur = nxt
        elif seg.tag == "closepath" and cur is not None and start is not None:
            out.append((cur, start))
            cur = start
    return out


def glyph_boxes(node, m):
    """(text, box) of each glyph of a fill_text, in page space; the box spans the advance
    and the body of the font (0.8 em above the baseline, 0.15 em below)."""
    out = []
    for span in node.iter("span"):
        t = matrix(span.get("trm"))
        for g in span.iter("g"):
            x, y = float(g.get("x")), float(g.get("y"))
            adv = float(g.get("adv") or 0.5)
            corners = [apply(m, x + t[0] * gx + t[2] * gy, y + t[1] * gx + t[3] * gy)
                       for gx in (0, adv) for gy in (-0.15, 0.8)]
            out.append((g.get("unicode") or "?", bbox(corners)))
    return out


def inner(b, slack):
    return (b[0] + slack, b[1] + slack, b[2] - slack, b[3] - slack)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def crosses(seg, b):
    (x1, y1), (x2, y2) = seg
    if abs(x1 - x2) < 0.01:  # vertical
        return b[0] < x1 < b[2] and min(y1, y2) < b[3] and b[1] < max(y1, y2)
    if abs(y1 - y2) < 0.01:  # horizontal
        return b[1] < y1 < b[3] and min(x1, x2) < b[2] and b[0] < max(x1, x2)
    return False


def check_page(page, number, faults):
    clips = []  # stack of clip boxes
    texts = []  # (words, box, glyph boxes)
    lines = []
    for node in page.iter():
        tag = node.tag
        if tag in ("clip_path", "clip_stroke_path"):
            pts = path_points(node, matrix(node.get("transform")))
            clips.append(bbox(pts) if pts else None)
        elif tag in ("clip_text", "clip_stroke_text", "clip_image_mask"):
            clips.append(None)
        elif tag == "pop_clip":
            if clips:
                clips.pop()
        elif tag == "stroke_path":
            lines.extend(segments(node, matrix(node.get("transform"))))
        elif tag == "fill_text":
            glyphs = [(u, b) for u, b in glyph_boxes(node, matrix(node.get("transform"))) if u.strip()]
            if not glyphs:
                continue
            word = "".join(u for u, _ in glyphs)
            for u, b in glyphs:
                for c in clips:
                    if c and not (b[0] >= c[0] - SLACK and b[2] <= c[2] + SLACK):
                        faults.append(f"page {number}: '{u}' of '{word}' reaches past its clip")
                        break
            texts.append((word, bbox([p for _, b in glyphs for p in (b[:2], b[2:])]), [b for _, b in glyphs]))
    # Texts and lines are looked up through a grid of cells, so a page of a thousand
    # cells is checked in a moment.
    cell = 24.0

    def cells(b):
        for cx in range(int(b[0] // cell), int(b[2] // cell) + 1):
            for cy in range(int(b[1] // cell), int(b[3] // cell) + 1):
                yield (cx, cy)

    by_cell = {}
    for k, seg in enumerate(lines):
        (x1, y1), (x2, y2) = seg
        for c in cells((min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2))):
            by_cell.setdefault(c, []).append(k)
    for word, box, boxes in texts:
        near = {k for c in cells(box) for k in by_cell.get(c, ())}
        if any(crosses(lines[k], inner(b, SLACK)) for k in near for b in boxes):
            faults.append(f"page {number}: '{word}' is over a frame line")
    text_cells = {}
    for i, (_, box, _) in enumerate(texts):
        for c in cells(inner(box, SLACK)):
            text_cells.setdefault(c, []).append(i)
    reported = set()
    for members in text_cells.values():
        for x in range(len(members)):
            for y in range(x + 1, len(members)):
                i, j = members[x], members[y]
                if (i, j) in reported:
                    continue
                a, b = texts[i], texts[j]
                if overlaps(inner(a[1], SLACK), inner(b[1], SLACK)) and any(
                        overlaps(inner(g, SLACK), inner(h, SLACK)) for g in a[2] for h in b[2]):
                    reported.add((i, j))
                    faults.append(f"page {number}: '{a[0]}' and '{b[0]}' are drawn over each other")


def main():
    if len(sys.argv) != 2:
        print("usage: paper_faults.py FILE.pdf", file=sys.stderr)
        return 2
    run = subprocess.run(["mutool", "trace", sys.argv[1]], capture_output=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr.decode(errors="replace"))
        return 2
    xml = run.stdout.decode("utf-8", errors="replace")
    xml = re.sub(r"&(?!(amp|lt|gt|quot|apos|#\d+|#x[0-9a-fA-F]+);)", "&amp;", xml)
    root = ET.fromstring("<trace>" + xml + "</trace>")
    faults = []
    for n, page in enumerate(root.iter("page"), start=1):
        check_page(page, n, faults)
    seen = set()
    for f in faults:
        if f not in seen:
            seen.add(f)
            print(f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
