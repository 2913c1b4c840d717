"""The peer of the XLSX import: a python3-openpyxl script writing each sheet as a Markdown
table under its name, as the Converter does. Usage: xlsx_to_markdown.py IN.xlsx OUT.md"""

import sys

import openpyxl


def cell_text(value):
    if value is None:
        return ""
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return str(value).replace("\\", "\\\\").replace("|", "\\|").replace("\n", " ")


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
    parts = []
    for sheet in book.worksheets:
        rows = [[cell_text(value) for value in row] for row in sheet.iter_rows(values_only=True)]
        rows = [row for row in rows if any(row)]
        if not rows:
            continue
        width = max(len(row) for row in rows)
        rows = [row + [""] * (width - len(row)) for row in rows]
        lines = [f"## {sheet.title}", "", "| " + " | ".join(rows[0]) + " |",
                 "| " + " | ".join(["---"] * width) + " |"]
        lines += ["| " + " | ".join(row) + " |" for row in rows[1:]]
        parts.append("\n".join(lines))
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("\n\n".join(parts) + "\n")


main()
