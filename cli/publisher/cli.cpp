#include "cli/publisher/cli.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "publisher/data_dir.h"
#include "publisher/engine.h"

namespace quorvello::publisher {
namespace {

// A request carries at most 256 KiB of Markdown plus settings; anything far larger is not a
// request and is refused before it is decoded.
constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;

constexpr const char *kUsage = "Usage: quorvello publisher --data-dir DIR [--allow-network]";

struct CliOptions {
    std::filesystem::path data_dir;
    NetworkAccess network = NetworkAccess::Denied;
};

std::optional<CliOptions> parse_options(int argc, char **argv) {
    CliOptions options;
    bool have_dir = false;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "publisher") {
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--allow-network") {
            options.network = NetworkAccess::Allowed;
        } else if (arg == "--data-dir" && i + 1 < argc) {
            options.data_dir = argv[++i];
            have_dir = true;
        } else if (arg.starts_with("--data-dir=")) {
            options.data_dir = std::string(arg.substr(std::string_view("--data-dir=").size()));
            have_dir = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_dir || options.data_dir.empty()) {
        return std::nullopt;
    }
    return options;
}

/// Reads standard input whole; nullopt when it is larger than a request can be or unreadable.
std::optional<std::string> read_request_text() {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxRequestBytes) {
            return std::nullopt;
        }
    }
}

int fail(const std::string &message) {
    std::fputs((message + "\n").c_str(), stderr);
    return 1;
}

int run_once(int argc, char **argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fputs((std::string(kUsage) + "\n").c_str(), stderr);
        return 2;
    }
    auto text = read_request_text();
    if (!text) {
        return fail("Could not read the publishing request.");
    }
    nlohmann::json request = nlohmann::json::parse(*text, nullptr, false);
    if (request.is_discarded()) {
        return fail("The publishing request is not valid JSON.");
    }
    if (auto created = create_data_dir(options->data_dir); !created) {
        return fail(created.error().message);
    }
    auto result = handle_request(options->data_dir, request, options->network);
    if (!result) {
        return fail(result.error().message);
    }
    auto encoded = encode_result(*result);
    if (!encoded) {
        return fail(encoded.error().message);
    }
    encoded->push_back('\n');
    if (std::fwrite(encoded->data(), 1, encoded->size(), stdout) != encoded->size() ||
        std::fflush(stdout) != 0) {
        return 1;
    }
    return 0;
}

} // namespace

int run_publisher_cli(int argc, char **argv) {
    // A receiver that hangs up mid-request must end that exchange, not the process: libcurl
    // runs without signal handling (it is thread-safe that way), so the command line owns this.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run_once(argc, argv);
    } catch (const std::exception &) {
        // Only resource exhaustion gets here; the request may have been cut short.
        return fail("Publisher worker stopped. Check the platform before retrying.");
    }
}

} // namespace quorvello::publisher
