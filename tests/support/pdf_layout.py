#!/usr/bin/env python3
"""Prints what is drawn on the first page of a PDF, read back through `mutool trace`, as
JSON: {"texts": [{"text": ..., "box": [x0, y0, x1, y1]}], "lines": [[x1, y1, x2, y2]]} in
points, y downwards. Tests compare positions a person would see (a caption centred in its
frame) without trusting the layout's own numbers."""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import paper_faults as pf  # noqa: E402


def main():
    run = subprocess.run(["mutool", "trace", sys.argv[1], "1"], capture_output=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr.decode(errors="replace"))
        return 2
    xml = re.sub(r"&(?!(amp|lt|gt|quot|apos|#\d+|#x[0-9a-fA-F]+);)", "&amp;", run.stdout.decode("utf-8", errors="replace"))
    page = next(ET.fromstring("<trace>" + xml + "</trace>").iter("page"))
    texts, lines = [], []
    for node in page.iter():
        if node.tag == "fill_text":
            glyphs = [(u, b) for u, b in pf.glyph_boxes(node, pf.matrix(node.get("transform"))) if u.strip()]
            if glyphs:
                box = pf.bbox([p for _, b in glyphs for p in (b[:2], b[2:])])
                texts.append({"text": "".join(u for u, _ in glyphs), "box": list(box)})
        elif node.tag == "stroke_path":
            for (x1, y1), (x2, y2) in pf.segments(node, pf.matrix(node.get("transform"))):
                lines.append([x1, y1, x2, y2])
    print(json.dumps({"texts": texts, "lines": lines}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
