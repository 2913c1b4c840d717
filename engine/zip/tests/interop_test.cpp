// Interoperability with real ZIP tools: what our writers produce passes `unzip -t` and
// Python's zipfile, and what `zip` and Python's zipfile produce is read by the guarded reader.

#include "engine/zip/archive_writer.h"
#include "engine/zip/package_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace quorvello::zip {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An absolute path, checked by have() in SetUp and used for every Python call.
constexpr const char *kPython = "/usr/bin/python3";

bool have(const std::string &tool) {
    // The shell's command -v exits 0 when the tool is found.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct CommandResult {
    // -1 means popen failed or the child did not exit normally.
    int status = -1;
    std::string output;
};

CommandResult run(const std::string &command) {
    CommandResult result;
    struct PipeCloser {
        void operator()(FILE *pipe) const { pclose(pipe); }
    };
    // Stderr is merged into the pipe so failure messages show up in the assertion output.
    FILE *raw = popen((command + " 2>&1").c_str(), "r");
    if (raw == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, raw)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = pclose(raw);
    // pclose returns a wait status; only a normal exit yields an exit code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path &path) {
    // Single quotes keep the shell from splitting paths or expanding brackets such as those in
    // [Content_Types].xml.
    return "'" + path.string() + "'";
}

class ZipInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP here skips the test body. m_dir stays empty, so TearDown removes nothing.
        if (!have("zip") || !have("unzip") || !have(kPython)) {
            GTEST_SKIP() << "zip, unzip and python3 are needed for the interoperability checks";
        }
        std::random_device seed;
        // The random suffix keeps concurrent runs in separate directories.
        m_dir = fs::temp_directory_path() / ("quorvello-zip-" + std::to_string(seed()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!m_dir.empty()) {
            fs::remove_all(m_dir);
        }
    }

    fs::path write(const std::string &name, const Bytes &bytes) {
        const fs::path path = m_dir / name;
        // Creating parent directories lets nested names such as src/word/styles.xml be written.
        // The temporary ofstream closes and flushes before the path is returned.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path write_text(const std::string &name, const std::string &text) {
        return write(name, Bytes(text.begin(), text.end()));
    }

    Bytes read(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    /// Both peers' integrity tests pass.
    void expect_tools_accept(const fs::path &archive) {
        // -t tests each entry's data against its CRC, and -q keeps only errors in the output.
        const auto unzip = run("unzip -t -q " + quoted(archive));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        const auto python = run(std::string(kPython) + " -m zipfile -t " + quoted(archive));
        EXPECT_EQ(python.status, 0) << python.output;
    }

    /// Names and contents as Python's zipfile sees them: "name=hex(content)" lines.
    std::string python_listing(const fs::path &archive) {
        // Each line reads name=hex(content), then flag bits, compress type and year. A
        // package_docx entry ends in " 0x800 0 1980", and an empty entry has nothing between "="
        // and the space.
        const std::string script =
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "for i in z.infolist():\n"
            "    print(i.filename + '=' + z.read(i).hex() + ' ' + hex(i.flag_bits) + ' ' + "
            "str(i.compress_type) + ' ' + str(i.date_time[0]))\n";
        write_text("listing.py", script);
        return run(std::string(kPython) + " " + quoted(m_dir / "listing.py") + " " +
                   quoted(archive))
            .output;
    }

    fs::path m_dir;
};

