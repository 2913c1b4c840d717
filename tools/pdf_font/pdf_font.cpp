// pdf_font: prepares the PDF export's font at build time.
//
//   pdf_font rename IN.ttf OUT.ttf FAMILY STYLE   the font under our own family name
//   pdf_font ranges IN.ttf OUT.inc                the table of characters the font maps
//
// `rename` rewrites the naming records (family, unique, full and PostScript names) so the
// embedded faces carry our name, and fixes the table and file checksums. `ranges` writes
// the sorted inclusive code-point ranges of the Unicode character map, plus U+200B, which
// the font does not map but which the layout shapes as an empty glyph, as C++ initialisers.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a big-endian 16-bit value and throws if it would run past the end. The result is widened
// to 32 bits so callers can shift it.
std::uint32_t read16(const Bytes &data, std::size_t at) {
    if (at + 2 > data.size()) {
        throw std::runtime_error("font file is truncated");
    }
    return static_cast<std::uint32_t>(data[at] << 8 | data[at + 1]);
}

// Bounds checking comes from the two read16 calls. The first half is the high word.
std::uint32_t read32(const Bytes &data, std::size_t at) {
    return read16(data, at) << 16 | read16(data, at + 2);
}

// No bounds check. Callers write only inside tables or directory records that already exist in the
// buffer.
void write16(Bytes &data, std::size_t at, std::uint32_t value) {
    data[at] = static_cast<std::uint8_t>(value >> 8);
    data[at + 1] = static_cast<std::uint8_t>(value);
}

void write32(Bytes &data, std::size_t at, std::uint32_t value) {
    write16(data, at, value >> 16);
    write16(data, at + 2, value & 0xFFFF);
}

void append16(Bytes &data, std::uint32_t value) {
    data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value));
}

// Reads the whole file as raw bytes. An empty file gives an empty buffer, and the first read16
// then throws "truncated".
Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream state is checked after writing, so a failed open or a failed write both throw.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// offset and length are copied from bytes 8 and 12 of the directory record. record is kept so
// those fields can be rewritten.
struct TableRecord {
    std::size_t record; ///< where the record sits in the table directory
    std::uint32_t offset;
    std::uint32_t length;
};

// The table count is at byte 4 and the 16-byte directory records start at byte 12, each beginning
// with its 4-byte tag. For example record 2 is at 44. The scan stops at a truncated directory and
// returns nullopt if the tag is absent.
std::optional<TableRecord> find_table(const Bytes &font, std::string_view tag) {
    const std::uint32_t count = read16(font, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = 12 + 16 * std::size_t{i};
        if (record + 16 > font.size()) {
            break;
        }
        if (std::string_view(reinterpret_cast<const char *>(font.data() + record), 4) == tag) {
            return TableRecord{record, read32(font, record + 8), read32(font, record + 12)};
        }
    }
    return std::nullopt;
}

// Sums big-endian 32-bit words modulo 2^32, zero-padding the last partial word. For example, with
// length 5 the second word is byte 4 followed by three zero bytes.
std::uint32_t checksum(const Bytes &data, std::size_t offset, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t at = offset; at < offset + length; at += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = word << 8 | (at + k < offset + length ? data[at + k] : 0u);
        }
        sum += word;
    }
    return sum;
}

/// The new text of naming record `name_id`, or nothing to keep the old one.
std::optional<std::string> new_name(std::uint32_t name_id, const std::string &family,
                                    const std::string &style) {
    // Example with family "Foo" and style "Bold": ids 1 and 16 become "Foo", 2 and 17 become
    // "Bold", 3 and 6 become "Foo-Bold", and 4 becomes "Foo Bold".
    switch (name_id) {
    case 1:
    case 16:
        return family;
    case 2:
    case 17:
        return style;
    case 3:
    case 6:
        return family + "-" + style;
    case 4:
        return family + " " + style;
    default:
        return std::nullopt;
    }
}

