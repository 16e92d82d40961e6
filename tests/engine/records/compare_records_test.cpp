// Record comparison by the keys of the key table.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/compare.h"
#include "engine/run_control.h"
#include "platform/faulty_dos.h"
#include "tests/support/test_support.h"

namespace {

using engine::record_order;

const char* order_name(record_order r) {
  switch (r) {
    case record_order::before: return "before";
    case record_order::equal: return "equal";
    case record_order::after: return "after";
  }
  return "?";
}

class CompareRecords : public ::testing::Test {
 protected:
  void keys(std::initializer_list<engine::key_entry> entries) {
    uint16_t n = 0;
    for (const engine::key_entry& k : entries) st.settings.keys.at(n++) = k;
    st.settings.keys.set_count(n);
  }

  record_order compare(const std::string& a, const std::string& b) {
    return engine::compare_records(
        st.settings, reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint16_t>(a.size()),
        reinterpret_cast<const uint8_t*>(b.data()), static_cast<uint16_t>(b.size()));
  }

  // Orders records as the sort must: by compare_records alone.
  std::vector<std::string> ordered(std::vector<std::string> records) {
    std::stable_sort(records.begin(), records.end(), [this](const std::string& a, const std::string& b) {
      return compare(a, b) == record_order::before;
    });
    return records;
  }

