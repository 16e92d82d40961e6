/*
 * Turns a 16-bit status code into a fixed English text. A lookup goes first through a table of
 * exact codes, then through two number ranges whose members share one text each, and ends in a
 * general answer when neither fits. Nothing is changed or allocated, so calls may come in any
 * order. The texts are string literals: a caller may keep the pointer for as long as the program
 * runs and must neither free it nor write through it.
 */
#include "engine/status_codes.h"

#include <cstdio>

namespace engine::status {
namespace {

// One exact code with its text. A constant too large for 16 bits does not compile in the table's
// braces, because that would be a narrowing conversion.
struct entry {
  uint16_t code;
  const char* text;
};

// The rising order only helps the reader, since the search does not depend on it. If a code stood
// here twice, the first text would win. A gap such as 223 falls through to the ranges in
// meaning().
constexpr entry kTexts[] = {
    {0, "success"},
    {201, "a token in the place of a statement keyword is no statement keyword"},
    {202, "position or field number of a key or condition missing or bad"},
    {203, "length of a key or condition missing or not a strict number"},
    {204, "key type or condition type missing or not in its table"},
    {205, "comparison of a condition missing or not one of EQ NE GT GE LT LE"},
    {206, "too many entries, or the text ends where a connector or closing parenthesis must follow"},
    {207, "condition constant missing, too long or not convertible; OUTR literal too long"},
    {208, "a word between two conditions is neither AND nor OR"},
    {209, "order of a key missing or neither A nor D"},
    {210, "the destination file cannot be created"},
    {211, "the output file name equals one of the input file names"},
    {212, "the output file name is empty"},
    {213, "the input file specification holds no name"},
    {214, "an input file cannot be opened"},
    {215, "the header work file cannot be created"},
    {216, "a seek or read on an input file fails, or a record length of 0"},
    {217, "the first input file is shorter than the bytes to be bypassed"},
    {218, "a write to the header work file fails"},
    {219, "a write to the header work file writes fewer bytes than asked"},
    {220, "an input file cannot be closed"},
    {221, "the first input file or the header work file cannot be closed"},
    {222, "no usable memory"},
    {225, "the largest free memory block is below 600 paragraphs"},
    {227, "the seek to the bypass offset of an input file fails"},
    {228, "the DOS version is below 2"},
    {229, "a work file cannot be opened for the merge"},
    {231, "the merge's destination cannot be closed"},
    {240, "writing the output buffer fails or writes fewer bytes than given"},
    {242, "a key of type ALT without an ALTS statement"},
    {243, "file type FE without a RECO statement"},
    {244, "KEYO with a key given by field number"},
    {245, "a read delivered no complete record"},
    {246, "a record with its work-file prefix is longer than a merge block"},
    {247, "an OUTF header is asked for while an OUTR item runs to the end of the record"},
    {248, "file type missing or not in the file-type table"},
    {301, "the header work file cannot be opened for copying"},
    {302, "reading the header work file fails"},
    {303, "writing the kept header or the OUTF header fails"},
    {304, "the header work file cannot be closed after copying"},
    {306, "a record does not fit into the empty output buffer"},
    {307, "the destination file cannot be closed"},
    {308, "the merge finds no work file with a record left"},
    {310, "the intermediate merge file cannot be given the name of the first work file"},
    {311, "a work file cannot be closed after the merge"},
    {312, "a work file cannot be deleted after the merge"},
    {313, "reading a block of a work file fails"},
    {314, "a work-file block comes back short before the end of the file"},
    {315, "a merged record does not fit into the empty output buffer"},
    {316, "DOS grants the probing memory request for 65,535 paragraphs"},
    {317, "the sort area cannot be given back to DOS"},
    {319, "positioning for or writing the record count in the output file fails"},
    {320, "the header work file cannot be deleted at the end of a successful run"},
    {321, "writing the output trailer fails"},
    {322, "repositioning an input file fails"},
    {323, "the OUTR item word XXXX"},
    {620, "the record manager is not resident"},
    {10002, "ADDR: operand missing or neither RRN nor RBA"},
    {10003, "ALTS: no parenthesis or name, or the collating file cannot be read"},
    {10004, "BYPA: byte count or disposition missing or bad"},
    {10005, "DELI: character code missing or bad"},
    {10006, "structure error in the conditions of an INCL statement"},
    {10007, "KEYO: operand missing or neither RRN nor RBA"},
    {10008, "LIMI: no parenthesis, or the count missing or bad"},
    {10010, "structure error in the conditions of an OMIT statement"},
    {10011, "OUTF: no parenthesis, or the operand missing or not CR"},
    {10012, "OUTR: no parenthesis, a bad position or length, or the text ends inside the item list"},
    {10014, "RECO: no parenthesis, or the length missing or bad"},
    {10015, "SORT/MERG: no token where a key must begin"},
    {10016, "USER: no parenthesis or no character"},
    {10017, "WORK: no parenthesis, no token, or no drive letter"},
    {10018, "FILE BT: owner name missing or longer than 8 characters"},
    {10023, "FILE DB3: no token where the DB3 word is read"},
    {10024, "FILE FIX: record length missing or bad"},
    {10025, "FILE FE: end byte missing or bad"},
    {10034, "FILE GP: a byte list missing its parenthesis, a bad or missing value, or more than 10 values"},
};

}  // namespace

// The result is never null, whatever the code, so a caller can print it without a check.
const char* meaning(uint16_t code) {
  // The table has to be searched before the ranges: 620 is 600 + 20 and has its own text here,
  // which the general record manager answer would otherwise hide.
  for (const entry& e : kTexts)
    if (e.code == code) return e.text;
  // Both ends are excluded: with the base of 600 that the text names, 601 to 999 match, while 600
  // and 1000 do not. For 621 the reader subtracts 600 and gets the record manager's own status,
  // 21. The text is a literal and cannot carry that number itself.
  if (code > kRecordManagerBase && code < kRecordManagerBase + 400)
    return "the record manager answered a failure status (code - 600)";
  // Both ends are included. The range begins above the table's last code, 10034, so it does not
  // overlap the codes of single statements: 10206 is still unknown, 10207 is a forbidden
  // combination.
  if (code >= 10207 && code <= 13435) return "two statements or file types that may not be combined";
  return "unknown status";
}

}  // namespace engine::status
