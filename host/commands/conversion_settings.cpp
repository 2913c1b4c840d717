/*
 * Builds ConversionSettings from environment values. The standard limits always apply, while the
 * export and import test delays are read only when the scripted-dialogs variable is set. The
 * version that reads this process's environment also sets the OCR worker as the text recogniser.
 */
#include "host/commands/conversion_settings.h"

#include "host/ocr/worker_recognizer.h"
#include "platform/scripted_dialogs.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quorvello::host::commands {
namespace {

/// A test delay from its variable's text: decimal digits only, at most the longest delay;
/// anything else (or no text) is no delay.
std::chrono::milliseconds test_delay(const char *value) {
    // An unset variable gives no delay.
    if (value == nullptr) {
        return std::chrono::milliseconds(0);
    }
    const std::string_view text(value);
    std::uint64_t milliseconds = 0;
    // Only plain decimal digits parse over the full text, so "250" gives 250 ms while "250ms",
    // "-5" or " 5" give zero.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    // An empty text is refused explicitly. Values above kMaxTestExportDelay fall back to zero
    // rather than being clamped.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        milliseconds > static_cast<std::uint64_t>(kMaxTestExportDelay.count())) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(milliseconds);
}

} // namespace

ConversionSettings conversion_settings(const char *test_dialogs, const char *export_delay,
                                       const char *import_delay) {
    ConversionSettings settings;
    // Without test dialogs both delays stay zero, whatever the delay variables hold.
    if (test_dialogs == nullptr) {
        return settings;
    }
    settings.export_delay = test_delay(export_delay);
    settings.import_delay = test_delay(import_delay);
    return settings;
}

ConversionSettings conversion_settings_from_environment() {
    ConversionSettings settings = conversion_settings(std::getenv(platform::kTestDialogsVariable),
                                                      std::getenv(kTestExportDelayVariable),
                                                      std::getenv(kTestImportDelayVariable));
    // Only this environment version sets a recogniser; conversion_settings leaves it empty.
    settings.recognize_text = ocr::worker_recognizer(ocr::worker_settings_from_environment());
    return settings;
}

} // namespace quorvello::host::commands
