#include "app/commands/projects/project_reading.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/format_warnings.h"
#include "common/file_io.h"
#include "common/utf8_text.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::app::commands::projects {

Result<formats::omf_project::OmfProjectImport> read_project_archive(const std::filesystem::path& path,
                                                                    std::string_view archive_name,
                                                                    const ProgressSpan& progress) {
    auto bytes = read_whole_file_bytes(path);
    if (!bytes) return fail(std::move(bytes.error()).context("read {}", to_valid_utf8(path.native())));
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    auto read = VANTRIC_TRY(formats::omf_project::read_omf_project(archive_name, std::move(shared), progress));
    // The colour-map warnings belong to the read, filed under the job's activity; the other notices are the
    // applying step's, which names the file.
    log_omf_read_warnings(read);
    return read;
}

ProgressSpan job_progress_span(JobProgress& progress, float start, float span) {
    // An aliasing pointer without an owner: the record belongs to the job, which outlives the read.
    return ProgressSpan{std::shared_ptr<JobProgress>(std::shared_ptr<void>(), &progress), start, span};
}

}  // namespace vantric::app::commands::projects
