// slot_numbers: the record numbers and byte addresses that a sorted
// pass's work file holds, kept apart from the records of a run laid down
// in the short form (kept_run.h).
//
// The work file of a pass gives its i-th record the record number and
// byte address of the i-th entry of the pass's descriptor table after the
// sort (where the run needs neither, the sort leaves them with their
// entries, so they still run in the order the records were read). A run
// kept in memory needs them only when it has to become work records after
// all (a temporary file, the hand-over to the cascade), so they are kept
// small: as the first pair and a step when every next entry has the next
// number and an address that many bytes on (records of one length, read
// one behind the other), else as the differences from entry to entry
// (modulo 2^32), each a variable-length number of 7 bits a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class slot_numbers {
 public:
  slot_numbers() = default;
  // The numbers of `count` descriptors of 16 bytes from `descriptors`.
  static slot_numbers of_descriptors(const uint8_t* descriptors, uint32_t count);

  uint32_t count() const { return count_; }
  // Bytes held beside the object itself.
  size_t held_bytes() const { return deltas_.capacity(); }

  // Reads the pairs in order, from the first.
  class reader {
   public:
    explicit reader(const slot_numbers& numbers) : numbers_(&numbers) {}
    // The next pair; there must be one.
    void next(uint32_t& rrn, uint32_t& rba);

   private:
    const slot_numbers* numbers_;
    uint32_t taken_ = 0;
    size_t at_ = 0;  // in deltas_
    uint32_t rrn_ = 0;
    uint32_t rba_ = 0;
  };

 private:
  uint32_t count_ = 0;
  uint32_t first_rrn_ = 0;
  uint32_t first_rba_ = 0;
  bool regular_ = true;  // every next pair: rrn + 1, rba + step_
  uint32_t step_ = 0;
  std::vector<uint8_t> deltas_;  // otherwise: rrn and rba differences of the pairs behind the first
};

}  // namespace engine
