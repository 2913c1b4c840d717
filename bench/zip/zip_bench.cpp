// Measures the guarded reader and the archive writers against Python's zipfile and unzip.

#include "bench/timing.h"
#include "engine/zip/archive_writer.h"
#include "engine/zip/package_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using quorvello::bench::median_ms;

// Runs a shell command and returns everything it writes to stdout, read in 4 KiB chunks with fread
// so any bytes pass through; a failed popen gives an empty string, and the exit status is ignored.
std::string run_capture(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

// Builds a DOCX-shaped set of entries that is the same on every run because the generator is
// seeded with 42: about 600 KiB of body XML, 200 styles, small package parts and four 256 KiB
// images.
quorvello::zip::ArchiveEntries realistic_docx() {
    quorvello::zip::ArchiveEntries entries;
    std::mt19937 random(42);
    // Some words are multi-byte UTF-8, so the XML is not pure ASCII.
    const std::vector<std::string> words = {"document", "studio", "local", "draft", "export",
                                            "chapter",  "figure", "table", "the",   "of",
                                            "and",      "résumé", "naïve", "中文",  "段落"};
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    // Adds 40-word paragraphs until the body reaches 600 KiB, so it can end up to one paragraph
    // past that before the closing tags.
    while (document.size() < 600 * 1024) {
        document +=
            "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/></w:pPr><w:r><w:t xml:space=\"preserve\">";
        for (int i = 0; i < 40; ++i) {
            document += words[random() % words.size()] + ' ';
        }
        document += "</w:t></w:r></w:p>";
    }
    document += "</w:body></w:document>";
    std::string styles = "<w:styles>";
    for (int i = 0; i < 200; ++i) {
        styles += "<w:style w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"Style " +
                  std::to_string(i) + "\"/><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:style>";
    }
    styles += "</w:styles>";
    entries.set_text("[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types><Default Extension=\"xml\"/></Types>");
    entries.set_text("_rels/.rels", "<Relationships/>");
    entries.set_text("word/document.xml", document);
    entries.set_text("word/styles.xml", styles);
    entries.set_text("word/numbering.xml",
                     "<w:numbering><w:abstractNum w:abstractNumId=\"0\"/></w:numbering>");
    entries.set_text("word/_rels/document.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\"/></Relationships>");
    for (int image = 1; image <= 4; ++image) {
        Bytes media(256 * 1024);
        // Random bytes (the low byte of each draw) barely compress, unlike the repetitive XML, so
        // the images dominate the archive size.
        for (auto &byte : media) {
            byte = static_cast<std::uint8_t>(random());
        }
        entries.set_bytes("word/media/image" + std::to_string(image) + ".png", media);
    }
    return entries;
}

/// A DOCX whose stored media is kept, but whose XML parts are deflated: what Word writes.
Bytes deflated_package(const quorvello::zip::ArchiveEntries &entries) {
    // A failed zip_bytes gives an empty package rather than an error.
    auto archive = quorvello::zip::zip_bytes(entries, quorvello::zip::ZipMethod::Deflate);
    return archive ? *archive : Bytes{};
}

void write_file(const fs::path &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The ratio is peer over ours, so 2.0x means ours took half the time.
void report(const std::string &what, double ours, double peer, const std::string &peer_name) {
    std::printf("%-44s ours %8.3f ms   %-22s %8.3f ms   ratio %6.1fx\n", what.c_str(), ours,
                peer_name.c_str(), peer, peer / ours);
}

} // namespace

int main(int argc, char **argv) {
    // At least three runs; the default is 21.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    const auto entries = realistic_docx();
    const Bytes package = deflated_package(entries);
    const fs::path dir = fs::temp_directory_path() / "quorvello-zip-bench";
    fs::create_directories(dir);
    const fs::path package_path = dir / "bench.docx";
    // The python script and unzip read the package from this file.
    write_file(package_path, package);
    std::printf("package: %zu bytes, %zu entries, %d runs per measurement\n", package.size(),
                entries.size(), runs);

    // A failed read ends the process, so the median covers only successful reads.
    const double read_ours = median_ms(runs, [&] {
        const auto parts = quorvello::zip::docx_parts(package);
        if (!parts) {
            std::fprintf(stderr, "read failed: %s\n", parts.error().message.c_str());
            std::exit(1);
        }
    });
    // Both writers' results are discarded; only their time counts.
    const double write_docx_ours =
        median_ms(runs, [&] { (void)quorvello::zip::package_docx(entries); });
    const double write_deflate_ours = median_ms(runs, [&] {
        (void)quorvello::zip::zip_bytes(entries, quorvello::zip::ZipMethod::Deflate);
    });

    quorvello::zip::ArchiveEntries bomb;
    bomb.set_text("[Content_Types].xml", "<Types/>");
    // 64 MiB of zero bytes, which deflate shrinks to a small compressed entry.
    bomb.set_bytes("word/document.xml", Bytes(64u << 20, 0));
    Bytes bomb_package = *quorvello::zip::zip_bytes(bomb, quorvello::zip::ZipMethod::Deflate);
    // Declare a tiny size in the document's local header so only the running total stops it.
    const Bytes local_signature{0x50, 0x4B, 0x03, 0x04};
    // Searching from offset 4 skips the archive's first signature, so this finds the second
    // entry's local header, the document's according to the note above.
    const auto second_header =
        static_cast<std::size_t>(std::search(bomb_package.begin() + 4, bomb_package.end(),
                                             local_signature.begin(), local_signature.end()) -
                                 bomb_package.begin());
    // Offset 22 of a local file header holds the 4-byte little-endian uncompressed size; the bytes
    // 100, 0, 0, 0 declare 100 bytes against the 67,108,864 the entry really holds.
    bomb_package[second_header + 22] = 100;
    for (std::size_t i = 1; i < 4; ++i) {
        bomb_package[second_header + 22 + i] = 0;
    }
    std::string bomb_answer;
    const double bomb_ours = median_ms(runs, [&] {
        const auto parts = quorvello::zip::docx_parts(bomb_package);
        // Keeps the error message for the report, or "read" if the archive was accepted.
        bomb_answer = parts ? "read" : parts.error().message;
    });

    // Python's zipfile, timed inside one interpreter.
    const std::string script = R"PY(
import io, sys, time, zipfile, statistics
path, runs = sys.argv[1], int(sys.argv[2])
data = open(path, 'rb').read()
parts = ['[Content_Types].xml', 'word/document.xml', 'word/styles.xml', 'word/numbering.xml', 'word/_rels/document.xml.rels']
def median(fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter(); fn(); times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)
def read():
    z = zipfile.ZipFile(io.BytesIO(data))
    names = set(z.namelist())
    return {p: z.read(p).decode('utf-8') for p in parts if p in names}
z = zipfile.ZipFile(io.BytesIO(data))
entries = [(i.filename, z.read(i)) for i in z.infolist()]
def write(method, level):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', method, compresslevel=level) as w:
        for name, content in entries:
            w.writestr(name, content)
    return out.getvalue()
print(median(read), median(lambda: write(zipfile.ZIP_STORED, None)), median(lambda: write(zipfile.ZIP_DEFLATED, 6)))
)PY";
    const fs::path script_path = dir / "peer.py";
    std::ofstream(script_path) << script;
    // Python's stderr is dropped, so a missing interpreter or a script error leaves no output and
    // the parse below fails.
    std::istringstream python(run_capture("/usr/bin/python3 '" + script_path.string() + "' '" +
                                          package_path.string() + "' " + std::to_string(runs) +
                                          " 2>/dev/null"));
    double read_python = 0;
    double write_stored_python = 0;
    double write_deflate_python = 0;
    // All three numbers must parse, in the order the script prints them: read, stored write,
    // deflate write.
    if (python >> read_python >> write_stored_python >> write_deflate_python) {
        report("read the five DOCX parts", read_ours, read_python, "python zipfile");
        report("write stored (package_docx)", write_docx_ours, write_stored_python,
               "python zipfile");
        report("write deflate 6 (zip_bytes)", write_deflate_ours, write_deflate_python,
               "python zipfile");
    } else {
        std::printf("python3 not available: zipfile comparison skipped\n");
    }

    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        // The backslash keeps unzip from treating the bracketed part of [Content_Types].xml as a
        // wildcard character class.
        const std::string names =
            "'\\[Content_Types].xml' word/document.xml word/styles.xml word/numbering.xml "
            "word/_rels/document.xml.rels";
        // Each run starts a new unzip process, so process start-up is part of the peer's time.
        const double read_unzip = median_ms(runs, [&] {
            (void)run_capture("unzip -p '" + package_path.string() + "' " + names + " 2>&1");
        });
        report("read the five DOCX parts", read_ours, read_unzip, "unzip -p (process)");
    } else {
        std::printf("unzip not available: comparison skipped\n");
    }
    std::printf("%-44s ours %8.3f ms   (%s; %zu-byte package)\n", "refuse a 64 MiB zip bomb",
                bomb_ours, bomb_answer.c_str(), bomb_package.size());
    // Removes the package and the script along with the folder.
    fs::remove_all(dir);
    return 0;
}
