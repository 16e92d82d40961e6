// The keyword tables and their look-up.
#include "engine/statements/keywords.h"

#include <iterator>
#include <string_view>

namespace engine {
namespace {

// clang-format off
constexpr keyword kStatements[] = {
    {"ADDR", 2, kKwAddr}, {"ALTS", 2, kKwAlts}, {"BYPA", 1, kKwBypa}, {"DELI", 2, kKwDeli},
    {"FILE", 1, kKwFile}, {"INCL", 2, kKwIncl}, {"KEYO", 1, kKwKeyo}, {"LIMI", 1, kKwLimi},
    {"MERG", 1, kKwMerg}, {"OMIT", 2, kKwOmit}, {"OUTF", 4, kKwOutf}, {"OUTR", 4, kKwOutr},
    {"PAUS", 1, kKwPaus}, {"RECO", 1, kKwReco}, {"SORT", 1, kKwSort}, {"USER", 1, kKwUser},
    {"WORK", 1, kKwWork},
};
// The casts let the static_assert below tie this table to the enum: the build holds only while rrn
// is 0 and rba is 1.
constexpr keyword kAddressKinds[] = {
    {"RRN", 3, static_cast<int>(address_kind::rrn)}, {"RBA", 3, static_cast<int>(address_kind::rba)},
};
constexpr keyword kHeaderDispositions[] = {{"D", 1, kDropHeader}, {"R", 1, kKeepHeader}};
constexpr keyword kComparisons[] = {
    {"EQ", 2, kEQ}, {"NE", 2, kNE}, {"GT", 2, kGT}, {"GE", 2, kGE}, {"LT", 2, kLT}, {"LE", 2, kLE},
};
constexpr keyword kConnectors[] = {{"XXX", 3, kCondCompare}, {"AND", 1, kCondAnd}, {"OR", 1, kCondOr}};
// The value counts from A as 0, and one letter decides, so a word "c:" gives 2 just as "C" does.
constexpr keyword kDriveLetters[] = {
    {"A", 1, 0},  {"B", 1, 1},  {"C", 1, 2},  {"D", 1, 3},  {"E", 1, 4},  {"F", 1, 5},  {"G", 1, 6},
    {"H", 1, 7},  {"I", 1, 8},  {"J", 1, 9},  {"K", 1, 10}, {"L", 1, 11}, {"M", 1, 12}, {"N", 1, 13},
    {"O", 1, 14}, {"P", 1, 15}, {"Q", 1, 16}, {"R", 1, 17}, {"S", 1, 18}, {"T", 1, 19}, {"U", 1, 20},
    {"V", 1, 21}, {"W", 1, 22}, {"X", 1, 23}, {"Y", 1, 24}, {"Z", 1, 25},
};
constexpr keyword kOrders[] = {{"A", 1, kAscending}, {"D", 1, kDescending}};
// file_statement casts the index it finds straight to file_type_index, so the entries must keep
// the order of that enum. DBI and DB3 need all three letters because they share the first two.
constexpr keyword kFileTypes[] = {
    {"BT", 2, kBT},   {"CI", 2, kCI},   {"CR", 2, kCR},   {"CS", 2, kCS},   {"DBI", 3, kDBI}, {"DB3", 3, kDB3},
    {"FIX", 3, kFIX}, {"FE", 2, kFE},   {"FU", 2, kFU},   {"MI", 2, kMI},   {"MP", 2, kMP},   {"MR", 2, kMR},
    {"MS", 2, kMS},   {"PCB", 3, kPCB}, {"TXT", 3, kTXT}, {"TAB", 3, kTAB}, {"GP", 2, kGP},   {"RV", 2, kRV},
};
// The key types a condition may compare, at the places of their key types.
constexpr keyword kConditionTypes[] = {
    {"ALP", 3, kALP}, {"ALT", 3, kALT}, {"XXX", 3, kBIN}, {"XXX", 3, kBR6}, {"XXX", 3, kBR1}, {"C", 1, kC},
    {"DP", 2, kDP},   {"XXX", 3, kDFP}, {"XXX", 3, kE},   {"I", 1, kI},     {"N", 1, kN},     {"XXX", 3, kP},
    {"SP", 2, kSP},   {"XXX", 3, kT},   {"XXX", 3, kW},   {"XXX", 3, kZ},
};
constexpr keyword kOutputFileKinds[] = {{"CR", 2, 0}};
constexpr keyword kOutputRecordItems[] = {
    {"XXXX", 4, kWordXxxx}, {"RECL", 4, kWordRecl}, {"RRN", 3, kWordRrn},  {"RBA", 3, kWordRba},
    {"CRLF", 4, kWordCrlf}, {"BT-R", 4, kWordBtR},  {"HL-R", 4, kWordHlR}, {"ARRN", 4, kWordArrn},
};
// Words that begin alike need enough letters to part them: DP and DFP differ at the second, ALP
// and ALT or BR6 and BR1 only at the third. S alone is enough for SP here, whereas a condition
// needs both letters.
constexpr keyword kKeyTypes[] = {
    {"ALP", 3, kALP}, {"ALT", 3, kALT}, {"BIN", 2, kBIN}, {"BR6", 3, kBR6}, {"BR1", 3, kBR1}, {"C", 1, kC},
    {"DP", 2, kDP},   {"DFP", 2, kDFP}, {"E", 1, kE},     {"I", 1, kI},     {"N", 1, kN},     {"P", 1, kP},
    {"SP", 1, kSP},   {"T", 1, kT},     {"W", 1, kW},     {"Z", 1, kZ},
};
// clang-format on

// Every entry's value is its place, and its identifying letters lie
// within its name.
constexpr bool well_formed(keyword_table table) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].value != static_cast<int>(i)) return false;
    // With 0 letters an entry would match every word, even an empty one, because find_keyword
    // would compare nothing. With more letters than the name has, find_keyword could read past the
    // name's end.
    if (table[i].letters == 0 || table[i].letters > std::string_view(table[i].name).size()) return false;
  }
  return true;
}
static_assert(well_formed(kStatements) && well_formed(kAddressKinds) && well_formed(kHeaderDispositions) &&
              well_formed(kComparisons) && well_formed(kConnectors) && well_formed(kDriveLetters) &&
              well_formed(kOrders) && well_formed(kFileTypes) && well_formed(kConditionTypes) &&
              well_formed(kOutputFileKinds) && well_formed(kOutputRecordItems) && well_formed(kKeyTypes));
