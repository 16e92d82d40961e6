// FILE with each type's operands, RECO, BYPA, DELI, LIMI, WORK, PAUS and
// USER: the settings they store, their failures, and their marks.
#include <cstring>
#include <string>

#include "engine/core/status_codes.h"
#include "engine/core/work_files.h"
#include "tests/engine/statements/parse_fixture.h"

namespace {

using statements_test::Parse;

// Each test parses a statement text with parse(), which returns the status code, and then looks at
// st.settings. Code 0 is success, and a bad operand gives 10000 plus the number of the statement
// or file type, such as 10014 for RECO and 10024 for FIX. The tests count on each parse starting
// from default settings: after USER ("#") has changed the work file name, a failing USER must show
// SORTWORK.001 again.
class FileStatements : public Parse {};

// The last row shows that the keyword may be shortened, that case does not matter and that the
// parentheses may be left out. The FE row carries RECO because that type needs a record length
// from it.
TEST_F(FileStatements, NamesEachFileTypeAndSetsItsMark) {
  const struct {
    const char* text;
    uint16_t type;
    // clang-format off
  } cases[] = {
      {"FILETYPE (BT)", engine::kBT},         {"FILETYPE (CI)", engine::kCI},
      {"FILETYPE (CR)", engine::kCR},         {"FILETYPE (CS)", engine::kCS},
      {"FILETYPE (DBI)", engine::kDBI},       {"FILETYPE (DB3)", engine::kDB3},
      {"FILETYPE (FIX, 10)", engine::kFIX},   {"FILETYPE (FE) RECO (10)", engine::kFE},
      {"FILETYPE (FU)", engine::kFU},         {"FILETYPE (MI)", engine::kMI},
      {"FILETYPE (MP)", engine::kMP},         {"FILETYPE (MR)", engine::kMR},
      {"FILETYPE (MS)", engine::kMS},         {"FILETYPE (PCB)", engine::kPCB},
      {"FILETYPE (TXT)", engine::kTXT},       {"FILETYPE TAB", engine::kTAB},
      {"FILETYPE (GP (13,10) (26))", engine::kGP}, {"f rv", engine::kRV},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A failed parse ends the test here, since the settings it leaves would say nothing about the
    // type.
    ASSERT_EQ(parse(c.text), 0) << c.text;
    EXPECT_EQ(st.settings.file_type, c.type) << c.text;
    // Going through all the types also proves that the default TXT mark is gone when another type
    // is named.
    for (uint16_t t = 0; t < engine::kFileTypeCount; ++t)
      EXPECT_EQ(st.settings.marks.type_given(static_cast<engine::file_type_index>(t)), t == c.type)
          << c.text << " mark " << t;
  }
}

TEST_F(FileStatements, FileClearsTheTextMarkBeforeItFindsTheType) {
  EXPECT_EQ(parse("FILETYPE (XYZ)"), 248);
  for (uint16_t t = 0; t < engine::kFileTypeCount; ++t)
    EXPECT_FALSE(st.settings.marks.type_given(static_cast<engine::file_type_index>(t)));
  EXPECT_EQ(parse("FILETYPE"), 248);
  // A type name cannot be shortened as a statement keyword can: FI is not taken for FIX.
  EXPECT_EQ(parse("FILETYPE (FI, 80)"), 248);
}

TEST_F(FileStatements, FixedTakesARecordLength) {
  // 65535 is the largest length that 16 bits hold. 65536 in the list below must be refused, not
  // wrapped to 0.
  ASSERT_EQ(parse("FILETYPE FIX 65535"), 0);
  EXPECT_EQ(st.settings.record_length, 65535);
  for (const char* text : {"FILETYPE FIX", "FILETYPE (FIX)", "FILETYPE (FIX, x)", "FILETYPE (FIX, 80x)",
                           "FILETYPE (FIX, 65536)"})
    EXPECT_EQ(parse(text), 10024) << text;
}

TEST_F(FileStatements, EndByteTypeTakesAnOptionalByte) {
  ASSERT_EQ(parse("FILETYPE (FE) RECO (80)"), 0);
  EXPECT_EQ(st.settings.eof_char, 0x1A);
  ASSERT_EQ(parse("FILETYPE (FE, 13) RECO (80)"), 0);
  EXPECT_EQ(st.settings.eof_char, 13);
  EXPECT_EQ(st.settings.record_length, 80);
  EXPECT_EQ(st.settings.file_type, engine::kFE);
  // 269 is 256 + 13, so 13 remains.
  ASSERT_EQ(parse("FILETYPE (FE, 269) RECO (80)"), 0);
  EXPECT_EQ(st.settings.eof_char, 13);  // the low 8 bits
  // Without a parenthesis the next statement's keyword is read as the byte.
  EXPECT_EQ(parse("FILETYPE FE SORT (1,4,C,A)"), 10025);
  // With no parenthesis the byte is no longer optional, and the end of the text is no number.
  EXPECT_EQ(parse("FILETYPE FE"), 10025);
}

TEST_F(FileStatements, RecordManagerTypeTakesAnOptionalOwnerName) {
  ASSERT_EQ(parse("FILETYPE (BT)"), 0);
  EXPECT_EQ(st.settings.owner_name_length, 0);
  EXPECT_STREQ(st.settings.owner_name, "");
  // Eight characters are the most an owner name may have. The nine of ABCDEFGHI below are refused,
  // not cut off.
  ASSERT_EQ(parse("FILETYPE (BT, ABCDEFGH)"), 0);
  EXPECT_STREQ(st.settings.owner_name, "ABCDEFGH");
  EXPECT_EQ(st.settings.owner_name_length, 8);
  ASSERT_EQ(parse("FILETYPE (BT, \"a b\")"), 0);
  EXPECT_STREQ(st.settings.owner_name, "a b");
  EXPECT_EQ(st.settings.owner_name_length, 3);
  EXPECT_EQ(parse("FILETYPE (BT, ABCDEFGHI)"), 10018);
  EXPECT_EQ(parse("FILETYPE BT"), 10018);
  // The next keyword becomes the owner name; the key's "1" is no statement.
  EXPECT_EQ(parse("FILETYPE BT SORT (1,4,C,A)"), 201);
  EXPECT_STREQ(st.settings.owner_name, "SORT");
}

// M and memory both switch the setting on. Another word such as XYZ is no error and leaves it at
// 0, as does leaving the word out.
TEST_F(FileStatements, DbaseThreeTakesAnOptionalWord) {
  ASSERT_EQ(parse("FILETYPE (DB3, M)"), 0);
  EXPECT_EQ(st.settings.write_mem_files, 1);
  ASSERT_EQ(parse("FILETYPE (DB3, memory)"), 0);
  EXPECT_EQ(st.settings.write_mem_files, 1);
  ASSERT_EQ(parse("FILETYPE (DB3, XYZ)"), 0);
  EXPECT_EQ(st.settings.write_mem_files, 0);
  ASSERT_EQ(parse("FILETYPE (DB3)"), 0);
  EXPECT_EQ(st.settings.write_mem_files, 0);
  EXPECT_EQ(parse("FILETYPE DB3"), 10023);
  // The next keyword is passed over as the word; the "1" behind it is no statement.
  EXPECT_EQ(parse("FILETYPE DB3 SORT (1,4,C,A)"), 201);
  // SORT was used up as the operand, so it never ran as a statement and left no mark.
  EXPECT_EQ(st.settings.marks.given(engine::kStmtSort), 0);
}

TEST_F(FileStatements, GeneralTypeTakesTwoByteLists) {
  ASSERT_EQ(parse("FILETYPE (GP (13,10) (26))"), 0);
  ASSERT_EQ(st.settings.gp_record_delimiter.size(), 2);
  EXPECT_EQ(st.settings.gp_record_delimiter[0], 13);
  EXPECT_EQ(st.settings.gp_record_delimiter[1], 10);
  ASSERT_EQ(st.settings.gp_end_marker.size(), 1);
  EXPECT_EQ(st.settings.gp_end_marker[0], 26);
  // Ten bytes fill a list, and eleven are refused below. Each number keeps its low 8 bits: 266
  // becomes 10 and 300 becomes 44.
  ASSERT_EQ(parse("FILETYPE (GP (1,2,3,4,5,6,7,8,9,266) (300, 0))"), 0);
  ASSERT_EQ(st.settings.gp_record_delimiter.size(), 10);
  EXPECT_EQ(st.settings.gp_record_delimiter[9], 10);
  ASSERT_EQ(st.settings.gp_end_marker.size(), 2);
  EXPECT_EQ(st.settings.gp_end_marker[0], 44);
  EXPECT_EQ(st.settings.gp_end_marker[1], 0);
  // Both lists are required, each in its own parentheses, and a text that ends inside a list fails
  // as well.
  for (const char* text : {"FILETYPE (GP 13,10 (26))", "FILETYPE (GP (13,10))", "FILETYPE (GP (13,10) 26)",
                           "FILETYPE (GP (1,2,3,4,5,6,7,8,9,10,11) (26))", "FILETYPE (GP (13,x) (26))",
                           "FILETYPE (GP (13,10) (26", "FILETYPE (GP (13"})
    EXPECT_EQ(parse(text), 10034) << text;
}

TEST_F(FileStatements, RecordLengthStatement) {
  ASSERT_EQ(parse("RECO (80)"), 0);
  EXPECT_EQ(st.settings.record_length, 80);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtReco), 1);
  // TXT is marked by default, and RECO conflicts with TXT. RECO therefore clears that mark, or it
  // could not be used without a FILE statement.
  EXPECT_EQ(st.settings.marks.type_given(engine::kTXT), 0);
  // The last text shows that a line break between the keyword and its parenthesis is refused too.
  for (const char* text : {"RECO 80", "RECO (x)", "RECO ()", "RECO (", "RECO", "RECO\n(80)"}) {
    EXPECT_EQ(parse(text), 10014) << text;
    EXPECT_EQ(st.settings.marks.given(engine::kStmtReco), 1) << text;  // set before the operands
  }
}

