"""Deterministic realistic documents for the Converter benchmarks: reports as Markdown (turned
into DOCX and PDF by the peers themselves) and workbooks written by openpyxl."""

import random

WORDS = ("harbour survey quarterly ledger otter reed delivery north south budget review council "
         "meadow project season estimate river timber library archive school report figure "
         "growth supply freight volunteer station bridge market harvest weather county").split()


def sentence(generator, words=12):
    chosen = [generator.choice(WORDS) for _ in range(words)]
    return " ".join(chosen).capitalize() + "."


def report_markdown(seed, sections=30):
    """A report of `sections` sections: headings, paragraphs with emphasis, lists and a table."""
    generator = random.Random(seed)
    parts = [f"# Field report {seed}\n", sentence(generator, 20) + "\n"]
    for index in range(sections):
        parts.append(f"## Section {index + 1}: {generator.choice(WORDS).capitalize()}\n")
        parts.append(f"{sentence(generator)} The **{generator.choice(WORDS)}** was *{generator.choice(WORDS)}* "
                     f"on site. {sentence(generator, 16)}\n")
        parts.append("".join(f"- {sentence(generator, 6)}\n" for _ in range(4)))
        parts.append("| Item | Count | Note |\n| --- | --- | --- |\n" + "".join(
            f"| {generator.choice(WORDS)} | {generator.randint(1, 999)} | {generator.choice(WORDS)} |\n"
            for _ in range(5)))
        parts.append(sentence(generator, 24) + "\n")
    return "\n".join(parts)


def write_workbook(path, seed, rows=900):
    """A workbook of two sheets of text and numbers, as a spreadsheet user makes them."""
    import openpyxl
    generator = random.Random(seed)
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Deliveries"
    sheet.append(["Station", "Crates", "Weight", "Driver", "Status"])
    for _ in range(rows):
        sheet.append([generator.choice(WORDS).capitalize(), generator.randint(1, 400),
                      generator.randint(10, 99999) / 4, generator.choice(WORDS), generator.choice(("open", "done"))])
    summary = book.create_sheet("Summary")
    summary.append(["Region", "Total"])
    for region in ("North", "South", "East", "West"):
        summary.append([region, generator.randint(1000, 9000)])
    book.save(path)
