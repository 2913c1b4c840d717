/*
 * Turns a relationships part into a map from relationship id to package path: parse_xml does the
 * guarded parse, each Relationship element is read through attribute_value, and refused_target
 * screens its target before it is joined to the folder.
 */
#include "engine/import/office_relationships.h"

#include "engine/import/office_xml.h"
#include "engine/jobs/result.h"

namespace quorvello::imports {
namespace {

// Any "..", backslash or colon refuses the target, which keeps out parent-folder steps, backslash
// separators and scheme or drive prefixes.
bool refused_target(std::string_view target) {
    return target.find("..") != std::string_view::npos ||
           target.find('\\') != std::string_view::npos ||
           target.find(':') != std::string_view::npos;
}

} // namespace

std::expected<Relationships, jobs::Error> read_relationships(std::string_view text,
                                                             std::string_view folder,
                                                             const jobs::CancellationToken *token) {
    auto part = TRY(parse_xml(text, token));
    Relationships relationships;
    for (const auto &node : descendants(*part, "Relationship")) {
        const auto mode = attribute_value(node, "TargetMode");
        const auto target = attribute_value(node, "Target");
        if (mode == "External" || refused_target(target)) {
            continue;
        }
        // With folder "ppt/slides", "/ppt/media/a.png" becomes "ppt/media/a.png" and "chart1.xml"
        // becomes "ppt/slides/chart1.xml".
        std::string path = target.starts_with('/')
                               ? std::string(target.substr(1))
                               : std::string(folder) + "/" + std::string(target);
        // emplace keeps the first entry for an id, so a repeated Id never replaces an earlier
        // target.
        relationships.emplace(std::string(attribute_value(node, "Id")), std::move(path));
    }
    return relationships;
}

} // namespace quorvello::imports
