#include "host/commands/conversion_settings.h"

#include "host/ocr/worker_recognizer.h"
#include "platform/scripted_dialogs.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quorvello::host::commands {

ConversionSettings conversion_settings(const char *test_dialogs, const char *export_delay) {
    ConversionSettings settings;
    if (test_dialogs == nullptr || export_delay == nullptr) {
        return settings;
    }
    const std::string_view text(export_delay);
    std::uint64_t milliseconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        milliseconds > static_cast<std::uint64_t>(kMaxTestExportDelay.count())) {
        return settings;
    }
    settings.export_delay = std::chrono::milliseconds(milliseconds);
    return settings;
}

ConversionSettings conversion_settings_from_environment() {
    ConversionSettings settings = conversion_settings(std::getenv(platform::kTestDialogsVariable),
                                                      std::getenv(kTestExportDelayVariable));
    settings.recognize_text = ocr::worker_recognizer(ocr::worker_settings_from_environment());
    return settings;
}

} // namespace quorvello::host::commands
