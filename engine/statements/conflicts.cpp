// check_conflicts: refuses the statements and file types that may not be
// given together.
//
// The conflict table holds one character per pair of marks a < b (statement
// numbers 1 to 35): '1' when the two may not be set together. It is a lower
// triangle, row b holding the pairs (1, b) to (b-1, b), so that the pair
// (a, b) is the character at (b-1)(b-2)/2 + (a-1). The marks are scanned
// with the smaller number first and then the larger, and the first
// forbidden pair fails with 10000 + 100a + b.
#include "engine/core/status_codes.h"
#include "engine/statements/statements.h"

namespace engine {
namespace {

constexpr int kMarks = kMarkCount;

// Row b (in the comment) lists the pairs (1, b) ... (b-1, b).
constexpr char kConflictTable[] =
    "0"                                   // 2 ADDR
    "00"                                  // 3 ALTS
    "000"                                 // 4 BYPA
    "0000"                                // 5 DELI
    "00000"                               // 6 INCL
    "010000"                              // 7 KEYO
    "0000000"                             // 8 LIMI
    "00000000"                            // 9 (spare)
    "000001000"                           // 10 OMIT
    "0001000000"                          // 11 OUTF
    "01000010000"                         // 12 OUTR
    "000000000000"                        // 13 PAUS
    "0000000000000"                       // 14 RECO
    "00000000000000"                      // 15 SORT
    "000000000000000"                     // 16 USER
    "0000000000000000"                    // 17 WORK
    "00010000000001000"                   // 18 BT
    "010100100011010001"                  // 19 CI
    "0001000100100100011"                 // 20 CR
    "00010000001001000111"                // 21 CS
    "010100100011010001111"               // 22 DBI
    "0101001000110100011111"              // 23 DB3
    "00000000000001000111111"             // 24 FIX
    "000000000000000001111110"            // 25 FE
    "0001001000110100011111111"           // 26 FU
    "01010010001101000111111111"          // 27 MI
    "000000000010010001111111111"         // 28 MP
    "0101001000110100011111111111"        // 29 MR
    "00010000001001000111111111111"       // 30 MS
    "000000100011010001111111111111"      // 31 PCB
    "0000000000100100011111111111111"     // 32 TXT
    "00000010001101000111111111111111"    // 33 TAB
    "000000000011010001111111111111111"   // 34 GP
    "0001000000100100011111111111111111"  // 35 RV
    ;
static_assert(sizeof kConflictTable - 1 == kMarks * (kMarks - 1) / 2);

bool forbidden(int a, int b) { return kConflictTable[(b - 1) * (b - 2) / 2 + (a - 1)] == '1'; }

}  // namespace

bool is_conflict_code(uint16_t code) {
  if (code < status::kOperandBase) return false;
  const int pair = code - status::kOperandBase;
  const int a = pair / 100, b = pair % 100;
  return a >= 1 && a < b && b <= kMarks && forbidden(a, b);
}

bool check_conflicts(const run_settings& settings, run_status& status) {
  const mark_set& marks = settings.marks;
  for (int a = 1; a < kMarks; ++a) {
    if (!marks.given(static_cast<uint8_t>(a))) continue;
    for (int b = a + 1; b <= kMarks; ++b) {
      if (marks.given(static_cast<uint8_t>(b)) && forbidden(a, b))
        return fail(status, status::conflict(static_cast<uint16_t>(a), static_cast<uint16_t>(b)));
    }
  }
  return true;
}

}  // namespace engine