TEST_F(FileStatements, BypassStatement) {
  // Without operands the header is kept and its length is the record length, so FIX with 138 below
  // gives 138 bypassed bytes.
  ASSERT_EQ(parse("BYPA"), 0);
  EXPECT_EQ(st.settings.keep_header, 1);
  EXPECT_EQ(st.settings.bypass_is_record_length, 1);
  ASSERT_EQ(parse("FILE (FIX, 138) BYPA"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 138);
  // With operands the length is given outright, and the letter decides about the header: R keeps
  // it, D drops it. The letter is required, so BYPA (100) fails.
  ASSERT_EQ(parse("BYPA (100, R)"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 100);
  EXPECT_EQ(st.settings.keep_header, 1);
  EXPECT_EQ(st.settings.bypass_is_record_length, 0);
  ASSERT_EQ(parse("B(866,D)"), 0);
  EXPECT_EQ(st.settings.bypass_bytes, 866);
  EXPECT_EQ(st.settings.keep_header, 0);
  for (const char* text : {"BYPA (100)", "BYPA (x, D)", "BYPA (100, X)", "BYPA ()", "BYPA (100"}) {
    EXPECT_EQ(parse(text), 10004) << text;
    EXPECT_EQ(st.settings.marks.given(engine::kStmtBypa), 1) << text;
  }
}

TEST_F(FileStatements, DelimiterStatement) {
  // The operand is the decimal code of the character, and 59 is the semicolon. The character
  // itself or a quoted number is refused below.
  ASSERT_EQ(parse("DELI (59)"), 0);
  EXPECT_EQ(st.settings.field_delimiter, ';');
  ASSERT_EQ(parse("DELI"), 0);
  EXPECT_EQ(st.settings.field_delimiter, ',');
  EXPECT_EQ(st.settings.marks.given(engine::kStmtDeli), 1);
  // 265 is 256 + 9, and the low 8 bits leave 9, the tab.
  ASSERT_EQ(parse("DELI (265)"), 0);
  EXPECT_EQ(st.settings.field_delimiter, 9);
  for (const char* text : {"DELI (;)", "DELI ()", "DELI (", "DELI (\"59\")"})
    EXPECT_EQ(parse(text), 10005) << text;
}

TEST_F(FileStatements, LimitStatementReadsThirtyTwoBits) {
  ASSERT_EQ(parse("LIMI (10)"), 0);
  EXPECT_EQ(st.settings.record_limit, 10u);
  ASSERT_EQ(parse("LIMI (4294967295)"), 0);
  EXPECT_EQ(st.settings.record_limit, 4294967295u);
  // 70000 does not fit in 16 bits, where it would shrink to 4464. The PAUS behind it shows that
  // parsing goes on after the wide number.
  ASSERT_EQ(parse("LIMI (70000) PAUS"), 0);
  EXPECT_EQ(st.settings.record_limit, 70000u);
  // The 32-bit reader does not end on the zero byte; the 16-bit one does.
  EXPECT_EQ(parse("LIMI (100"), 10008);
  // The missing parenthesis is accepted here, although the same text with LIMI fails.
  EXPECT_EQ(parse("RECO (100"), 0);
  for (const char* text : {"LIMI 10", "LIMI (x)", "LIMI ()", "LIMI (4294967296)", "LIMI (10\n)"})
    EXPECT_EQ(parse(text), 10008) << text;
}

TEST_F(FileStatements, WorkStatementTakesTheDriveLetter) {
  ASSERT_EQ(parse("WORK (c)"), 0);
  // The drive is compared as exactly two characters, so the check does not depend on a zero byte
  // behind the colon.
  EXPECT_EQ(std::string(st.settings.work_drive, 2), "c:");
  // The first letter alone counts, raised to upper case; the rest of the word is ignored.
  ASSERT_EQ(parse("WORK (Zulu)"), 0);
  EXPECT_EQ(std::string(st.settings.work_drive, 2), "Z:");
  for (const char* text : {"WORK (1)", "WORK c", "WORK ()", "WORK (\"\")", "WORK"}) {
    EXPECT_EQ(parse(text), 10017) << text;
    EXPECT_EQ(st.settings.marks.given(engine::kStmtWork), 1) << text;
  }
}

TEST_F(FileStatements, UserStatementReplacesTheFirstExtensionCharacter) {
  // Builds the first work file name from the current settings. It must be called after each parse,
  // because it reads the settings at that moment.
  const auto first_string = [this] { return std::string(engine::name_string(st.settings, 0).data()); };
  ASSERT_EQ(parse("USER (ABC)"), 0);
  // The A of ABC takes the place of the first 0 in 001, and the other two letters are ignored.
  EXPECT_EQ(first_string(), "SORTWORK.A01");
  ASSERT_EQ(parse("USER (\"#\")"), 0);
  EXPECT_EQ(first_string(), "SORTWORK.#01");
  for (const char* text : {"USER", "USER A", "USER ()", "USER (\"\")"}) {
    EXPECT_EQ(parse(text), 10016) << text;
    EXPECT_EQ(first_string(), "SORTWORK.001") << text;
  }
}

TEST_F(FileStatements, PauseTakesNoOperands) {
  ASSERT_EQ(parse("PAUS"), 0);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtPaus), 1);
  // The parenthesis is not read as an operand list, so parsing fails with 201, the code that a
  // stray number also gives.
  EXPECT_EQ(parse("PAUS (x)"), 201);
}

