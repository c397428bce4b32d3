// What the block-model job bodies receive from the job machinery besides their inputs.
#pragma once

#include "common/job_progress.h"

namespace vantric::model::block_model {

// Receives the job's fraction done in millionths; the job wrapper stores it in the pending item's progress
// record (with no item counts). May be empty.
using ProgressFn = ProgressSink;

}  // namespace vantric::model::block_model
