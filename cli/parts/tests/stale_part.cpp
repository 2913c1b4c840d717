// A PDF reader part built for another table layout: the loader must refuse it before reading past
// its stamp.
#include "cli/parts/part_tables.h"

extern "C"
    [[gnu::visibility("default")]] const quorvello::parts::PartStamp quorvello_pdf_reader_part{
        quorvello::parts::kPartTableVersion + 1, quorvello::parts::kPartBuild};
