// Record selection by the INCL or OMIT condition table, then compaction of
// the descriptor table.
//
// The condition table is postfix: each comparison pushes its truth value on
// a small stack, each AND or OR pops two and pushes their combination, and
// the last value left is the record's result (inverted for OMIT), stored in
// record_selected. Every comparison is evaluated for every record; nothing
// short-circuits. The stack holds at most one value per entry, so 20 values
// on the C++ stack suffice; a malformed table (an operator without two
// values) reads missing values as false instead of leaving the stack.
//
// A comparison compares the entry's literal (first operand) with the
// located field (second operand) by the entry's key type. Character types
// (ALP, ALT, C, N) pass the literal with the number of characters written;
// every other type reads the converted constant by its own layout, so the
// literal goes with its whole 15-byte storage and the comparison takes the
// bytes it needs from there (zeros behind 15); a positioned I, W, SP or DP
// field is read as wide as its type reads it, taking in the record's
// following bytes (zeros behind its end). The comparator answers 1 when
// the literal is greater, so GT holds when it answers 2 (the field greater).
//
// Compaction keeps the kept descriptors in their order: a write slot runs
// behind the read slot; a kept descriptor is copied down into the first
// free slot before it (and its old slot marked free), or stays where it is
// when no free slot lies before it. descriptors_used ends as 16 times the
// number of kept descriptors.
#include "engine/input/selection.h"

#include <cstring>

#include "engine/core/descriptor.h"
#include "engine/records/compare.h"
#include "engine/records/field_location.h"

namespace engine {

namespace {

constexpr uint16_t kLiteralStorage = sizeof(condition_entry::literal);

uint16_t literal_operand_length(const condition_entry& entry) {
  switch (entry.key_type) {
    case kALP:
    case kALT:
    case kC:
    case kN: return entry.literal_length < kLiteralStorage ? entry.literal_length : kLiteralStorage;
    default: return kLiteralStorage;
  }
}

bool comparison_holds(uint8_t comparison, uint8_t answer) {
  switch (comparison) {
    case kEQ: return answer == kFieldEqual;
    case kNE: return answer != kFieldEqual;
    case kGT: return answer == kFieldLess;
    case kGE: return answer != kFieldGreater;
    case kLT: return answer == kFieldGreater;
    case kLE: return answer != kFieldLess;
    default: return false;
  }
}

bool condition_holds(const run_settings& settings, const condition_entry& entry, const uint8_t* record,
                     uint16_t record_length) {
  const field_ref field = locate_field(settings, record, record_length, entry.position, entry.length);
  const uint16_t width = record_read_width(entry.key_type, entry.position, entry.length);
  if (width != 0) {  // read as wide as the type reads, from the record
    uint8_t wide[8];
    widen_field(field.address, record + record_length, width, wide);
    return comparison_holds(entry.comparison, compare_field(settings, entry.key_type, entry.literal,
                                                            kLiteralStorage, wide, width));
  }
  const uint8_t answer = compare_field(settings, entry.key_type, entry.literal, literal_operand_length(entry),
                                       field.address, field.length);
  return comparison_holds(entry.comparison, answer);
}

// Truth value of the whole condition list for one record.
bool list_holds(const run_settings& settings, const uint8_t* record, uint16_t record_length) {
  bool stack[condition_table::capacity];
  uint16_t depth = 0;
  const auto pop = [&]() { return depth > 0 ? stack[--depth] : false; };
  for (const condition_entry& entry : settings.conditions) {
    switch (entry.entry_type) {
      case kCondCompare: stack[depth++] = condition_holds(settings, entry, record, record_length); break;
      case kCondAnd: {
        const bool right = pop();
        const bool left = pop();
        stack[depth++] = left && right;
        break;
      }
      case kCondOr: {
        const bool right = pop();
        const bool left = pop();
        stack[depth++] = left || right;
        break;
      }
    }
  }
  return pop();
}

}  // namespace

void evaluate_selection(const run_settings& settings, const sort_area& area, pass_records& pass) {
  const bool omit = settings.marks.given(kStmtOmit) && !settings.marks.given(kStmtIncl);
  const uint16_t records = pass.count();
  for (uint16_t k = 0; k < records; ++k) {
    uint8_t* d = descriptor_at(area, k);
    const bool holds = list_holds(settings, d_record(area, d), d_length(d));
    d[desc::selected] = holds != omit ? 1 : 0;
  }
  compact_descriptors(area, pass);
}

void compact_descriptors(const sort_area& area, pass_records& pass) {
  const uint16_t records = pass.count();
  uint16_t write = 0;
  for (uint16_t read = 0; read < records; ++read) {
    uint8_t* from = descriptor_at(area, read);
    if (d_selected(from) == 0) continue;
    while (write <= read && d_selected(descriptor_at(area, write)) != 0) ++write;
    if (write > read) continue;  // no free slot before it: it stays
    std::memcpy(descriptor_at(area, write), from, kDescriptorSize);
    from[desc::selected] = 0;
    ++write;
  }
  pass.descriptors_used = static_cast<uint16_t>(write * kDescriptorSize);
}

}  // namespace engine
