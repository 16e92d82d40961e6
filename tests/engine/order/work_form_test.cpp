// Runs kept in the short form and laid down again in the work-file form:
// every record gets back the record number and byte address of its
// pass's slot, whatever the numbers look like (one step apart, gaps left
// by selection, differences of several bytes, a wrap past 32 bits), and
// a run merged from several passes gives each pass's numbers to that
// pass's records in their order.
#include "engine/order/work_form.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/bytes.h"
#include "engine/core/descriptor.h"

namespace {

struct numbers {
  uint32_t rrn;
  uint32_t rba;
};

// Descriptors that hold the numbers (the rest does not matter here).
std::vector<uint8_t> descriptors_of(const std::vector<numbers>& slots) {
  std::vector<uint8_t> table(slots.size() * engine::kDescriptorSize, 0);
  for (size_t i = 0; i < slots.size(); ++i)
    engine::write_descriptor(table.data() + i * engine::kDescriptorSize, 0, 0, 1, slots[i].rrn, slots[i].rba);
  return table;
}

std::vector<numbers> read_back(const engine::slot_numbers& n) {
  engine::slot_numbers::reader reader(n);
  std::vector<numbers> out(n.count());
  for (numbers& x : out) reader.next(x.rrn, x.rba);
  return out;
}

TEST(SlotNumbers, GiveBackEveryPairInOrder) {
  const struct {
    const char* what;
    std::vector<numbers> slots;
  } cases[] = {
      {"one", {{7, 300}}},
      {"one step apart, records of one length", {{1, 0}, {2, 80}, {3, 160}, {4, 240}}},
      {"gaps left by selection", {{3, 160}, {4, 240}, {9, 640}, {10, 720}}},
      {"records of many lengths", {{1, 0}, {2, 5}, {3, 300}, {4, 70000}, {5, 70001}}},
      {"addresses past 32 bits wrap", {{1, 0xFFFFFF00u}, {2, 0xFFFFFFF0u}, {3, 0x10u}, {4, 0x200u}}},
      {"numbers that go down", {{9, 900}, {2, 100}, {0xFFFFFFFFu, 0}, {1, 0xFFFFFFFFu}}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> table = descriptors_of(c.slots);
    const engine::slot_numbers n =
        engine::slot_numbers::of_descriptors(table.data(), static_cast<uint32_t>(c.slots.size()));
    ASSERT_EQ(n.count(), c.slots.size()) << c.what;
    const std::vector<numbers> back = read_back(n);
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].rrn, c.slots[i].rrn) << c.what << ", slot " << i;
      EXPECT_EQ(back[i].rba, c.slots[i].rba) << c.what << ", slot " << i;
    }
  }
}

TEST(SlotNumbers, RecordsOfOneLengthReadOneBehindTheOtherTakeNoBytesEach) {
  std::vector<numbers> slots;
  for (uint32_t i = 0; i < 4000; ++i) slots.push_back({100 + i, 80 * i});
  const std::vector<uint8_t> table = descriptors_of(slots);
  EXPECT_EQ(engine::slot_numbers::of_descriptors(table.data(), 4000).held_bytes(), 0u);
  slots[2000].rba += 1;  // one record of another length: every difference is kept
  const std::vector<uint8_t> other = descriptors_of(slots);
  EXPECT_GT(engine::slot_numbers::of_descriptors(other.data(), 4000).held_bytes(), 0u);
}

// A short-form record: its length and bytes.
void put_short(std::vector<uint8_t>& run, const std::string& bytes) {
  uint8_t length[2];
  engine::store_le16(length, static_cast<uint16_t>(bytes.size()));
  run.insert(run.end(), length, length + 2);
  run.insert(run.end(), bytes.begin(), bytes.end());
}

TEST(WorkForm, AMergedRunGivesEachPassItsNumbersInItsOrder) {
  // Two passes merged: pass 0's slots hold 1 / 2, pass 1's 10 / 11 / 12;
  // the merged order takes b0, a0, b1, b2, a1.
  const std::vector<numbers> pass0 = {{1, 0}, {2, 3}};
  const std::vector<numbers> pass1 = {{10, 100}, {11, 104}, {12, 110}};
  const std::vector<uint8_t> t0 = descriptors_of(pass0);
  const std::vector<uint8_t> t1 = descriptors_of(pass1);
  const std::vector<std::string> records = {"b0", "a0", "b1x", "b2yy", "a1"};
  const std::vector<uint8_t> origin = {1, 0, 1, 1, 0};
  std::vector<uint8_t> bytes;
  for (const std::string& r : records) put_short(bytes, r);

  engine::kept_run merged;
  merged.prefix = engine::kShortRecordPrefix;
  merged.bytes = bytes.data();
  merged.size = bytes.size();
  merged.records = static_cast<uint32_t>(records.size());
  merged.marks = {0};
  merged.slots = {engine::slot_numbers::of_descriptors(t0.data(), 2),
                  engine::slot_numbers::of_descriptors(t1.data(), 3)};
  merged.origins = origin;
  ASSERT_TRUE(merged.well_formed());

  const size_t size = engine::work_form_size(merged);
  EXPECT_EQ(size, bytes.size() + 5 * 8);
  std::vector<uint8_t> out(size);
  engine::kept_run full;
  full.bytes = out.data();
  engine::lay_down_work_form(merged, full);
  EXPECT_EQ(full.prefix, engine::kWorkRecordPrefix);
  EXPECT_EQ(full.size, size);
  EXPECT_EQ(full.records, 5u);
  const numbers expected[] = {{10, 100}, {1, 0}, {11, 104}, {12, 110}, {2, 3}};
  const uint8_t* at = out.data();
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(engine::load_le16(at), records[i].size()) << i;
    EXPECT_EQ(engine::load_le32(at + 2), expected[i].rrn) << i;
    EXPECT_EQ(engine::load_le32(at + 6), expected[i].rba) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at + 10), records[i].size()), records[i]) << i;
    at += engine::work_record_size(at);
  }
  EXPECT_EQ(at, out.data() + size);
}

}  // namespace
