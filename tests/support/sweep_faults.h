// The platform calls that a fault sweep fails in turn, and those it
// shortens, and what every faulty run must have given back: one list and
// one check for the sweeps over engine runs and evaluations.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace testing_support {

struct sweep_fault {
  dos::service_call service;
  bool shorten;  // the call moves fewer bytes, instead of failing
};

inline std::vector<sweep_fault> sweep_faults() {
  using dos::service_call;
  std::vector<sweep_fault> all;
  for (const service_call s :
       {service_call::version, service_call::create, service_call::open, service_call::read,
        service_call::write, service_call::seek, service_call::close, service_call::remove,
        service_call::rename, service_call::read_at, service_call::allocate, service_call::release,
        service_call::temporary_name, service_call::replace, service_call::claim, service_call::track_scratch,
        service_call::read_large_at, service_call::write_large})
    all.push_back({s, false});
  for (const service_call s : {service_call::read, service_call::write, service_call::read_at,
                               service_call::read_large_at, service_call::write_large})
    all.push_back({s, true});
  return all;
}

inline std::string sweep_fault_name(const sweep_fault& f) {
  return std::string(f.shorten ? "Shorten_" : "Fail_") + dos::service_name(f.service);
}

// Names the fault in test output.
inline void PrintTo(const sweep_fault& f, std::ostream* os) { *os << sweep_fault_name(f); }

// What a run leaves that it should have given back.
struct leftovers {
  int open_handles = 0;
  int scratch_tickets = 0;
  std::vector<std::string> temporaries;  // temporary files in the folder
  std::vector<std::string> failed_calls;
};

inline leftovers leftovers_of(const dos::faulty_services& services) {
  return {services.open_handles(), services.scratch_tickets(), temporaries_left(), services.failed_calls()};
}

// Every handle closed, every scratch ticket given back, and no temporary
// file left but one whose removal was the call that failed.
inline void expect_nothing_left(const leftovers& l) {
  EXPECT_EQ(l.open_handles, 0) << "handles left open";
  EXPECT_EQ(l.scratch_tickets, 0) << "scratch tickets not given back";
  for (const std::string& t : l.temporaries) {
    bool removal_failed = false;
    for (const std::string& c : l.failed_calls) removal_failed |= c == "remove " + t;
    EXPECT_TRUE(removal_failed) << "temporary file left: " << t;
  }
}

}  // namespace testing_support
