#pragma once

#include <expected>

#include "publisher/error.h"
#include "publisher/model.h"

namespace quorvello::publisher {

/// Checks a submission before it may become a job, in a fixed order: request id, title,
/// Markdown, number of targets, then each target in turn (uniqueness, lengths, mode, Webhook
/// rules, remote-mode checks, WordPress and WeChat draft checks). The first failure is
/// returned with code `invalid`.
std::expected<void, PublishError> validate_submission(const Submission &submission);

} // namespace quorvello::publisher
