#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::host::assets {

/// What the app scheme answers for one request.
struct AssetResponse {
    std::string path;      ///< the table path that was served ("/index.html" for the fallback)
    std::string bytes;     ///< decompressed content
    std::string mime_type; ///< by content, then by extension
    bool is_html = false;  ///< HTML responses carry the content security policy
};

/// The immutable table of embedded assets: URL path -> Brotli-compressed bytes.
/// Built once at start-up; lookups are thread-safe.
class AssetTable {
public:
    struct Packed {
        std::span<const unsigned char> compressed;
        std::size_t size;
    };

    /// The table linked into this program (defined with its generated index): the desktop
    /// program's, the `quorvello` command's (PDF font and typesetter script) or the OCR worker's.
    static AssetTable linked();
    explicit AssetTable(std::map<std::string, Packed, std::less<>> entries);

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool contains(std::string_view path) const;

    /// The decompressed bytes of exactly this entry, with no fallback of any kind: what a
    /// model or another file that must not be replaced by the entry page is read with. Empty
    /// when there is no such entry or it does not decompress.
    [[nodiscard]] std::optional<std::string> exact(std::string_view path) const;

    /// Serves a request path: the exact entry, else its ".html" twin, else "/index.html".
    /// Empty only when even the entry page is missing or an entry does not decompress.
    [[nodiscard]] std::optional<AssetResponse> serve(std::string_view path) const;

private:
    [[nodiscard]] std::optional<AssetResponse> decompress(const std::string &path,
                                                          const Packed &packed) const;

    std::map<std::string, Packed, std::less<>> m_entries;
};

} // namespace quorvello::host::assets
