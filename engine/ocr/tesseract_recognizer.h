#pragma once

#include "engine/ocr/text_recognition.h"

#include <map>
#include <string>
#include <string_view>

namespace quorvello::ocr {

/// Model files by language name ("eng", "chi_sim"): the bytes of each `.traineddata` file.
using ModelFiles = std::map<std::string, std::string, std::less<>>;

/// The languages a recognition language value loads ("eng+chi_sim" → eng, chi_sim); nothing for
/// a value other than "eng" and "eng+chi_sim".
[[nodiscard]] std::vector<std::string> model_languages(std::string_view language);

/// Recognises `request.png` with a fresh Tesseract engine in LSTM-only mode, reading the models
/// from `models` through the engine's file-reader hook (nothing is read from disk); each
/// model's bytes are released as soon as the engine has copied them, so the engine's copy is
/// the only one held while it recognises. With the
/// page segmentation `request.segmentation` asks for and no other engine setting. The engine
/// is shut down before this returns, also after a failure. Progress goes to `request.progress`
/// as "Recognizing text · NN%" whenever the engine's recognition progress changes (never for
/// loading); a raised `request.signal` stops the engine at its next word and gives the
/// signal's error. Fails with "Text recognition failed. Try a clearer or smaller image." when
/// a model is missing, a language did not load (the engine would carry on without it), the
/// picture does not decode or the engine fails. Runs on the calling thread; the engine may end
/// the process on an internal fault, which is why callers run it in a worker process.
[[nodiscard]] std::expected<RecognizedText, jobs::Error>
recognize_with_tesseract(const RecognitionRequest &request, ModelFiles models);

} // namespace quorvello::ocr
