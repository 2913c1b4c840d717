/*
 * Checks the DOCX and Office package readers against archives built byte by byte, each case
 * pairing a builder with either the exact part map expected or the exact refusal sentence. The
 * table-driven cases go through `read`, which picks `docx_parts` or `office_parts` by profile, and
 * the single test compares map or sentence. Separate tests raise a cancellation token before
 * reading, truncate a package at every length, flip every byte, and move entry boundaries across
 * 1,024-byte slices. A refusal must carry `jobs::ErrorKind::Failure` and one of the profile's
 * sentences; these tests never accept a crash or a partial map.
 */
#include "engine/zip/package_reader.h"

// The cases below name only the end-record fields they change.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "engine/zip/tests/zip_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvello::zip {
namespace {

using namespace fixture;

// Refusal sentences compared verbatim with `Error::message`. The DOCX and Office readers use
// different wording and different input-size limits, so each profile is checked against its own
// set.
constexpr const char *kDocxDamaged = "This DOCX file is damaged or unsupported.";
constexpr const char *kDocxTooLarge = "This DOCX document is too large to import.";
constexpr const char *kDocxInputSize = "DOCX import supports files up to 2 MiB.";
constexpr const char *kOfficeDamaged = "This Office document is damaged or unsupported.";
constexpr const char *kOfficeTooLarge = "This Office document is too large to import.";
constexpr const char *kOfficeInputSize = "Office import supports files up to 8 MiB.";

// Selects which reader `read` calls. Xlsx and Pptx both go through `office_parts` and differ only
// in the `OfficeKind` passed.
enum class Profile { Docx, Xlsx, Pptx };

// One table row. `build` runs inside the test body, so a failing builder is reported under the
// case name.
struct ReadCase {
    const char *name;
    Profile profile;
    std::function<Bytes()> build;
    // Compared with the whole result map, so any part the reader takes that is missing here fails
    // the case.
    PartMap parts;     // expected map when `error` is empty
    // An empty string means success is expected; any other value is the exact sentence expected.
    std::string error; // expected failure sentence
};

// Lets googletest print a case by its name instead of dumping the struct, which holds a
// `std::function`.
void PrintTo(const ReadCase &c, std::ostream *os) {
    *os << c.name;
}

// Routes the bytes to the reader for `profile`, with no cancellation token.
std::expected<PartMap, jobs::Error> read(Profile profile, const Bytes &bytes) {
    switch (profile) {
    case Profile::Docx:
        return docx_parts(bytes);
    case Profile::Xlsx:
        return office_parts(bytes, OfficeKind::Xlsx);
    case Profile::Pptx:
        return office_parts(bytes, OfficeKind::Pptx);
    }
    // Reached only for a `Profile` value outside the three enumerators.
    return {};
}

// What `minimal_docx` yields after reading: the deflated document is compared in inflated form.
const PartMap kMinimalParts = {{"[Content_Types].xml", "<Types/>"},
                               {"word/document.xml", "<w:document>Hello</w:document>"}};

// Both vectors are taken by value, so callers can pass temporaries and get the concatenation back.
std::vector<RawEntry> plus(std::vector<RawEntry> entries, std::vector<RawEntry> more) {
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

/// A minimal DOCX padded with an untaken stored entry to exactly `size` bytes.
Bytes docx_of_size(std::size_t size) {
    // Measures the archive with an empty pad entry. The stored pad's bytes add one for one to the
    // archive length, so `size - base` pad bytes give exactly `size`. This requires `size >=
    // base`.
    const std::size_t base = build_archive(plus(minimal_docx(), {stored("pad", "")})).size();
    std::string padding(size - base, 'x');
    return build_archive(plus(minimal_docx(), {stored("pad", padding)}));
}

/// `count` entries in all: the required ones plus untaken fillers.
std::vector<RawEntry> with_fillers(std::vector<RawEntry> entries, std::size_t count) {
    for (std::size_t i = entries.size(); i < count; ++i) {
        entries.push_back(stored("f/" + std::to_string(i), ""));
    }
    return entries;
}

// Overrides the uncompressed size in both the local header and the central directory, leaving the
// data and CRC untouched.
RawEntry with_header_size(RawEntry entry, std::uint32_t uncompressed) {
    entry.header_uncompressed = uncompressed;
    return entry;
}

// ORs the bits in, so flags set earlier, such as the data-descriptor bit, are kept.
RawEntry with_flags(RawEntry entry, std::uint16_t flags) {
    entry.flags |= flags;
    return entry;
}

// Changes only the method number. The data stays as it was built, so a stored entry relabelled
// with method 12 is raw text under a method the reader does not handle.
RawEntry with_method(RawEntry entry, std::uint16_t method) {
    entry.method = method;
    return entry;
}

/// A Zip64 local header: both sizes 0xFFFFFFFF, the real ones in extra block 1.
RawEntry as_zip64(RawEntry entry, std::uint64_t declared_uncompressed) {
    // The extra block is tag 0x0001 with a 16-byte body: the declared uncompressed size, then the
    // real compressed size. A caller can declare a size that differs from the content to test the
    // size limit.
    entry.header_compressed = 0xFFFFFFFF;
    entry.header_uncompressed = 0xFFFFFFFF;
    put16(entry.extra, 0x0001);
    put16(entry.extra, 16);
    put64(entry.extra, declared_uncompressed);
    put64(entry.extra, entry.data.size());
    return entry;
}

// Long runs of zero deflate to a small stream, which is what the bomb cases need.
Bytes zeros(std::size_t size) {
    return Bytes(size, 0);
}

// Cases are listed roughly by area: input size, end record, entry counts, size limits, directory
// consistency, names, text validity, methods, descriptors, Zip64 and Office part patterns.
const std::vector<ReadCase> kCases = {
    {"MinimalDocx", Profile::Docx, [] { return build_archive(minimal_docx()); }, kMinimalParts, ""},
    {"AllFivePartsAndUntakenMedia",
     Profile::Docx,
     [] {
         // Five DOCX parts are taken. The media entry uses an unhandled method and the core
         // properties entry holds arbitrary bytes, yet the read succeeds, so untaken entries are
         // never decoded or text-checked.
         return build_archive(
             plus(minimal_docx(), {deflated("word/styles.xml", "<w:styles/>"),
                                   stored("word/numbering.xml", "<w:numbering/>"),
                                   deflated("word/_rels/document.xml.rels", "<Relationships/>"),
                                   with_method(stored("word/media/image1.png", "\x89PNG"), 12),
                                   stored("docProps/core.xml", "\xFF\xFE")}));
     },
     {{"[Content_Types].xml", "<Types/>"},
      {"word/document.xml", "<w:document>Hello</w:document>"},
      {"word/styles.xml", "<w:styles/>"},
      {"word/numbering.xml", "<w:numbering/>"},
      {"word/_rels/document.xml.rels", "<Relationships/>"}},
     ""},
    {"ExactlyTwoMebibytes", Profile::Docx, [] { return docx_of_size(2'097'152); }, kMinimalParts,
     ""},
    {"OneByteOverTwoMebibytes",
     Profile::Docx,
     [] { return docx_of_size(2'097'153); },
     {},
     kDocxInputSize},
    {"TrailingByteAfterEndRecord",
     Profile::Docx,
     [] { return build_archive(minimal_docx(), {.trailing = {0}}); },
     {},
     kDocxDamaged},
    {"CommentRunsToTheEnd", Profile::Docx,
     [] { return build_archive(minimal_docx(), {.comment = "made by hand"}); }, kMinimalParts, ""},
    {"CommentLengthShort",
     Profile::Docx,
     [] { return build_archive(minimal_docx(), {.comment = "abc", .comment_length = 2}); },
     {},
     kDocxDamaged},
    {"FakeEndRecordInComment", Profile::Docx,
     [] {
         // The comment holds an end-record signature plus 18 more bytes, 22 in all, the size of an
         // end record. The reader must still use the real record, whose comment length reaches
         // exactly to the end of the input.
         return build_archive(minimal_docx(),
                              {.comment = std::string("PK\x05\x06", 4) + std::string(18, '\x01')});
     },
     kMinimalParts, ""},
    {"NoEndRecord",
     Profile::Docx,
     [] {
         // 22 bytes is the size of an end record with no comment, so this cuts the record off
         // completely.
         Bytes bytes = build_archive(minimal_docx());
         bytes.resize(bytes.size() - 22);
         return bytes;
     },
     {},
     kDocxDamaged},
    {"TooShortForAnEndRecord",
     Profile::Docx,
     [] {
         // Starts with an end-record signature but is shorter than the 22 bytes a record needs.
         return Bytes{'P', 'K', 5, 6};
     },
     {},
     kDocxDamaged},
    {"EmptyInput", Profile::Docx, [] { return Bytes{}; }, {}, kDocxDamaged},
    {"SecondDisk",
     Profile::Docx,
     [] { return build_archive(minimal_docx(), {.disk = 1}); },
     {},
     kDocxDamaged},
    {"DirectoryOnSecondDisk",
     Profile::Docx,
     [] { return build_archive(minimal_docx(), {.directory_disk = 1}); },
     {},
     kDocxDamaged},
    {"EntriesOnDiskDisagree",
     Profile::Docx,
     [] { return build_archive(minimal_docx(), {.entries_on_disk = 3, .total_entries = 2}); },
     {},
     kDocxDamaged},
    {"DirectoryDoesNotEndAtEndRecord",
     Profile::Docx,
     [] {
         // The real directory offset is `size - 22` minus the directory size, not this value.
         // Pointing one byte before the end record means offset plus size no longer meets the
         // record.
         const auto directory_end = build_archive(minimal_docx()).size() - 22;
         return build_archive(minimal_docx(),
                              {.directory_offset = static_cast<std::uint32_t>(directory_end - 1)});
     },
     {},
     kDocxDamaged},
    {"Zip64EndRecordMarkers",
     Profile::Docx,
     [] {
         // All-ones counts, size and offset are how an end record defers to a Zip64 end record.
         // None follows, so the package is refused.
         return build_archive(minimal_docx(), {.entries_on_disk = 0xFFFF,
                                               .total_entries = 0xFFFF,
                                               .directory_size = 0xFFFFFFFF,
                                               .directory_offset = 0xFFFFFFFF});
     },
     {},
     kDocxDamaged},
    {"DocxWith256Entries", Profile::Docx,
     [] { return build_archive(with_fillers(minimal_docx(), 256)); }, kMinimalParts, ""},
    {"DocxWith257Entries",
     Profile::Docx,
     [] { return build_archive(with_fillers(minimal_docx(), 257)); },
     {},
     kDocxDamaged},
    {"OfficeWith257Entries",
     Profile::Xlsx,
     [] { return build_archive(with_fillers({stored("xl/workbook.xml", "<workbook/>")}, 257)); },
     {{"xl/workbook.xml", "<workbook/>"}},
     ""},
    {"OfficeWith2049Entries",
     Profile::Xlsx,
     [] { return build_archive(with_fillers({stored("xl/workbook.xml", "<workbook/>")}, 2049)); },
     {},
     kOfficeDamaged},
    {"WalkMeetsMoreThanTheLimit",
     Profile::Docx,
     [] {
         // Only 256 entries are listed in the central directory, but walking the local headers
         // meets 257, so the entry limit applies to the walk as well.
         auto entries = with_fillers(minimal_docx(), 257);
         entries.back().listed = false;
         return build_archive(entries);
     },
     {},
     kDocxDamaged},
    {"DuplicateUntakenNames",
     Profile::Docx,
     [] {
         // A repeated name is refused even when no part takes it.
         return build_archive(plus(minimal_docx(), {stored("a.txt", "1"), stored("a.txt", "2")}));
     },
     {},
     kDocxDamaged},
    {"DuplicateTakenPart",
     Profile::Docx,
     [] { return build_archive(plus(minimal_docx(), {stored("word/document.xml", "<again/>")})); },
     {},
     kDocxDamaged},
    {"DeclaredSizeOverLimit",
     Profile::Docx,
     [] {
         // 1,048,577 is one byte over 1 MiB. Declaring it for a taken part gives the too-large
         // sentence even though the content inflates to four bytes.
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               with_header_size(deflated("word/document.xml", "<d/>"), 1'048'577)});
     },
     {},
     kDocxTooLarge},
    {"DeclaredSizeAtLimit",
     Profile::Docx,
     [] {
         // A declared size of exactly 1,048,576 passes, and the test expects the inflated four
         // bytes even though they do not match the declared size.
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               with_header_size(deflated("word/document.xml", "<d/>"), 1'048'576)});
     },
     {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<d/>"}},
     ""},
    {"FivePartsOverTheRunningTotal",
     Profile::Docx,
     [] {
         // Each part is 300,000 bytes, below the 1,048,576 per-part limit. The five together make
         // 1,500,000, which the reader refuses through its running total.
         const Bytes part(300'000, 'a');
         return build_archive(
             {deflated("[Content_Types].xml", part), deflated("word/document.xml", part),
              deflated("word/styles.xml", part), deflated("word/numbering.xml", part),
              deflated("word/_rels/document.xml.rels", part)});
     },
     {},
     kDocxTooLarge},
    {"BombUnderASmallDeclaredSize",
     Profile::Docx,
     [] {
         // 16 MiB of zeros declared as 100 bytes. Inflation must stop once the real output passes
         // the limit and report the input as too large, not damaged.
         return build_archive(
             {stored("[Content_Types].xml", "<Types/>"),
              with_header_size(deflated("word/document.xml", zeros(16 << 20)), 100)});
     },
     {},
     kDocxTooLarge},
    {"BombBehindADataDescriptor",
     Profile::Docx,
     [] {
         // Sizes sit only after the data, so nothing declared can be checked up front. The limit
         // must be enforced while inflating.
         return build_archive(
             {stored("[Content_Types].xml", "<Types/>"),
              with_descriptor(deflated("word/document.xml", zeros(16 << 20)), Descriptor::Signed)});
     },
     {},
     kDocxTooLarge},
    {"UntakenBombIsNeverInflated", Profile::Docx,
     [] {
         // The same 16 MiB stream under an untaken name is accepted, since only taken parts are
         // inflated.
         return build_archive(
             plus(minimal_docx(), {deflated("word/media/big.bin", zeros(16 << 20))}));
     },
     kMinimalParts, ""},
    {"EntryHiddenInTheCentralDirectory",
     Profile::Docx,
     [] {
         // With `local` false, the fixture writes no local header and the directory offset points
         // at the directory itself.
         auto entries = minimal_docx();
         RawEntry hidden = stored("word/hidden.xml", "<x/>");
         hidden.local = false;
         entries.push_back(hidden);
         return build_archive(entries);
     },
     {},
     kDocxDamaged},
    {"EntryHiddenFromTheCentralDirectory",
     Profile::Docx,
     [] {
         // The local header and data are present, but the directory omits the entry. The walk and
         // the directory disagree, so the package is refused.
         auto entries = minimal_docx();
         RawEntry unlisted = stored("word/extra.xml", "<x/>");
         unlisted.listed = false;
         entries.push_back(unlisted);
         return build_archive(entries);
     },
     {},
     kDocxDamaged},
    {"OnlyWrongCaseDocument",
     Profile::Docx,
     [] {
         // Part names match case-sensitively, so the document is missing.
         return build_archive(
             {stored("[Content_Types].xml", "<Types/>"), stored("word/Document.xml", "<d/>")});
     },
     {},
     kDocxDamaged},
    {"DotDotNameIsNotTaken", Profile::Docx,
     [] {
         // The reader takes no part from this name, and the real document keeps its content.
         return build_archive(plus(minimal_docx(), {stored("../word/document.xml", "<evil/>")}));
     },
     kMinimalParts, ""},
    {"MissingContentTypes",
     Profile::Docx,
     [] { return build_archive({stored("word/document.xml", "<d/>")}); },
     {},
     kDocxDamaged},
    {"EmptyRequiredPart",
     Profile::Docx,
     [] {
         // A required part with zero bytes is refused, while an empty optional part, next case, is
         // kept as an empty string.
         return build_archive(
             {stored("[Content_Types].xml", "<Types/>"), stored("word/document.xml", "")});
     },
     {},
     kDocxDamaged},
    {"EmptyOptionalPart",
     Profile::Docx,
     [] { return build_archive(plus(minimal_docx(), {stored("word/styles.xml", "")})); },
     {{"[Content_Types].xml", "<Types/>"},
      {"word/document.xml", "<w:document>Hello</w:document>"},
      {"word/styles.xml", ""}},
     ""},
    {"InvalidUtf8InTakenPart",
     Profile::Docx,
     [] {
         // Taken parts must be valid UTF-8, whether stored or deflated, as the two cases that
         // follow show.
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               stored("word/document.xml", "<d>\xC3</d>")});
     },
     {},
     kDocxDamaged},
    {"OverlongUtf8InTakenPart",
     Profile::Docx,
     [] {
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               deflated("word/document.xml", "<d>\xC0\xAF</d>")});
     },
     {},
     kDocxDamaged},
    {"SurrogateInTakenPart",
     Profile::Docx,
     [] {
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               stored("word/document.xml", "<d>\xED\xA0\x80</d>")});
     },
     {},
     kDocxDamaged},
    {"ByteOrderMarkDropped",
     Profile::Docx,
     [] {
         // The leading byte order mark is stripped from the stored text, and other non-ASCII
         // content is kept as is.
         return build_archive({stored("[Content_Types].xml", "\xEF\xBB\xBF<Types/>"),
                               stored("word/document.xml", "<d>é</d>")});
     },
     {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<d>é</d>"}},
     ""},
    {"InvalidUtf8FlaggedName",
     Profile::Docx,
     [] {
         // Flag 0x0800 marks the name as UTF-8. These bytes are not, so the package is refused
         // although the entry is untaken.
         return build_archive(
             plus(minimal_docx(), {with_flags(stored("bad\xFFname", "x"), 0x0800)}));
     },
     {},
     kDocxDamaged},
    {"Latin1NameWithoutFlag", Profile::Docx,
     [] { return build_archive(plus(minimal_docx(), {stored("caf\xE9.txt", "x")})); },
     kMinimalParts, ""},
    {"Latin1AndUtf8SpellingsAreDifferentNames", Profile::Docx,
     [] {
         // Identical name bytes, one with flag 0x0800 and one without. The unflagged name goes
         // through Latin-1 conversion and becomes a different string, so they are not duplicates.
         return build_archive(
             plus(minimal_docx(),
                  {stored("caf\xC3\xA9", "x"), with_flags(stored("caf\xC3\xA9", "y"), 0x0800)}));
     },
     kMinimalParts, ""},
    {"EncryptedTakenPart",
     Profile::Docx,
     [] {
         // Flag bit 0 marks encryption. It is refused on a taken part, while the next case shows
         // it is ignored on an untaken entry.
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               with_flags(stored("word/document.xml", "<d/>"), 0x0001)});
     },
     {},
     kDocxDamaged},
    {"EncryptedUntakenEntry", Profile::Docx,
     [] {
         return build_archive(
             plus(minimal_docx(), {with_flags(stored("secret.bin", "\x01\x02"), 0x0001)}));
     },
     kMinimalParts, ""},
    {"UnknownMethodOnTakenPart",
     Profile::Docx,
     [] {
         // Method 12 here is a stored payload with a method number the reader does not handle.
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               with_method(stored("word/document.xml", "<d/>"), 12)});
     },
     {},
     kDocxDamaged},
    {"CorruptDeflateData",
     Profile::Docx,
     [] {
         // The CRC and sizes still describe the original text, so only the stream itself is bad.
         RawEntry broken = deflated("word/document.xml", "<w:document>Hello</w:document>");
         broken.data = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
         return build_archive({stored("[Content_Types].xml", "<Types/>"), broken});
     },
     {},
     kDocxDamaged},
    {"TruncatedDeflateStream",
     Profile::Docx,
     [] {
         // 5,000 repeated bytes deflate to a short stream. Keeping half of it ends the stream
         // before its final block.
         RawEntry cut = deflated("word/document.xml", Bytes(5000, 'q'));
         cut.data.resize(cut.data.size() / 2);
         return build_archive({stored("[Content_Types].xml", "<Types/>"), cut});
     },
     {},
     kDocxDamaged},
    {"EntryRunsPastTheEnd",
     Profile::Docx,
     [] {
         // Compressed size 100,000 in both headers runs far past the end of the input.
         auto entries = minimal_docx();
         entries.push_back(stored("media.bin", "abc"));
         entries.back().header_compressed = 100'000;
         return build_archive(entries);
     },
     {},
     kDocxDamaged},
    {"SignedDataDescriptors",
     Profile::Docx,
     [] {
         // Sizes appear only in descriptors after each entry's data, with the optional signature.
         // The reader must locate each descriptor to find the next header, including after the
         // untaken media entry.
         return build_archive(
             {with_descriptor(stored("[Content_Types].xml", "<Types/>"), Descriptor::Signed),
              with_descriptor(deflated("word/document.xml", "<d>dd</d>"), Descriptor::Signed),
              with_descriptor(stored("media.bin", "zz"), Descriptor::Signed)});
     },
     {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<d>dd</d>"}},
     ""},
    {"UnsignedDataDescriptors",
     Profile::Docx,
     [] {
         // Descriptors without the signature: the reader must recognise them from CRC and sizes
         // alone.
         return build_archive(
             {with_descriptor(deflated("[Content_Types].xml", "<Types/>"), Descriptor::Unsigned),
              with_descriptor(stored("word/document.xml", "<d>u</d>"), Descriptor::Unsigned)});
     },
     {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<d>u</d>"}},
     ""},
    {"UnsignedDescriptorTooShort",
     Profile::Docx,
     [] {
         auto entries = minimal_docx();
         // Flag bit 3 but no descriptor at all before the central directory.
         entries.push_back(with_flags(stored("x", ""), 0x0008));
         // The directory signature sits where the descriptor should be, so the descriptor cannot
         // be read.
         return build_archive(entries);
     },
     {},
     kDocxDamaged},
    {"Zip64DataDescriptor",
     Profile::Docx,
     [] {
         // The local Zip64 extra block, with zero sizes, tells the reader to expect 8-byte sizes
         // in the descriptor.
         RawEntry document =
             with_descriptor(deflated("word/document.xml", "<d>64</d>"), Descriptor::SignedZip64);
         put16(document.extra, 0x0001);
         put16(document.extra, 16);
         put64(document.extra, 0);
         put64(document.extra, 0);
         return build_archive({stored("[Content_Types].xml", "<Types/>"), document});
     },
     {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<d>64</d>"}},
     ""},
    {"Zip64LocalSizes",
     Profile::Docx,
     [] {
         // The second argument of `as_zip64` is the declared uncompressed size. 8 is the length of
         // `<Types/>`, and the document uses its real size, so both entries are consistent.
         RawEntry document = deflated("word/document.xml", "<d>zip64</d>");
         const auto size = document.uncompressed;
         return build_archive(
             {as_zip64(stored("[Content_Types].xml", "<Types/>"), 8), as_zip64(document, size)});
     },
     {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<d>zip64</d>"}},
     ""},
    {"Zip64DeclaredHugeSize",
     Profile::Docx,
     [] {
         // 2^33 bytes declared in the Zip64 block is far over the per-part limit.
         return build_archive({stored("[Content_Types].xml", "<Types/>"),
                               as_zip64(deflated("word/document.xml", "<d/>"), 1ULL << 33)});
     },
     {},
     kDocxTooLarge},
    {"Zip64MarkerWithoutExtraBlock",
     Profile::Docx,
     [] {
         // An all-ones compressed size with no Zip64 extra block to resolve it.
         auto entries = minimal_docx();
         RawEntry media = stored("media.bin", "abc");
         media.header_compressed = 0xFFFFFFFF;
         entries.push_back(media);
         return build_archive(entries);
     },
     {},
     kDocxDamaged},
    {"DocxMayStartWithOtherBytes", Profile::Docx,
     [] { return build_archive(minimal_docx(), {.prefix = bytes_of("#!stub\n")}); }, kMinimalParts,
     ""},
    {"OfficeMustStartWithPK",
     Profile::Xlsx,
     [] {
         // The same seven-byte prefix that DOCX tolerates makes an Office read fail, so Office
         // input must start with the local-header signature.
         return build_archive({stored("xl/workbook.xml", "<workbook/>")},
                              {.prefix = bytes_of("#!stub\n")});
     },
     {},
     kOfficeDamaged},
    {"OfficeShorterThanAnEndRecord",
     Profile::Pptx,
     [] {
         // Two bytes: the signature check alone cannot pass this, and it must still fail cleanly.
         return Bytes{'P', 'K'};
     },
     {},
     kOfficeDamaged},
    {"XlsxPartPatterns",
     Profile::Xlsx,
     [] {
         // Sheets match only as lowercase `sheet` plus digits plus `.xml` directly under
         // `xl/worksheets/`. Near misses such as no number, a capital letter, a suffix or a rels
         // file are skipped, and so are parts of another profile.
         return build_archive({stored("xl/workbook.xml", "<workbook/>"),
                               stored("xl/styles.xml", "<s/>"),
                               stored("xl/_rels/workbook.xml.rels", "<r/>"),
                               stored("xl/sharedStrings.xml", "<sst/>"),
                               stored("xl/worksheets/sheet1.xml", "<one/>"),
                               deflated("xl/worksheets/sheet12.xml", "<twelve/>"),
                               stored("xl/worksheets/sheet.xml", "<no/>"),
                               stored("xl/worksheets/Sheet1.xml", "<no/>"),
                               stored("xl/worksheets/_rels/sheet1.xml.rels", "<no/>"),
                               stored("xl/worksheets/sheet1.xml.bak", "<no/>"),
                               stored("xl/worksheets/sheet1a.xml", "<no/>"),
                               stored("ppt/slides/slide1.xml", "<no/>")});
     },
     {{"xl/workbook.xml", "<workbook/>"},
      {"xl/styles.xml", "<s/>"},
      {"xl/_rels/workbook.xml.rels", "<r/>"},
      {"xl/sharedStrings.xml", "<sst/>"},
      {"xl/worksheets/sheet1.xml", "<one/>"},
      {"xl/worksheets/sheet12.xml", "<twelve/>"}},
     ""},
    {"PptxPartPatterns",
     Profile::Pptx,
     [] {
         // Slides match like sheets. Slide rels, layouts and workbook parts are not taken for a
         // presentation.
         return build_archive({stored("ppt/presentation.xml", "<p/>"),
                               stored("ppt/_rels/presentation.xml.rels", "<r/>"),
                               stored("ppt/slides/slide2.xml", "<two/>"),
                               stored("ppt/slides/_rels/slide2.xml.rels", "<no/>"),
                               stored("ppt/slideLayouts/slideLayout1.xml", "<no/>"),
                               stored("xl/workbook.xml", "<no/>")});
     },
     {{"ppt/presentation.xml", "<p/>"},
      {"ppt/_rels/presentation.xml.rels", "<r/>"},
      {"ppt/slides/slide2.xml", "<two/>"}},
     ""},
    {"XlsxWithoutWorkbook",
     Profile::Xlsx,
     [] { return build_archive({stored("xl/worksheets/sheet1.xml", "<one/>")}); },
     {},
     kOfficeDamaged},
    {"PptxGivenAnXlsx",
     Profile::Pptx,
     [] { return build_archive({stored("xl/workbook.xml", "<workbook/>")}); },
     {},
     kOfficeDamaged},
    {"OfficeRunningTotal",
     Profile::Xlsx,
     [] {
         // Five sheets of 900,000 bytes each make 4,500,000 inflated bytes, which the running
         // total refuses.
         std::vector<RawEntry> entries{stored("xl/workbook.xml", "<workbook/>")};
         for (int i = 1; i <= 5; ++i) {
             entries.push_back(
                 deflated("xl/worksheets/sheet" + std::to_string(i) + ".xml", Bytes(900'000, 'c')));
         }
         return build_archive(entries);
     },
     {},
     kOfficeTooLarge},
    {"OfficeOverEightMebibytes",
     Profile::Xlsx,
     [] { return Bytes(8 * 1024 * 1024 + 1, 'P'); },
     {},
     kOfficeInputSize},
};

class PackageReaderTest : public ::testing::TestWithParam<ReadCase> {};

// Builds the case, reads it, and checks either the exact part map or the failure kind and
// sentence.
TEST_P(PackageReaderTest, ReadsOrRefusesWithTheProfileSentence) {
    const ReadCase &c = GetParam();
    const Bytes bytes = c.build();
    const auto result = read(c.profile, bytes);
    if (c.error.empty()) {
        // The streamed message is evaluated only when the assertion fails, which is exactly when
        // `result` holds an error.
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, c.parts);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, jobs::ErrorKind::Failure);
        EXPECT_EQ(result.error().message, c.error);
    }
}

// The case name becomes the test name, so names must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(ZipRead, PackageReaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadCase> &param) {
                             return param.param.name;
                         });

// A token raised before the call must stop both readers with the cancellation sentence, even on a
// valid package.
TEST(PackageReader, RaisedTokenCancelsTheRead) {
    jobs::CancellationToken token;
    token.raise();
    const Bytes bytes = build_archive(minimal_docx());
    for (const auto &result :
         {docx_parts(bytes, &token), office_parts(bytes, OfficeKind::Xlsx, &token)}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is_cancelled());
        EXPECT_EQ(result.error().message, "Conversion cancelled.");
    }
}

TEST(PackageReader, EveryPrefixOfAPackageFailsCleanly) {
    // Truncation anywhere gives a sentence, never a crash or a partial map.
    const Bytes whole = build_archive(
        plus(minimal_docx(),
             {with_descriptor(deflated("word/styles.xml", "<s/>"), Descriptor::Signed)}));
    // Sizes run from 0 to one byte short of the whole archive. Each cut must give the damaged
    // sentence, never too-large and never a map.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const auto result = docx_parts(cut);
        ASSERT_FALSE(result.has_value()) << size;
        EXPECT_EQ(result.error().message, kDocxDamaged) << size;
    }
}

