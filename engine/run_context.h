// run_context: what every phase of a run may consult and none changes: the
// DOS services and the caller's request.
#pragma once

#include "engine/sort_request.h"
#include "platform/dos.h"

namespace engine {

struct run_context {
  dos::Dos& dos;
  const sort_request& request;
};

}  // namespace engine
