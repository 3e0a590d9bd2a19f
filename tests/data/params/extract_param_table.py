#!/usr/bin/env python3
"""Turns the parameter table of a Markdown document into param_table.tsv.

    tests/data/params/extract_param_table.py DOCUMENT.md > tests/data/params/param_table.tsv

The table is the one whose header reads
    | Index | Disk id | Type | Name | Flags | UI | Values |
and the popup choices are the "- N ..." lines that follow the line starting "Popup choices".
Every cell is carried over as written; the Values cell is split into named columns. The
output is written once and kept; the tests compare the effect's declarations against it.
"""
import re
import sys

HEADER = "| Index | Disk id | Type | Name | Flags | UI | Values |"
COLUMNS = ["index", "disk_id", "type", "name", "flags", "ui", "valid_min", "valid_max",
           "slider_min", "slider_max", "default", "default_y", "precision", "percent",
           "num_choices", "text", "color", "arbitrary_id"]


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def unquote(cell):
    # "(empty)" is an empty name; a name made when the table is declared is marked "*".
    if cell == "(empty)":
        return ""
    m = re.fullmatch(r'"(.*)"', cell)
    return m.group(1) if m else "*"


def number_range(word, values):
    m = re.search(word + r" (-?[\d.]+)…(-?[\d.]+)", values)
    return (m.group(1), m.group(2)) if m else ("", "")


def parse_values(values):
    out = dict.fromkeys(COLUMNS[6:], "")
    out["valid_min"], out["valid_max"] = number_range("valid", values)
    out["slider_min"], out["slider_max"] = number_range("slider", values)
    m = re.search(r"precision (\d+)", values)
    out["precision"] = m.group(1) if m else ""
    out["percent"] = "1" if re.search(r"\bpercent\b", values) else "0"
    m = re.search(r'(?:label|button text) "([^"]*)"', values)
    out["text"] = m.group(1) if m else ""
    m = re.search(r"arbitrary id (\d+)", values)
    out["arbitrary_id"] = m.group(1) if m else ""

    if m := re.search(r"default (\d+) of (\d+) choices", values):
        out["default"], out["num_choices"] = m.group(1), m.group(2)
    elif m := re.search(r"default \((-?[\d.]+) %, (-?[\d.]+) %\)", values):
        out["default"], out["default_y"] = m.group(1), m.group(2)
    elif m := re.search(r"default red (\d+), green (\d+), blue (\d+), alpha (\d+)", values):
        out["color"] = ",".join(m.groups())
    elif m := re.search(r"default mask (\d+)", values):
        out["default"] = m.group(1)
    elif re.search(r"default none", values):
        out["default"] = "none"
    elif m := re.search(r"default (on|off)", values):
        out["default"] = "1" if m.group(1) == "on" else "0"
    elif m := re.search(r"default (-?[\d.]+)°?", values):
        out["default"] = m.group(1)
    return out


def main(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    start = lines.index(HEADER)
    rows = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        index, disk_id, kind, name, flags, ui, values = cells(line)
        row = {"index": index, "disk_id": disk_id, "type": kind, "name": unquote(name),
               "flags": flags, "ui": ui}
        row.update(parse_values(values))
        rows[int(index)] = row

    choices_at = next(i for i in range(start, len(lines)) if lines[i].startswith("Popup choices"))
    for line in lines[choices_at + 1:]:
        if not line.startswith("- "):
            break
        indices = re.match(r"- (\d+(?: and \d+)*)", line).group(1).split(" and ")
        choices = re.findall(r'"([^"]*)"', line)[-1]
        for i in indices:
            rows[int(i)]["text"] = choices

    print("\t".join(COLUMNS))
    for i in sorted(rows):
        print("\t".join(rows[i][c] for c in COLUMNS))


if __name__ == "__main__":
    main(sys.argv[1])
