#pragma once

#include "engine/jobs/time_limits.h"
#include "engine/ocr/text_recognition.h"

#include <chrono>

namespace quorvello::host::commands {

/// The Writer's import limit: a whole import job ends with "Conversion timed out. Try a
/// smaller document." once it passes.
inline constexpr std::chrono::milliseconds kImportTimeLimit{180'000};
/// The longest test delay an export or an import accepts.
inline constexpr std::chrono::milliseconds kMaxTestExportDelay{600'000};

/// Environment variable of the test export delay, in decimal milliseconds; read only when the
/// scripted dialogs are active too.
inline constexpr const char *kTestExportDelayVariable = "QUORVELLO_TEST_EXPORT_DELAY_MS";
/// Environment variable of the test import delay, with the same rules as the export delay.
inline constexpr const char *kTestImportDelayVariable = "QUORVELLO_TEST_IMPORT_DELAY_MS";

/// How the conversion jobs of the channel run.
struct ConversionSettings {
    /// A whole `export_source` job, kept by the host's runner.
    std::chrono::milliseconds export_time_limit = jobs::kExportTimeLimit;
    /// A whole `import_source` job, kept by the host's runner.
    std::chrono::milliseconds import_time_limit = kImportTimeLimit;
    /// Tests only: how long `export_source` waits before it writes, checking its token in
    /// short slices so that a cancel or the time limit still stops it.
    std::chrono::milliseconds export_delay{0};
    /// Recognises the text of image sources (the OCR worker runner in the app); without it an
    /// image import fails with "Text recognition failed. Try a clearer or smaller image.".
    ocr::TextRecognizer recognize_text;
    /// Tests only: how long `import_source` waits before the importer starts, in the same
    /// short slices.
    std::chrono::milliseconds import_delay{0};
};

/// The app's settings from environment values (null when unset): the standard limits, and the
/// export and import delays of `export_delay` and `import_delay` (decimal digits only, at most
/// 600,000) when `test_dialogs` is set as well. Any other value leaves that delay at zero.
[[nodiscard]] ConversionSettings conversion_settings(const char *test_dialogs,
                                                     const char *export_delay,
                                                     const char *import_delay = nullptr);

/// The same, read from this process's environment (QUORVELLO_TEST_DIALOGS,
/// QUORVELLO_TEST_EXPORT_DELAY_MS, QUORVELLO_TEST_IMPORT_DELAY_MS), with the OCR worker program
/// beside the running executable as the text recogniser (host/ocr/worker_recognizer.h,
/// QUORVELLO_TEST_OCR_CRASH).
[[nodiscard]] ConversionSettings conversion_settings_from_environment();

} // namespace quorvello::host::commands
