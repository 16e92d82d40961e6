// record_form: the bytes one record becomes in the output file.
//
// The forms, the first that applies:
//
//   OUTR mark     the record rebuilt from the items (outrec.cpp)
//   MI            the slot from its third byte: its length word w (low byte
//                 first) and w bytes behind it, w + 2 bytes in all
//   otherwise     the record_length bytes as read, framing included
//
// An MI length word that claims more bytes than its slot holds is written
// as it stands, with blanks for the bytes behind the slot; a slot too short
// to hold the word gives a word of 0. Nothing outside the record and its
// descriptor (length, record_rrn, record_rba) is read.
//
// size() tells how many bytes a record's form takes and write() writes
// exactly those bytes; where they go and whether they fit is the caller's
// business (the destination's output buffer, or a block that a worker
// fills for the merge in parts). A record_form only reads the run's
// settings and options, so any number of threads may use it at once.
#pragma once

#include <cstdint>

#include "engine/core/descriptor.h"
#include "engine/core/limits.h"
#include "engine/core/run_options.h"
#include "engine/core/settings.h"

namespace engine {

class record_form {
 public:
  record_form(const run_settings& settings, const run_options& options);

  // Bytes of the form of the record that the descriptor describes.
  uint32_t size(const uint8_t* descriptor, const uint8_t* record) const;
  // Writes those size() bytes to out.
  void write(const uint8_t* descriptor, const uint8_t* record, uint8_t* out) const;
  // Every record's form is its bytes as read (no OUTR, no slot word).
  bool as_read() const { return form_ == form::as_read; }

 private:
  enum class form : uint8_t { rebuilt, slot, as_read };
  const run_settings& settings_;
  const run_options& options_;
  form form_;
};

// The descriptor of a work-file record (length, record_rrn, record_rba,
// then the bytes): its prefix at bytes 4..13, marked selected, the
// record's place left zero. A record of `prefix` bytes in front gives
// what it has: the short form (length alone) leaves the record number and
// byte address 0, for a run whose output uses neither.
inline void describe_work_record(const uint8_t* work_record, uint16_t prefix,
                                 uint8_t (&descriptor)[kDescriptorSize]) {
  for (uint8_t& b : descriptor) b = 0;
  for (uint16_t i = 0; i < prefix && i < kWorkRecordPrefix; ++i)
    descriptor[desc::length + i] = work_record[i];
  descriptor[desc::selected] = 1;
}

}  // namespace engine
