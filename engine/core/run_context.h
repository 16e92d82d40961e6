// run_context: what every phase of a run may consult and none changes: the
// DOS services, the caller's request and the run's options.
#pragma once

#include "engine/core/run_options.h"
#include "engine/core/sort_request.h"
#include "platform/dos.h"

namespace engine {

struct run_context {
  dos::services& dos;
  const sort_request& request;
  const run_options& options;
};

}  // namespace engine