// Platform 1 gets one byte per character. Other platforms get a zero high byte before each one,
// which is correct UTF-16BE only when the text is ASCII.
Bytes encode_name(std::uint32_t platform, const std::string &ascii) {
    Bytes out;
    for (const char c : ascii) {
        if (platform != 1) {
            out.push_back(0); // UTF-16BE for the Unicode and Windows platforms
        }
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

void rename_font(const std::string &in, const std::string &out, const std::string &family,
                 const std::string &style) {
    Bytes font = read_file(in);
    const auto name = find_table(font, "name");
    const auto head = find_table(font, "head");
    if (!name || !head) {
        throw std::runtime_error("no name or head table in " + in);
    }
    // Name table header: count at +2 and the storage offset at +4. The 12-byte records follow from
    // +6, with length at +8 and string offset at +10.
    const std::uint32_t count = read16(font, name->offset + 2);
    const std::uint32_t strings = name->offset + read16(font, name->offset + 4);
    Bytes records;
    Bytes storage;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = name->offset + 6 + 12 * std::size_t{i};
        const std::uint32_t platform = read16(font, at);
        const std::uint32_t name_id = read16(font, at + 6);
        Bytes text;
        if (auto replaced = new_name(name_id, family, style)) {
            text = encode_name(platform, *replaced);
        } else {
            // Kept strings are copied out byte for byte. Their old offsets are not reused, because
            // all text is packed afresh into storage.
            const std::size_t start = strings + read16(font, at + 10);
            const std::size_t length = read16(font, at + 8);
            if (start + length > font.size()) {
                throw std::runtime_error("naming record outside the file");
            }
            text.assign(font.begin() + static_cast<std::ptrdiff_t>(start),
                        font.begin() + static_cast<std::ptrdiff_t>(start + length));
        }
        for (std::size_t k = 0; k < 3; ++k) {
            append16(records, read16(font, at + 2 * k)); // platform, encoding, language
        }
        append16(records, name_id);
        append16(records, static_cast<std::uint32_t>(text.size()));
        // Offsets are relative to the start of the new storage. Each record's text is appended
        // right after the previous one's.
        append16(records, static_cast<std::uint32_t>(storage.size()));
        storage.insert(storage.end(), text.begin(), text.end());
    }
    Bytes table;
    append16(table, 0);
    append16(table, count);
    // Storage begins right after the 6-byte header and the 12-byte records, so with 10 records it
    // begins at byte 126.
    append16(table, static_cast<std::uint32_t>(6 + records.size()));
    table.insert(table.end(), records.begin(), records.end());
    table.insert(table.end(), storage.begin(), storage.end());

    // The new table goes at the end, four-byte aligned; the old one stays unreferenced.
    while (font.size() % 4 != 0) {
        font.push_back(0);
    }
    const auto offset = static_cast<std::uint32_t>(font.size());
    font.insert(font.end(), table.begin(), table.end());
    while (font.size() % 4 != 0) {
        font.push_back(0);
    }
    // The directory entry gets the new checksum, offset and length. The checksum uses the unpadded
    // length, which gives the same sum because padding is zero.
    write32(font, name->record + 4, checksum(font, offset, table.size()));
    write32(font, name->record + 8, offset);
    write32(font, name->record + 12, static_cast<std::uint32_t>(table.size()));
    // checksumAdjustment at head +8 must be zero while the head table and whole-file sums are
    // taken. The whole-file sum must come last, because it covers the directory entries just
    // rewritten. The final value is the OpenType constant minus that sum.
    write32(font, head->offset + 8, 0);
    write32(font, head->record + 4, checksum(font, head->offset, head->length));
    write32(font, head->offset + 8, 0xB1B0AFBAu - checksum(font, 0, font.size()));
    write_file(out, std::string(font.begin(), font.end()));
}

// Format 4 layout: segment count times two at +6, end codes at +14, two pad bytes, then start
// codes, deltas and range offsets. A range offset counts bytes from its own slot. The example
// segment 0x41..0x5A with delta 0xFFE3 maps 0x41 to glyph 0x24.
void map_format4(const Bytes &font, std::size_t at, std::set<std::uint32_t> &mapped) {
    const std::uint32_t segments = read16(font, at + 6) / 2;
    const std::size_t ends = at + 14;
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t range_offsets = deltas + 2 * segments;
    for (std::uint32_t s = 0; s < segments; ++s) {
        const std::uint32_t end = read16(font, ends + 2 * s);
        const std::uint32_t start = read16(font, starts + 2 * s);
        const std::uint32_t delta = read16(font, deltas + 2 * s);
        const std::uint32_t range_offset = read16(font, range_offsets + 2 * s);
        // U+FFFF is skipped, which also excludes the terminating segment.
        for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
            std::uint32_t glyph = 0;
            if (range_offset == 0) {
                glyph = (c + delta) & 0xFFFF;
            } else {
                const std::size_t slot = range_offsets + 2 * s + range_offset + 2 * (c - start);
                glyph = read16(font, slot);
                if (glyph != 0) {
                    glyph = (glyph + delta) & 0xFFFF;
                }
            }
            if (glyph != 0) {
                mapped.insert(c);
            }
        }
    }
}

