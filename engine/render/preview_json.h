#pragma once

#include "engine/render/error.h"
#include "engine/render/preview.h"

#include <nlohmann/json.hpp>

#include <expected>

namespace quorvello::render {

/// Reads a render request from its JSON object {revision, text, preview, images, math}.
/// `text` must be a string; `revision` defaults to 0 and `preview` to false; `images` and
/// `math` may be absent or null, and entries of the wrong shape in them are ignored (an
/// unusable picture or equation is shown as its placeholder, as any other). Fails with
/// "The preview request is invalid." when the request is not an object or lacks its text.
std::expected<PreviewRequest, Error> preview_request_from_json(const nlohmann::json &json);

/// Writes a response as {revision, headings: [{text, line, level}], blocks: null or
/// [{line, html}], characters}. Strings are the source's own UTF-8; dump with
/// `error_handler_t::replace` when the text may hold invalid sequences.
nlohmann::json preview_response_to_json(const PreviewResponse &response);

} // namespace quorvello::render
