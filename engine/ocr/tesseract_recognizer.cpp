#include "engine/ocr/tesseract_recognizer.h"

#include "engine/jobs/result.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <cmath>
#include <memory>

namespace quorvello::ocr {
namespace {

/// The folder the engine is told its models live in; the file reader answers only for
/// "<folder><language>.traineddata" of the languages handed in.
constexpr std::string_view kModelFolder = "/ocr/";
constexpr std::string_view kModelSuffix = ".traineddata";

/// The models of the recognition running on this thread: the engine's file reader is a plain
/// function, so it finds them here.
thread_local ModelFiles *t_models = nullptr;

bool read_model(const char *filename, std::vector<char> *data) {
    std::string_view name(filename);
    if (t_models == nullptr || !name.starts_with(kModelFolder) || !name.ends_with(kModelSuffix)) {
        return false;
    }
    name.remove_prefix(kModelFolder.size());
    name.remove_suffix(kModelSuffix.size());
    const auto found = t_models->find(name);
    if (found == t_models->end() || found->second.empty()) {
        return false;
    }
    data->assign(found->second.begin(), found->second.end());
    // The engine keeps its own copy; ours would only add the model's size to the peak.
    std::string().swap(found->second);
    return true;
}

/// Makes the models visible to the file reader for one scope.
class ModelScope {
public:
    explicit ModelScope(ModelFiles &models) { t_models = &models; }
    ~ModelScope() { t_models = nullptr; }
    ModelScope(const ModelScope &) = delete;
    ModelScope &operator=(const ModelScope &) = delete;
};

struct EngineDeleter {
    void operator()(tesseract::TessBaseAPI *api) const {
        api->End();
        delete api;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

struct PixDeleter {
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};

struct TextDeleter {
    void operator()(char *text) const { delete[] text; }
};

/// The engine's monitor with what its two callbacks need; `cancel_this` points back here.
struct Monitor {
    tesseract::ETEXT_DESC description;
    const RecognitionRequest *request = nullptr;
    int last_percent = -1;

    static bool cancel(void *self, int) {
        const auto *monitor = static_cast<const Monitor *>(self);
        return monitor->request->signal != nullptr && monitor->request->signal->is_raised();
    }

    static bool progress(tesseract::ETEXT_DESC *description, int, int, int, int) {
        auto *monitor = static_cast<Monitor *>(description->cancel_this);
        const int percent = description->progress;
        if (percent != monitor->last_percent && monitor->request->progress) {
            monitor->last_percent = percent;
            monitor->request->progress(recognition_progress(percent));
        }
        return true;
    }
};

tesseract::PageSegMode segmentation_mode(const std::optional<std::string> &segmentation) {
    if (segmentation == "6") {
        return tesseract::PSM_SINGLE_BLOCK;
    }
    if (segmentation == "11") {
        return tesseract::PSM_SPARSE_TEXT;
    }
    return tesseract::PSM_AUTO;
}

std::unexpected<jobs::Error> engine_failure() {
    return std::unexpected(jobs::Error::failure(std::string(kRecognitionFailedMessage)));
}

} // namespace

std::vector<std::string> model_languages(std::string_view language) {
    if (language == "eng") {
        return {"eng"};
    }
    if (language == "eng+chi_sim") {
        return {"eng", "chi_sim"};
    }
    return {};
}

std::expected<RecognizedText, jobs::Error>
recognize_with_tesseract(const RecognitionRequest &request, ModelFiles models) {
    const std::vector<std::string> languages = model_languages(request.language);
    if (languages.empty()) {
        return engine_failure();
    }
    const std::unique_ptr<Pix, PixDeleter> pix(pixReadMem(request.png.data(), request.png.size()));
    if (pix == nullptr) {
        return engine_failure();
    }
    Engine engine(new tesseract::TessBaseAPI());
    {
        const ModelScope scope(models);
        const std::string folder(kModelFolder);
        if (engine->Init(folder.c_str(), 0, request.language.c_str(), tesseract::OEM_LSTM_ONLY,
                         nullptr, 0, nullptr, nullptr, false, &read_model) != 0) {
            return engine_failure();
        }
    }
    // The engine carries on in English when another language fails to load: refuse that.
    std::vector<std::string> loaded;
    engine->GetLoadedLanguagesAsVector(&loaded);
    if (loaded != languages) {
        return engine_failure();
    }
    engine->SetPageSegMode(segmentation_mode(request.segmentation));
    engine->SetImage(pix.get());
    Monitor monitor;
    monitor.request = &request;
    monitor.description.cancel = &Monitor::cancel;
    monitor.description.cancel_this = &monitor;
    monitor.description.progress_callback2 = &Monitor::progress;
    const int status = engine->Recognize(&monitor.description);
    // A cancelled engine must not be asked for its text: that would recognise again.
    if (request.signal != nullptr) {
        TRY(request.signal->check());
    }
    if (status != 0) {
        return engine_failure();
    }
    const std::unique_ptr<char, TextDeleter> text(engine->GetUTF8Text());
    if (text == nullptr) {
        return engine_failure();
    }
    return RecognizedText{std::string(text.get()), engine->MeanTextConf()};
}

} // namespace quorvello::ocr