// The counts catch a file or key type added to its enum's count without a keyword here, which the
// place check alone would let through.
static_assert(std::size(kFileTypes) == kFileTypeCount && std::size(kKeyTypes) == kKeyTypeCount &&
              std::size(kConditionTypes) == kKeyTypeCount);

}  // namespace

namespace keywords {
// These are views of the arrays above, not copies. The extern declarations in the header give the
// const objects external linkage.
const keyword_table statements{kStatements};
const keyword_table address_kinds{kAddressKinds};
const keyword_table header_dispositions{kHeaderDispositions};
const keyword_table comparisons{kComparisons};
const keyword_table connectors{kConnectors};
const keyword_table drive_letters{kDriveLetters};
const keyword_table orders{kOrders};
const keyword_table file_types{kFileTypes};
const keyword_table condition_types{kConditionTypes};
const keyword_table output_file_kinds{kOutputFileKinds};
const keyword_table output_record_items{kOutputRecordItems};
const keyword_table key_types{kKeyTypes};
}  // namespace keywords

// Tries the entries in table order and compares just their identifying letters. In the statements
// table "include" gives 5, since IN is enough for INCL, while "OUT" gives -1, since OUTF and OUTR
// need four letters.
int find_keyword(keyword_table table, const char* chars, uint16_t length) {
  for (const keyword& entry : table) {
    const uint8_t m = entry.letters;
    // Besides ruling out a word that is too short, this keeps the loop below from reading chars
    // beyond length, so the word needs no terminating zero.
    if (m > length) continue;
    bool equal = true;
    for (uint8_t i = 0; i < m; ++i) {
      uint8_t c = static_cast<uint8_t>(chars[i]);
      // Only the word is folded to upper case, and only a to z; a table name stored in lower case
      // would never match.
      if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
      if (c != static_cast<uint8_t>(entry.name[i])) {
        equal = false;
        break;
      }
    }
    if (equal) return entry.value;
  }
  return -1;
}

const char* keyword_name(keyword_table table, int value) {
  for (const keyword& entry : table)
    if (entry.value == value) return entry.name;
  return "";
}

// MERG and SORT share one mark, so the conflict check, which sees marks only, cannot tell them
// apart.
statement_number statement_mark(statement_keyword keyword) {
  switch (keyword) {
    case kKwAddr: return kStmtAddr;
    case kKwAlts: return kStmtAlts;
    case kKwBypa: return kStmtBypa;
    case kKwDeli: return kStmtDeli;
    // Leaves the switch for the 0 below, which is no statement number, as those start at 1.
    case kKwFile: break;
    case kKwIncl: return kStmtIncl;
    case kKwKeyo: return kStmtKeyo;
    case kKwLimi: return kStmtLimi;
    case kKwMerg: return kStmtSort;
    case kKwOmit: return kStmtOmit;
    case kKwOutf: return kStmtOutf;
    case kKwOutr: return kStmtOutr;
    case kKwPaus: return kStmtPaus;
    case kKwReco: return kStmtReco;
    case kKwSort: return kStmtSort;
    case kKwUser: return kStmtUser;
    case kKwWork: return kStmtWork;
  }
  return static_cast<statement_number>(0);
}

}  // namespace engine
