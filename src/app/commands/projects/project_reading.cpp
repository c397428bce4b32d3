#include "app/commands/projects/project_reading.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/format_warnings.h"
#include "common/mapped_file.h"
#include "common/shared_bytes.h"
#include "common/utf8_text.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::app::commands::projects {

Result<formats::omf_project::OmfProjectImport> read_project_archive(const std::filesystem::path& path,
                                                                    std::string_view archive_name,
                                                                    const ProgressSpan& progress) {
    // Mapped, not read into memory: the archive's members are read in place.
    auto mapped = MappedFile::open(path);
    if (!mapped) return fail(std::move(mapped.error().error).context("read {}", to_valid_utf8(path.native())));
    auto read = VANTRIC_TRY(
        formats::omf_project::read_omf_project(archive_name, SharedBytes(std::move(*mapped)), progress));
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