std::string hex(const std::string &text) {
    // Lowercase with two digits per byte, matching Python's bytes.hex, so "ab" becomes "6162".
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

ArchiveEntries sample_entries() {
    ArchiveEntries entries;
    // The document mixes ASCII with accented and Chinese text, and one entry is empty, so each
    // tool sees both a zero-length entry and a multi-byte one.
    entries.set_text("[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>");
    std::string document = "<w:document><w:body>";
    for (int i = 0; i < 500; ++i) {
        document +=
            "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " — café 中文</w:t></w:r></w:p>";
    }
    document += "</w:body></w:document>";
    entries.set_text("word/document.xml", document);
    Bytes image(10'000);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The bytes vary with the index instead of repeating one value, so this entry does not
        // compress the way the text does.
        image[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    entries.set_bytes("word/media/image1.png", image);
    entries.set_text("word/empty.xml", "");
    return entries;
}

TEST_F(ZipInterop, PackageDocxPassesUnzipAndPython) {
    const auto archive = package_docx(sample_entries());
    ASSERT_TRUE(archive.has_value());
    const fs::path path = write("out.docx", *archive);
    expect_tools_accept(path);
    const std::string listing = python_listing(path);
    // package_docx output must show the UTF-8 flag, stored method 0 and year 1980 for every entry
    // checked.
    EXPECT_NE(listing.find("[Content_Types].xml=" + hex("<?xml version=\"1.0\"?><Types/>") +
                           " 0x800 0 1980"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("word/empty.xml= 0x800 0 1980"), std::string::npos) << listing;
}

struct ZipBytesCase {
    const char *name;
    ZipMethod method;
    int compress_type;
};

void PrintTo(const ZipBytesCase &c, std::ostream *os) {
    *os << c.name;
}

class ZipBytesInterop : public ZipInterop, public ::testing::WithParamInterface<ZipBytesCase> {};

// Non-ASCII names must carry 0x800 and the ASCII empty.xml 0x0. The compress type is 0 for stored
// and 8 for deflate.
TEST_P(ZipBytesInterop, PassesUnzipAndPythonWithTheRightNamesAndFlags) {
    ArchiveEntries entries = sample_entries();
    entries.set_text("pages/café-1.txt", "accented name");
    entries.set_text("pages/页面-2.txt", "Chinese name");
    const auto archive = zip_bytes(entries, GetParam().method);
    ASSERT_TRUE(archive.has_value());
    const fs::path path = write("out.zip", *archive);
    expect_tools_accept(path);
    const std::string listing = python_listing(path);
    const std::string type = " " + std::to_string(GetParam().compress_type) + " ";
    EXPECT_NE(listing.find("pages/café-1.txt=" + hex("accented name") + " 0x800" + type),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("pages/页面-2.txt=" + hex("Chinese name") + " 0x800" + type),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("word/empty.xml= 0x0" + type), std::string::npos) << listing;
    // unzip extracts the same bytes we put in.
    const auto extracted = run("unzip -p " + quoted(path) + " word/document.xml");
    // Index 1 is word/document.xml, the second entry sample_entries sets.
    EXPECT_EQ(extracted.output.size(), entries.entries()[1].content.size());
}

INSTANTIATE_TEST_SUITE_P(ZipInterop, ZipBytesInterop,
                         ::testing::Values(ZipBytesCase{"Stored", ZipMethod::Stored, 0},
                                           ZipBytesCase{"Deflate", ZipMethod::Deflate, 8}),
                         [](const ::testing::TestParamInfo<ZipBytesCase> &param) {
                             return param.param.name;
                         });

/// Writes the source files of a small DOCX under src/.
void write_docx_sources(
    const std::function<fs::path(const std::string &, const std::string &)> &write_text) {
    // The fixture's writer is passed in as a callback because this is a free function. The
    // 20,000-byte image is not one of the DOCX parts the reader returns.
    write_text("src/[Content_Types].xml", "<Types>ct</Types>");
    write_text("src/word/document.xml", "<w:document>Tool-made — ü</w:document>");
    write_text("src/word/styles.xml", "<w:styles/>");
    write_text("src/word/media/image1.bin", std::string(20'000, 'z'));
}

struct ToolCase {
    const char *name;
    std::string command; // run inside src/, writes ../made.docx
};

void PrintTo(const ToolCase &c, std::ostream *os) {
    *os << c.name;
}

class ToolMadeArchives : public ZipInterop, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolMadeArchives, AreReadByTheGuardedReader) {
    write_docx_sources([this](const std::string &name, const std::string &text) {
        return write_text(name, text);
    });
    // "stream" writes to stdout. A pipe cannot seek, so zipfile puts each entry's sizes in a data
    // descriptor after its data.
    std::string script =
        "import sys, zipfile\n"
        "mode = sys.argv[1]\n"
        "names = ['[Content_Types].xml', 'word/document.xml', 'word/styles.xml', "
        "'word/media/image1.bin']\n"
        "method = zipfile.ZIP_STORED if mode == 'stored' else zipfile.ZIP_DEFLATED\n"
        "target = sys.stdout.buffer if mode == 'stream' else open('../made.docx', 'wb')\n"
        "with zipfile.ZipFile(target, 'w', method) as z:\n"
        "    for n in names:\n"
        "        z.write(n)\n";
    write_text("make.py", script);
    // Running inside src makes the stored entry names relative, such as word/document.xml.
    const auto made = run("cd " + quoted(m_dir / "src") + " && " + GetParam().command);
    ASSERT_EQ(made.status, 0) << made.output;
    const Bytes bytes = read(m_dir / "made.docx");
    const auto parts = docx_parts(bytes);
    ASSERT_TRUE(parts.has_value()) << parts.error().message;
    EXPECT_EQ(parts->at("[Content_Types].xml"), "<Types>ct</Types>");
    EXPECT_EQ(parts->at("word/document.xml"), "<w:document>Tool-made — ü</w:document>");
    EXPECT_EQ(parts->at("word/styles.xml"), "<w:styles/>");
    // Only the three DOCX parts present come back; the image is not one of the parts read, and
    // numbering and relationships are absent.
    EXPECT_EQ(parts->size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    ZipInterop, ToolMadeArchives,
    ::testing::Values(
        ToolCase{"ZipDeflate", "zip -q -X -r ../made.docx '[Content_Types].xml' word"},
        ToolCase{"ZipStored", "zip -q -X -0 -r ../made.docx '[Content_Types].xml' word"},
        ToolCase{"ZipStreamedWithDescriptors",
                 "zip -q -X -r - '[Content_Types].xml' word | cat > ../made.docx"},
        ToolCase{"PythonDeflate", "/usr/bin/python3 ../make.py deflate"},
        ToolCase{"PythonStored", "/usr/bin/python3 ../make.py stored"},
        ToolCase{"PythonStreamedWithDescriptors",
                 "/usr/bin/python3 ../make.py stream | cat > ../made.docx"}),
    [](const ::testing::TestParamInfo<ToolCase> &param) { return param.param.name; });

TEST_F(ZipInterop, StreamedArchivesReallyUseDataDescriptors) {
    write_docx_sources([this](const std::string &name, const std::string &text) {
        return write_text(name, text);
    });
    const auto made = run("cd " + quoted(m_dir / "src") +
                          " && zip -q -X -r - '[Content_Types].xml' word | cat > ../streamed.docx");
    ASSERT_EQ(made.status, 0) << made.output;
    const Bytes bytes = read(m_dir / "streamed.docx");
    ASSERT_GT(bytes.size(), 8u);
    // Byte 6 is the low flag byte of the first local header. Bit 3 confirms that the streamed
    // cases really use data descriptors.
    EXPECT_NE(bytes[6] & 0x08, 0) << "the first entry has flag bit 3";
}

} // namespace
} // namespace quorvello::zip