  dos::faulty_services services;
  engine::engine_state st{services};
  engine::sort_request request;
};

// A 138-byte record with the 4-byte fields of positions 26 and 88 filled.
std::string result_record(const std::string& name, const std::string& at26, const std::string& at88) {
  std::string r(138, ' ');
  r.replace(1, name.size(), name);
  r.replace(25, 4, at26);
  r.replace(87, 4, at88);
  return r;
}

TEST_F(CompareRecords, TwoDescendingKeysWithTiesBrokenByTheSecond) {
  st.settings.file_type = engine::kFIX;
  keys({{26, 4, engine::kC, 1}, {88, 4, engine::kC, 1}});
  const std::string a = result_record("a", "2009", "  17");
  const std::string b = result_record("b", "2010", "   5");
  const std::string c = result_record("c", "2009", " 120");
  const std::string d = result_record("d", "2010", " 300");
  const std::string e = result_record("e", "2009", "  17");
  EXPECT_EQ(compare(b, a), record_order::before);
  EXPECT_EQ(compare(a, b), record_order::after);
  EXPECT_EQ(compare(c, a), record_order::before);  // first key equal, " 120" > "  17"
  EXPECT_EQ(compare(a, c), record_order::after);
  // Equal in every key, whatever else differs.
  EXPECT_EQ(compare(a, e), record_order::equal);
  EXPECT_EQ(compare(e, a), record_order::equal);
  EXPECT_EQ(ordered({a, b, c, d, e}), (std::vector<std::string>{d, b, c, a, e}));
}

TEST_F(CompareRecords, AscendingKeysAndTheEvaluationsThreeKeys) {
  keys({{60, 4, engine::kC, 0}});
  std::string line(78, ' ');
  line += "\r\n";
  std::string x = line, y = line;
  x.replace(59, 4, "2008");
  y.replace(59, 4, "2011");
  EXPECT_EQ(compare(x, y), record_order::before);
  keys({{60, 4, engine::kC, 1}});
  EXPECT_EQ(compare(x, y), record_order::after);

  // Second evaluation run: 60,4 D; 1,15 D; 68,3 D.
  keys({{60, 4, engine::kC, 1}, {1, 15, engine::kC, 1}, {68, 3, engine::kC, 1}});
  const auto make = [&](const char* name, const char* year, const char* points) {
    std::string r = line;
    r.replace(0, std::string(name).size(), name);
    r.replace(59, 4, year);
    r.replace(67, 3, points);
    return r;
  };
  const std::string p = make("Meier", "2010", " 17");
  const std::string q = make("Meier", "2010", "  9");
  const std::string r = make("Abel", "2010", "120");
  const std::string s = make("Zander", "2009", "300");
  EXPECT_EQ(ordered({s, r, q, p}), (std::vector<std::string>{p, q, r, s}));
}

TEST_F(CompareRecords, NoKeysMeansEveryRecordIsEqual) {
  keys({});
  EXPECT_EQ(compare("abc", "xyz"), record_order::equal);
}

TEST_F(CompareRecords, DelimitedKeysAreLocatedInEachRecord) {
  keys({{2, 0, engine::kN, 0}, {1, 0, engine::kC, 1}});
  // Field 2 is the last one and carries the line end; N stops at the CR.
  EXPECT_EQ(compare("b,10\r\n", "a,9\r\n"), record_order::after);
  EXPECT_EQ(compare("b,9.0\r\n", "a,9\r\n"), record_order::before);  // tie broken by #1 descending
  EXPECT_EQ(compare("\"x,y\",5\r\n", "\"x,z\",5\r\n"), record_order::after);
  // A record without field 2 compares an empty field: blank, that is zero.
  keys({{2, 0, engine::kN, 0}});
  EXPECT_EQ(compare("a\r\n", "a,0\r\n"), record_order::equal);
  EXPECT_EQ(compare("a\r\n", "a,-1\r\n"), record_order::after);
}

TEST_F(CompareRecords, LayoutKeysOnDelimitedFieldsOfDifferentLengths) {
  // Field 1 of the second record decides the byte count; the shorter first
  // field counts as padded with zeros.
  keys({{1, 0, engine::kBIN, 0}});
  EXPECT_EQ(compare(std::string("A,", 2), std::string("A\0,", 3)), record_order::equal);
  EXPECT_EQ(compare(std::string("A,", 2), std::string("AB,", 3)), record_order::before);
  EXPECT_EQ(compare(std::string(",", 1), std::string("\x80,", 2)), record_order::after);
}

TEST_F(CompareRecords, PositionedKeysHonourTheFileTypesLayout) {
  // MS: position 1 is the first byte behind the length word.
  st.settings.file_type = engine::kMS;
  keys({{1, 2, engine::kC, 0}});
  const std::string a("\x02\000BA", 4);
  const std::string b("\x02\000AB", 4);
  EXPECT_EQ(compare(a, b), record_order::after);
  // TAB: a tab reaches to the next tab stop, so position 9 is
  // the byte behind the tab in both lines.
  st.settings.file_type = engine::kTAB;
  keys({{9, 1, engine::kC, 0}});
  EXPECT_EQ(compare("a\tXxxxxxxxxx\r\n", "ab\tYxxxxxxx\r\n"), record_order::before);
  // Other types: position 1 is the record's first byte.
  st.settings.file_type = engine::kFIX;
  keys({{2, 2, engine::kC, 0}});
  EXPECT_EQ(compare("ZAB", "AAC"), record_order::before);
}

TEST_F(CompareRecords, PositionedKeyReachingPastTheRecordEnd) {
  keys({{2, 3, engine::kC, 0}});
  // The short record's field is what lies inside it: "AB" against "ABC".
  EXPECT_EQ(compare("QAB", "QABC"), record_order::before);
  EXPECT_EQ(compare("QAC", "QABC"), record_order::after);
  EXPECT_EQ(compare("QABC", "QAB"), record_order::after);
  // A key wholly behind both records compares empty fields.
  keys({{50, 4, engine::kC, 0}, {1, 1, engine::kC, 0}});
  EXPECT_EQ(compare("B", "A"), record_order::after);
  // Layout types on a clipped field read nothing outside the record.
  keys({{3, 4, engine::kW, 0}});
  EXPECT_EQ(compare(std::string("xx\x05", 3), std::string("yy\x05\x00\x00\x00", 6)), record_order::equal);
}

TEST_F(CompareRecords, OrderIsConsistentAcrossManyRecords) {
  keys({{1, 1, engine::kC, 1}, {2, 2, engine::kI, 0}, {4, 3, engine::kN, 1}});
  std::vector<std::string> records;
  for (int k = 0; k < 60; ++k) {
    std::string r = "A";
    r[0] = static_cast<char>('A' + k % 3);
    const int v = (k * 37) % 11 - 5;
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>((v >> 8) & 0xFF);
    r += std::to_string(k % 4) + "  ";
    records.push_back(r.substr(0, 6));
  }
  const std::vector<std::string> sorted = ordered(records);
  for (size_t k = 0; k + 1 < sorted.size(); ++k) {
    EXPECT_NE(compare(sorted[k], sorted[k + 1]), record_order::after) << k;
    EXPECT_NE(compare(sorted[k + 1], sorted[k]), record_order::before) << k;
  }
  for (const std::string& x : records) {
    EXPECT_EQ(compare(x, x), record_order::equal);
    for (const std::string& y : records) {
      const record_order forward = compare(x, y);
      const record_order backward = compare(y, x);
      EXPECT_EQ(static_cast<int>(forward), -static_cast<int>(backward))
          << order_name(forward) << " vs " << order_name(backward);
    }
  }
}

}  // namespace
