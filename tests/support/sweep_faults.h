// The platform calls that a fault sweep fails in turn, and those it
// shortens: one list for the sweeps over engine runs and evaluations.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/faulty_dos.h"

namespace testing_support {

struct sweep_fault {
  dos::Service service;
  bool shorten;  // the call moves fewer bytes, instead of failing
};

inline std::vector<sweep_fault> sweep_faults() {
  using dos::Service;
  std::vector<sweep_fault> all;
  for (const Service s : {Service::version, Service::create, Service::open, Service::read, Service::write,
                          Service::seek, Service::close, Service::remove, Service::rename, Service::read_at,
                          Service::allocate, Service::release, Service::temporary_name, Service::replace,
                          Service::claim, Service::track_scratch, Service::read_large_at, Service::write_large})
    all.push_back({s, false});
  for (const Service s : {Service::read, Service::write, Service::read_at, Service::read_large_at,
                          Service::write_large})
    all.push_back({s, true});
  return all;
}

inline std::string sweep_fault_name(const sweep_fault& f) {
  return std::string(f.shorten ? "Shorten_" : "Fail_") + dos::service_name(f.service);
}

// Names the fault in test output.
inline void PrintTo(const sweep_fault& f, std::ostream* os) { *os << sweep_fault_name(f); }

}  // namespace testing_support
