#include "engine/import/office_import.h"

#include "engine/import/pptx_import.h"
#include "engine/import/xlsx_import.h"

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

} // namespace quorvello::imports
