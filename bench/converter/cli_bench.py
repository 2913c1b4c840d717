"""`quorvello convert` to Markdown, one process per file as a user scripts it, against the
peers on the same realistic files in the same run: DOCX against pandoc, XLSX against a
python3-openpyxl script writing the same Markdown tables, PDF against pdf2txt (python3-pdfminer).
The outputs' text is checked to agree. Usage: cli_bench.py [BINARY] [FILES] [RUNS]"""

import difflib
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from documents import report_markdown, write_workbook  # noqa: E402

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/quorvello")
# The stand-alone front end of the same code, lean like the command (neither links the window's
# libraries; both load the PDF part only for PDF files), to show what the command's own start-up
# (its asset table, the OCR worker runner) adds.
LEAN = os.path.join(os.path.dirname(os.path.dirname(BINARY)), "cli", "convert", "quorvello-convert")
FILES = int(sys.argv[2]) if len(sys.argv) > 2 else 8
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
PYTHON = "/usr/bin/python3"


def timed_loop(commands):
    """Runs each command as its own process, one after another; answers the seconds taken."""
    began = time.perf_counter()
    for command in commands:
        subprocess.run(command, check=False, capture_output=True)
    return time.perf_counter() - began


def words_of(text):
    """The words of a text with Markdown's marks and table rules left out."""
    text = re.sub(r"\\(.)", r"\1", text)
    return re.findall(r"[A-Za-z0-9.]+", re.sub(r"[|*_#`>-]+", " ", text))


def agreement(ours, theirs):
    return difflib.SequenceMatcher(None, words_of(ours), words_of(theirs), autojunk=False).ratio()


def table_cells(markdown):
    """Every cell of every table row, header and body, in order (rule rows left out)."""
    cells = []
    for line in markdown.splitlines():
        if line.startswith("|") and not re.fullmatch(r"\|(\s*:?-+:?\s*\|)+", line):
            cells += [cell.strip() for cell in re.split(r"(?<!\\)\|", line)[1:-1]]
    return cells


def measure(name, files, ours_out, theirs_command, compare):
    """Times the loops RUNS times, interleaved (ours into fresh folders each run), and checks
    that the texts agree."""
    ours_times, lean_times, theirs_times = [], [], []
    for run in range(RUNS):
        out = ours_out / f"run-{run}"
        lean = ours_out / f"lean-{run}"
        out.mkdir(parents=True)
        lean.mkdir(parents=True)
        ours_times.append(timed_loop([[BINARY, "convert", str(path), "--to", "md", "--out", str(out)] for path in files]))
        lean_times.append(timed_loop([[LEAN, str(path), "--to", "md", "--out", str(lean)] for path in files]))
        theirs_times.append(timed_loop([theirs_command(path) for path in files]))
    ours = statistics.median(ours_times)
    lean = statistics.median(lean_times)
    theirs = statistics.median(theirs_times)
    scores = [compare(ours_out / "run-0", path) for path in files]
    same = all((ours_out / "run-0" / f"{path.stem}-converted.md").read_bytes()
               == (ours_out / "lean-0" / f"{path.stem}-converted.md").read_bytes() for path in files)
    print(f"| {name} | {len(files)} | {ours * 1000:,.0f} ms | {lean * 1000:,.0f} ms | {theirs * 1000:,.0f} ms | "
          f"{theirs / ours:,.1f}× | {theirs / lean:,.1f}× | {min(scores):.3f} | {'yes' if same else 'NO'} |")
    return theirs / ours


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="quorvello-convert-bench-"))
    try:
        docs = work / "docs"
        docs.mkdir()
        docx_files, xlsx_files = [], []
        for index in range(FILES):
            source = docs / f"report-{index}.md"
            source.write_text(report_markdown(index))
            target = docs / f"report-{index}.docx"
            subprocess.run(["pandoc", "-f", "gfm", "-t", "docx", str(source), "-o", str(target)], check=True)
            source.unlink()
            docx_files.append(target)
            workbook = docs / f"deliveries-{index}.xlsx"
            write_workbook(workbook, index)
            xlsx_files.append(workbook)
        subprocess.run(["soffice", f"-env:UserInstallation=file://{work / 'profile'}", "--headless",
                        "--convert-to", "pdf", "--outdir", str(docs), *map(str, docx_files)],
                       check=True, capture_output=True)
        pdf_files = sorted(docs.glob("*.pdf"))
        sizes = {kind: sum(path.stat().st_size for path in paths) // len(paths)
                 for kind, paths in (("docx", docx_files), ("xlsx", xlsx_files), ("pdf", pdf_files))}
        print(f"Files: {FILES} of each kind; mean sizes {sizes}; {RUNS} runs, medians of whole loops.\n")
        print("| Kind | Files | quorvello convert | quorvello-convert | peer | peer / app | peer / lean | "
              "text agreement (min) | same bytes |")
        print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")

        peer = work / "peer"
        peer.mkdir()

        def docx_compare(out, path):
            return agreement((out / f"{path.stem}-converted.md").read_text(), (peer / f"{path.stem}.md").read_text())

        measure("DOCX → md (pandoc -f docx -t gfm)", docx_files, work / "ours-docx",
                lambda path: ["pandoc", "-f", "docx", "-t", "gfm", str(path), "-o", str(peer / f"{path.stem}.md")],
                docx_compare)

        def xlsx_compare(out, path):
            ours = table_cells((out / f"{path.stem}-converted.md").read_text())
            theirs = table_cells((peer / f"{path.stem}.md").read_text())
            return difflib.SequenceMatcher(None, ours, theirs, autojunk=False).ratio()

        measure("XLSX → md (openpyxl script)", xlsx_files, work / "ours-xlsx",
                lambda path: [PYTHON, str(HERE / "xlsx_to_markdown.py"), str(path), str(peer / f"{path.stem}.md")],
                xlsx_compare)

        probe = work / "probe"
        probe.mkdir()
        tried = subprocess.run([BINARY, "convert", str(pdf_files[0]), "--to", "md", "--out", str(probe)],
                               capture_output=True, text=True)
        if tried.returncode != 0:
            print(f"| PDF → md (pdf2txt) | {len(pdf_files)} | not measured: this build does not import PDF "
                  f"({tried.stdout.strip().split(': ', 1)[-1]}) | | | | | | |")
        else:
            def pdf_compare(out, path):
                return agreement((out / f"{path.stem}-converted.md").read_text(), (peer / f"{path.stem}.txt").read_text())

            measure("PDF → md (pdf2txt)", pdf_files, work / "ours-pdf",
                    lambda path: ["pdf2txt", "-o", str(peer / f"{path.stem}.txt"), str(path)], pdf_compare)
        # What starting a process costs on this machine from this loop, whatever it runs: the
        # floor under every per-file time above.
        floor = statistics.median(timed_loop([["/bin/true"] for _ in range(FILES)]) for _ in range(RUNS))
        print(f"\nProcess start floor (`/bin/true`, same loop): {floor * 1000 / FILES:,.1f} ms per file")
        print(f"Load average after the run: {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
