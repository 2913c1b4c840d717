#include "engine/import/office_import.h"

#include "engine/import/pptx_import.h"
#include "engine/import/xlsx_import.h"
#include "engine/jobs/result.h"
#include "engine/jobs/time_limits.h"

#include <utility>

namespace quorvello::imports {

std::expected<std::string, jobs::Error> office_steps(const zip::PartMap &parts,
                                                     zip::OfficeKind kind,
                                                     const jobs::CancellationToken *token) {
    auto markdown = kind == zip::OfficeKind::Xlsx ? workbook_markdown(parts, token)
                                                  : presentation_markdown(parts, token);
    if (markdown && markdown->size() > kOfficeResultBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kOfficeResultMessage)));
    }
    return markdown;
}

namespace {

std::expected<std::string, jobs::Error>
import_office(const ImportSource &source, const ImportOptions &options, zip::OfficeKind kind) {
    if (!source.bytes || source.bytes->size() > kOfficeInputBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kOfficeTooLargeMessage)));
    }
    // The package read must end within its own 15-second limit: a step token follows the
    // caller's token and carries that deadline, checked after every slice of the read.
    const jobs::CancellationToken read_token(options.signal, jobs::kPackageReadTimeLimit);
    auto parts = TRY(zip::office_parts(*source.bytes, kind, &read_token));
    // The conversion runs on the caller's thread and stops at its step boundaries once the
    // caller's token is raised.
    auto markdown = office_steps(parts, kind, options.signal);
    if (markdown && options.notice) {
        options.notice(std::string(kind == zip::OfficeKind::Xlsx ? kXlsxNotice : kPptxNotice));
    }
    return markdown;
}

} // namespace

std::expected<std::string, jobs::Error> import_xlsx(const ImportSource &source,
                                                    const ImportOptions &options) {
    return import_office(source, options, zip::OfficeKind::Xlsx);
}

std::expected<std::string, jobs::Error> import_pptx(const ImportSource &source,
                                                    const ImportOptions &options) {
    return import_office(source, options, zip::OfficeKind::Pptx);
}

} // namespace quorvello::imports