// ALTS reads its collating file while the statements are parsed.
class Alts : public Parse {
 protected:
  // Builds a collating file: 9 header bytes, the first of which must be 0xAC, then 256 weights,
  // 265 bytes in all. The other bytes are i * 7 modulo 256. As 7 is odd, neighbouring bytes
  // differ, and weights read from a wrong offset would not compare equal.
  static std::string collating_file(size_t size = 265, char first = '\xAC') {
    std::string bytes(size, '\0');
    if (size > 0) bytes[0] = first;
    for (size_t i = 1; i < size; ++i) bytes[i] = static_cast<char>((i * 7) & 0xFF);
    return bytes;
  }
};

TEST_F(Alts, LoadsTheHeaderAndTheWeights) {
  const std::string bytes = collating_file();
  testing_support::write_file("COLL.DAT", bytes);
  ASSERT_EQ(parse("ALTS (coll.dat) SORT (1,4,ALT,A)"), 0);  // found ignoring case
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was opened.
  ASSERT_FALSE(services.opened().empty());
  EXPECT_EQ(services.opened().back(), "coll.dat");
  EXPECT_EQ(std::memcmp(st.settings.collating.header, bytes.data(), 9), 0);
  EXPECT_EQ(std::memcmp(st.settings.collating.weights, bytes.data() + 9, 256), 0);
  EXPECT_EQ(st.settings.alt_key_used, 1);
  // The file must not stay open after loading, so closes and opens have to balance.
  EXPECT_EQ(services.calls(dos::service_call::close), services.calls(dos::service_call::open));
}