// XOR with 0xA5 changes each byte in turn. Some flips still read successfully, for example in
// ignored header fields, so only a failure's sentence is checked.
TEST(PackageReader, EveryFlippedByteGivesAResultOrASentence) {
    const Bytes whole = build_archive(
        plus(minimal_docx(), {deflated("word/styles.xml", "<w:styles>abc</w:styles>")}));
    for (std::size_t at = 0; at < whole.size(); ++at) {
        Bytes damaged = whole;
        damaged[at] ^= 0xA5;
        const auto result = docx_parts(damaged);
        if (!result) {
            EXPECT_TRUE(result.error().message == kDocxDamaged ||
                        result.error().message == kDocxTooLarge)
                << at;
        }
    }
}

} // namespace
} // namespace quorvello::zip

namespace quorvello::zip {
namespace {

// Runs once for each descriptor style, including none.
TEST(PackageReader, HeadersAndDescriptorsMayStraddleSlices) {
    // Entries whose headers, data and descriptors fall across the 1,024-byte slice boundaries.
    for (const Descriptor descriptor :
         {Descriptor::None, Descriptor::Signed, Descriptor::Unsigned}) {
        // Lengths 940 through 1,099 move the document's end, its descriptor and the next header
        // across a slice boundary one byte at a time.
        for (std::size_t length = 940; length < 1100; ++length) {
            const std::string text = "<d>" + std::string(length, 'x') + "</d>";
            RawEntry document = stored("word/document.xml", text);
            if (descriptor != Descriptor::None) {
                document = with_descriptor(document, descriptor);
            }
            const Bytes bytes = build_archive(
                {stored("[Content_Types].xml", "<Types/>"), document,
                 with_descriptor(stored("word/styles.xml", "<s/>"), Descriptor::Signed)});
            const auto parts = docx_parts(bytes);
            ASSERT_TRUE(parts.has_value()) << length;
            EXPECT_EQ(parts->at("word/document.xml"), text);
            EXPECT_EQ(parts->at("word/styles.xml"), "<s/>");
        }
    }
}

} // namespace
} // namespace quorvello::zip