// The group count is at +12 and the 12-byte groups start at +16. Only a group starting at glyph 0
// leaves its first character unmapped. The 0x10FFFF clamp also bounds the loop.
void map_format12(const Bytes &font, std::size_t at, std::set<std::uint32_t> &mapped) {
    const std::uint32_t groups = read32(font, at + 12);
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::size_t group = at + 16 + 12 * std::size_t{g};
        const std::uint32_t start = read32(font, group);
        const std::uint32_t end = read32(font, group + 4);
        const std::uint32_t glyph = read32(font, group + 8);
        for (std::uint32_t c = start; c <= end && c <= 0x10FFFF; ++c) {
            if (glyph + (c - start) != 0) {
                mapped.insert(c);
            }
        }
    }
}

// Subtable offsets are relative to the cmap start. A format-12 map is preferred over format 4, and
// a later matching subtable replaces an earlier one of the same kind.
void write_ranges(const std::string &in, const std::string &out) {
    const Bytes font = read_file(in);
    const auto cmap = find_table(font, "cmap");
    if (!cmap) {
        throw std::runtime_error("no cmap table in " + in);
    }
    std::optional<std::size_t> full;
    std::optional<std::size_t> basic;
    const std::uint32_t count = read16(font, cmap->offset + 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = cmap->offset + 4 + 8 * std::size_t{i};
        const std::uint32_t platform = read16(font, record);
        const std::uint32_t encoding = read16(font, record + 2);
        const std::size_t at = cmap->offset + read32(font, record + 4);
        const std::uint32_t format = read16(font, at);
        if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0)) {
            full = at;
        } else if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0)) {
            basic = at;
        }
    }
    std::set<std::uint32_t> mapped;
    if (full) {
        map_format12(font, *full, mapped);
    } else if (basic) {
        map_format4(font, *basic, mapped);
    } else {
        throw std::runtime_error("no Unicode character map in " + in);
    }
    mapped.insert(0x200B);
    std::string text = "// Generated by tools/pdf_font from the PDF font's character map.\n";
    std::size_t ranges = 0;
    // Runs of consecutive code points collapse into inclusive pairs. For example {65, 66, 67, 70}
    // gives {65, 67} and {70, 70}. The set is already sorted, so one pass suffices.
    for (auto it = mapped.begin(); it != mapped.end();) {
        const std::uint32_t first = *it;
        std::uint32_t last = first;
        while (++it != mapped.end() && *it == last + 1) {
            ++last;
        }
        text += "{" + std::to_string(first) + ", " + std::to_string(last) + "},\n";
        ++ranges;
    }
    write_file(out, text);
    std::cout << "pdf_font: " << ranges << " covered ranges\n";
}

} // namespace

// Exits with 0 on success, 2 on wrong arguments, and 1 on any thrown error, whose message goes to
// stderr.
int main(int argc, char **argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 5 && args[0] == "rename") {
            rename_font(args[1], args[2], args[3], args[4]);
            return 0;
        }
        if (args.size() == 3 && args[0] == "ranges") {
            write_ranges(args[1], args[2]);
            return 0;
        }
        std::cerr << "usage: pdf_font rename IN OUT FAMILY STYLE | pdf_font ranges IN OUT\n";
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "pdf_font: " << error.what() << '\n';
        return 1;
    }
}