TEST_F(Alts, TakesAQuotedNameAndReadsOnlyTheFirst265Bytes) {
  std::string bytes = collating_file(300);
  testing_support::write_file("my coll", bytes);
  ASSERT_EQ(parse("ALTS (\"my coll\") PAUS"), 0);
  EXPECT_EQ(std::memcmp(st.settings.collating.weights, bytes.data() + 9, 256), 0);
  EXPECT_EQ(st.settings.marks.given(engine::kStmtPaus), 1);  // the scanner goes on behind the name
}

TEST_F(Alts, RefusesABadFileOrName) {
  // One byte short of the 265 that are needed, while NOTAC has the full size and only a wrong
  // first byte.
  testing_support::write_file("SHORT", collating_file(264));
  testing_support::write_file("NOTAC", collating_file(265, '\xAB'));
  testing_support::write_file("EMPTY", "");
  testing_support::write_file("GOOD", collating_file());
  for (const char* text : {"ALTS (SHORT)", "ALTS (NOTAC)", "ALTS (EMPTY)", "ALTS (MISSING)", "ALTS GOOD",
                           "ALTS ()", "ALTS", "ALTS (\"\")"}) {
    EXPECT_EQ(parse(text), 10003) << text;
    EXPECT_EQ(st.settings.marks.given(engine::kStmtAlts), 1) << text;
    // weights[1] comes from byte 10 of the file, which is 70 in these patterns, so a 0 shows that
    // the weights were not stored.
    EXPECT_EQ(st.settings.collating.weights[1], 0) << text;  // nothing loaded
  }
}

