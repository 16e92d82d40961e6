/*
 * Turns a run's 16-bit status code into a short English sentence for people to read. Codes with a
 * meaning of their own stand in one constant table; two families of computed codes are recognised
 * by their range and share one sentence per family. A lookup tries the table first, then the
 * ranges, and ends in a catch-all, so it has an answer for every code. Nothing here keeps state or
 * allocates, and the phases that store codes with fail() do not depend on the wording.
 */
#include "engine/core/status_codes.h"

#include <cstdio>

namespace engine::status {
namespace {

// One row of the table. The rows are brace-initialised in this field order, code before text.
struct entry {
  // As wide as run_status::code, so a stored code compares without conversion loss; the highest
  // code used here, 13435, fits well within 16 bits.
  uint16_t code;
  const char* text;
};

// Rows ascend by code for the reader's sake; the lookup does not rely on it, but a code entered
// twice would show its first text. Codes from 10002 to 10034 are 10000 plus a mark number of
// settings.h: 10002 is kStmtAddr (2), and 10034 is file type GP, 18 + 16. A changed mark therefore
// moves its row. Limits quoted in the texts, such as the 600 paragraphs of 225, are plain words
// and must be changed by hand along with the check. A text split over two literals needs the space
// before the break, since the compiler joins them directly.
constexpr entry kTexts[] = {
    {0, "success"},
    {201, "a word where a statement should begin is not a statement keyword"},
    {202, "a key or condition has no valid position or field number"},
    {203, "a key or condition has no valid length"},
    {204, "unknown or missing key or condition type"},
    {205, "unknown or missing comparison in a condition (EQ NE GT GE LT LE)"},
    {206, "too many keys, items or conditions, or the conditions end too early"},
    {207, "a condition constant or OUTR literal is missing, over 15 characters or not a number"},
    {208, "conditions must be joined by AND or OR"},
    {209, "a key's order is missing or not A or D"},
    {210, "the output file or a work file could not be created"},
    {211,
     "the output file is also one of the input files, or an input or output name is one of the run's work "
     "files"},
    {212, "no output file name"},
    {213, "no input file name"},
    {214, "an input file could not be opened"},
    {215, "the header work file could not be created"},
    {216,
     "an input file could not be read (or a read came back short before its end), or its header gives a "
     "record length of 0"},
    {217, "the first input file is shorter than its header bypass"},
    {218, "the kept header could not be written to the header work file"},
    {219, "the header work file took fewer bytes than written (disk full?)"},
    {220, "an input file could not be closed"},
    {221, "the first input file or the header work file could not be closed"},
    {222, "no memory for the sort area"},
    {225, "less than 600 paragraphs of memory for the sort area"},
    {227, "an input file could not be positioned behind its header bypass"},
    {228, "the DOS version is too old (below 2)"},
    {229, "a work file could not be opened for merging"},
    {231, "the merged file could not be closed"},
    {240, "writing the output failed or the disk is full"},
    {242, "an ALT key needs an ALTS statement"},
    {243, "file type FE needs a RECO statement"},
    {244, "KEYO cannot use a key given by field number"},
    {245, "a record is too long for the memory it must fit into"},
    {246, "a record is too long for a merge block (too little memory for the work files)"},
    {247, "OUTF needs a fixed record length, but an OUTR item runs to the end of the record"},
    {248, "unknown or missing file type"},
    {249,
     "no work-file set could be claimed in the work folder (it may not be written, or something other than "
     "a lock file is at the set's lock name)"},
    {250, "a dBASE III header gives a header length too small for the header itself (less than 33 bytes)"},
    {251, "a dBASE file ends before it holds the number of records its header states"},
    {252, "an input specification, output name or control text of 256 characters or more (at most 255)"},
    {253,
     "the input passes 4 GiB (4,294,967,295 bytes), the limit of record byte addresses and file positions"},
    {254, "more than 4,294,967,295 records: a record number or the record count does not fit 32 bits"},
    {255, "no memory for the sorted passes kept for the merge (see SORTRUN_MEMORY)"},
    {301, "the header work file could not be opened for copying"},
    {302, "the header work file could not be read"},
    {303, "the header could not be written to the output file"},
    {304, "the header work file could not be closed after copying"},
    {306, "a record is longer than the whole output buffer"},
    {307, "the output file or work file could not be closed"},
    {308, "the merge ran out of records before its end"},
    {310, "the merged work file could not be renamed to the first work file"},
    {311, "a work file could not be closed after merging"},
    {312, "a work file could not be deleted after merging"},
    {313, "a work file could not be read, or it is cut short"},
    {314, "a work file came back short in the middle"},
    {315, "a merged record is longer than the whole output buffer"},
    {316, "the memory probe was granted, which cannot happen"},
    {317, "the sort area's memory could not be given back"},
    {319, "the record count in the output file's header could not be written"},
    {320, "the header work file could not be deleted after the run"},
    {321, "the end of the output file could not be written"},
    {322, "no memory to keep the unread rest of an input read for the next read"},
    {323, "XXXX is not an OUTR item"},
    {324, "the finished output could not be put in the output file's place; the output file is unchanged"},
    {325, "more records than the output's 16-bit record count field holds (65,535)"},
    {326,
     "the output would take the place of an input file whose last bytes were not read as records; the "
     "file is unchanged"},
    {620, "the record manager is not loaded"},
    {10002, "ADDR: expected RRN or RBA"},
    {10003, "ALTS: no collating file named, or it is missing, short or not a collating file"},
    {10004, "BYPA: expected a byte count and D or R"},
    {10005, "DELI: expected a character code"},
    {10006, "INCL: the conditions are not well formed"},
    {10007, "KEYO: expected RRN or RBA"},
    {10008, "LIMI: expected a record count in parentheses"},
    {10010, "OMIT: the conditions are not well formed"},
    {10011, "OUTF: expected (CR)"},
    {10012, "OUTR: the item list is not well formed or not closed"},
    {10014, "RECO: expected a record length in parentheses"},
    {10015, "SORT/MERG: a key is missing or the key list is not closed"},
    {10016, "USER: expected a character in parentheses"},
    {10017, "WORK: expected a drive letter in parentheses"},
    {10018, "FILE BT: the owner name is missing or over 8 characters"},
    {10023, "FILE DB3: the word after DB3 is missing"},
    {10024, "FILE FIX: expected a record length"},
    {10025, "FILE FE: expected an end byte value"},
    {10034, "FILE GP: expected two lists of 1 to 10 byte values in parentheses"},
};

}  // namespace

// Never returns null. The result points to a string literal, which lives as long as the program,
// so callers may keep the pointer and must not free it.
const char* meaning(uint16_t code) {
  // This search has to come before the ranges: 620 has its own row, and the general record manager
  // sentence would otherwise hide it.
  for (const entry& e : kTexts)
    if (e.code == code) return e.text;
  // Both bounds are exclusive. With the base of 600 that the sentence names, 601 to 999 match, and
  // 621 stands for the manager's status 21.
  if (code > kRecordManagerBase && code < kRecordManagerBase + 400)
    return "the record manager reported a failure (its status is the code less 600)";
  // The bounds fit 10000 + 100 * one mark + another: 10207 gives 2 and 7 (ADDR, KEYO), 13435 gives
  // 34 and 35 (GP, RV). Only the range is tested, and the sentence does not name the pair.
  // Single-mark codes lie below it.
  if (code >= 10207 && code <= 13435) return "two statements or file types that cannot be used together";
  // Reached by gaps in the numbering too, such as 223 or 10009, not just by values beyond the
  // ranges.
  return "unknown status";
}

}  // namespace engine::status