TEST_F(Alts, NamesUpToSixtyThreeCharactersFitTheFileName) {
  const std::string name63(63, 'c');
  const std::string name64(64, 'c');
  testing_support::write_file(name63, collating_file());
  // The file with the longer name exists too, so its refusal comes from the length of the name and
  // not from a missing file.
  testing_support::write_file(name64, collating_file());
  ASSERT_EQ(parse("ALTS (" + name63 + ")"), 0);
  ASSERT_FALSE(services.opened().empty());
  EXPECT_EQ(services.opened().back(), name63);
  EXPECT_EQ(parse("ALTS (" + name64 + ")"), 10003);
}

// "ALTS (GOOD)" on services arranged to fail: the status and the closes.
struct alts_outcome {
  uint16_t status;
  int closes;
};
// Runs one parse on services of its own, apart from the fixture's, so the counts start at zero
// each time. The failure is arranged before init_run, and the callers number the calls from there.
template <typename Arrange>
alts_outcome alts_on_faulty_services(Arrange arrange) {
  dos::faulty_services faulty;
  arrange(faulty);
  engine::engine_state st(faulty);
  const std::string text = "ALTS (GOOD)";
  engine::sort_request request;
  // The request holds a bare pointer into text, so text has to live until the parse is done.
  request.control_statements = text.c_str();
  request.control_length = static_cast<uint16_t>(text.size());
  // If the setup itself fails, its code is handed back and the caller's comparison shows it.
  if (!engine::init_run(st)) return {st.status.code, 0};
  const bool ok = engine::parse_statements(st.context(request), st.settings, st.status);
  EXPECT_EQ(ok, st.status.code == 0);
  return {st.status.code, faulty.calls(dos::service_call::close)};
}

TEST_F(Alts, ServiceFailuresGive10003AndTheFileIsClosed) {
  // The file is a good one, so a failure can come only from the arranged service.
  testing_support::write_file("GOOD", collating_file());
  auto r = alts_on_faulty_services([](dos::faulty_services& f) { f.fail_nth(dos::service_call::open, 1); });
  EXPECT_EQ(r.status, engine::status::operand(engine::kStmtAlts));
  // A failed open leaves no handle, so there is nothing to close. Once the open has succeeded, as
  // in the cases below, exactly one close is due whatever the read does.
  EXPECT_EQ(r.closes, 0);
  r = alts_on_faulty_services([](dos::faulty_services& f) { f.fail_nth(dos::service_call::read, 1); });
  EXPECT_EQ(r.status, engine::status::operand(engine::kStmtAlts));
  EXPECT_EQ(r.closes, 1);
  // A short read is not reported as an error by the service, so the loader has to notice that 264
  // bytes came instead of 265.
  r = alts_on_faulty_services([](dos::faulty_services& f) { f.short_nth(dos::service_call::read, 1, 264); });
  EXPECT_EQ(r.status, engine::status::operand(engine::kStmtAlts));
  EXPECT_EQ(r.closes, 1);
  // A failing close is not reported.
  r = alts_on_faulty_services([](dos::faulty_services& f) { f.fail_nth(dos::service_call::close, 1); });
  // By the time of the close all 265 bytes are in memory, so the table is complete without it.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.closes, 1);
}

}  // namespace
