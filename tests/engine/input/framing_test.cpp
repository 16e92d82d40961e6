// frame_record for every file type but BT: the record length it finds, the
// bytes it consumes before a record, incomplete records and end markers
// (with the bytes of an unfinished record before them); text lines also
// with LF line ends, and the fill's framing of CR LF lines.
// Each input lies in a heap block of exactly its size, so that a look at a
// byte behind the remaining count shows up under AddressSanitizer.
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/input/record_reading.h"
#include "platform/faulty_dos.h"
#include "tests/engine/input/input_rig.h"

namespace {

using engine::frame_kind;
using input_testing::bytes;

struct settings {
  uint16_t record_length = 0;
  uint16_t prefix_width = 0;
  uint8_t eof_char = 0x1A;
  std::string gp_delimiter = {};
  std::string gp_end = {};
};

struct frame_case {
  const char* name;
  engine::file_type_index file_type;
  settings set;
  std::string input;
  frame_kind kind;
  uint16_t length = 0;  // of the record; for an end of data, the bytes before the marker
  uint16_t skipped = 0;
  bool lf_line_ends = false;
};

engine::frame_result frame(engine::file_type_index file_type, const settings& set, const std::string& input,
                           bool lf_line_ends = false) {
  dos::faulty_services services;
  engine::engine_state st(services);
  testing_support::settings_builder(st.settings)
      .type(file_type, set.record_length)
      .prefix_width(set.prefix_width)
      .eof_char(set.eof_char)
      .gp_lists(set.gp_delimiter, set.gp_end);
  const auto block = std::make_unique<uint8_t[]>(input.size() + (input.empty() ? 1 : 0));
  std::memcpy(block.get(), input.data(), input.size());
  engine::run_options options;
  options.lf_line_ends = lf_line_ends;
  return engine::frame_record(st.settings, options, block.get(), static_cast<uint16_t>(input.size()));
}

class Framing : public ::testing::TestWithParam<frame_case> {};

TEST_P(Framing, FramesTheNextRecord) {
  const frame_case& c = GetParam();
  const engine::frame_result r = frame(c.file_type, c.set, c.input, c.lf_line_ends);
  EXPECT_EQ(r.kind, c.kind);
  if (c.kind == frame_kind::record || c.kind == frame_kind::end_of_data) {
    EXPECT_EQ(r.length, c.length);
  }
  EXPECT_EQ(r.skipped, c.skipped);
}

const settings kFixed3{3};
const settings kGp13{0, 0, 0x1A, "\r\n", "\x1A"};
const settings kGpBar{0, 0, 0x1A, "|", "##"};

// A record of a 129-byte block followed by a last block of 3: 130 + 5 bytes.
std::string fu_two_blocks() { return std::string(1, '\x81') + std::string(129, 'a') + "\x03" + "bcde"; }

// Slot length 4; the second byte of a slot flags it as deleted from 128 on.
std::string mi_slots(const std::string& flags) {
  std::string s;
  for (char f : flags) s += std::string("s") + (f == 'x' ? '\x80' : f == 'X' ? '\xFF' : '\x7F') + "dd";
  return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryType, Framing,
    ::testing::Values(
        // Text lines: the first CR LF ends the line; a byte 26 before it ends the data.
        frame_case{"TxtLine", engine::kTXT, {}, "ab\r\ncd\r\n", frame_kind::record, 4},
        frame_case{"TxtLoneCrAndLfAreData", engine::kTXT, {}, "a\rb\nc\r\n", frame_kind::record, 7},
        frame_case{"TxtLastLineWithoutLineEnd", engine::kTXT, {}, "abc", frame_kind::incomplete},
        frame_case{"TxtCrAtTheEndOfTheBytes", engine::kTXT, {}, "abc\r", frame_kind::incomplete},
        frame_case{"TxtNothingLeft", engine::kTXT, {}, "", frame_kind::incomplete},
        frame_case{"TxtEndByte", engine::kTXT, {}, "\032ab\r\n", frame_kind::end_of_data},
        frame_case{"TxtEndByteInsideALine", engine::kTXT, {}, "ab\032c\r\n", frame_kind::end_of_data, 2},
        frame_case{"TxtEndByteBetweenCrAndData", engine::kTXT, {}, "ab\r\x1A\n", frame_kind::end_of_data, 3},
        frame_case{"TxtEndByteWithoutLineEnd", engine::kTXT, {}, "abc\x1A", frame_kind::end_of_data, 3},
        frame_case{"TxtEndByteBehindTheLine", engine::kTXT, {}, "ab\r\n\x1A", frame_kind::record, 4},
        frame_case{"MpLine", engine::kMP, {}, "x\r\n", frame_kind::record, 3},
        frame_case{"TabLine", engine::kTAB, {}, "a\tb\r\n", frame_kind::record, 5},
        // LF line ends: the first LF ends the line, a CR before it stays in it, 26 is data.
        frame_case{"LfLine", engine::kTXT, {}, "ab\ncd\n", frame_kind::record, 3, 0, true},
        frame_case{"LfKeepsTheCrBeforeIt", engine::kTXT, {}, "ab\r\ncd\n", frame_kind::record, 4, 0, true},
        frame_case{"LfLoneCrIsData", engine::kMP, {}, "a\rb\n", frame_kind::record, 4, 0, true},
        frame_case{"LfEndByteIsData", engine::kTXT, {}, "\032a\n", frame_kind::record, 3, 0, true},
        frame_case{"LfLastLineWithoutLineEnd", engine::kTAB, {}, "ab\r", frame_kind::incomplete, 0, 0, true},
        frame_case{"LfPcbSkipsNuls", engine::kPCB, {}, bytes({0, 0, 'a', 10}), frame_kind::record, 2, 2, true},
        frame_case{"LfLeavesFixedLengthsAlone", engine::kFIX, kFixed3, "a\nbc", frame_kind::record, 3, 0, true},
        // PCB: NUL bytes before a line are consumed but belong to no record.
        frame_case{"PcbNulsBeforeALine", engine::kPCB, {}, bytes({0, 0, 'a', 'b', 13, 10}),
                   frame_kind::record, 4, 2},
        frame_case{"PcbNulInsideALineIsData", engine::kPCB, {}, bytes({'a', 0, 'b', 13, 10}),
                   frame_kind::record, 5, 0},
        frame_case{"PcbNulsOnly", engine::kPCB, {}, bytes({0, 0, 0}), frame_kind::incomplete},
        frame_case{"PcbEndByteBehindNuls", engine::kPCB, {}, bytes({0, 0, 26}), frame_kind::end_of_data, 2},
        // GP: delimiter and end-marker strings, counted only when wholly inside the bytes.
        frame_case{"GpDelimiter", engine::kGP, kGpBar, "ab|cd|", frame_kind::record, 3},
        frame_case{"GpEndMarker", engine::kGP, kGpBar, "ab##cd|", frame_kind::end_of_data, 2},
        frame_case{"GpEndMarkerCutOff", engine::kGP, kGpBar, "ab#", frame_kind::incomplete},
        frame_case{"GpTwoByteDelimiterCutOff", engine::kGP, kGp13, "ab\r", frame_kind::incomplete},
        frame_case{"GpEmptyRecord", engine::kGP, kGpBar, "|x", frame_kind::record, 1},
        // CI: the length word counts itself; a word of 2 ends the data.
        frame_case{"CiRecord", engine::kCI, {}, bytes({5, 0, 'a', 'b', 'c', 9}), frame_kind::record, 5},
        frame_case{"CiEndWord", engine::kCI, {}, bytes({2, 0, 'x', 'y'}), frame_kind::end_of_data},
        frame_case{"CiLengthZero", engine::kCI, {}, bytes({0, 0, 'a'}), frame_kind::invalid},
        frame_case{"CiLengthOne", engine::kCI, {}, bytes({1, 0, 'a'}), frame_kind::invalid},
        frame_case{"CiRecordCutOff", engine::kCI, {}, bytes({6, 0, 'a', 'b', 'c'}), frame_kind::incomplete},
        frame_case{"CiHalfAWord", engine::kCI, {}, bytes({5}), frame_kind::incomplete},
        frame_case{"CiLongRecord", engine::kCI, {}, bytes({4, 1}) + std::string(258, 'r'),
                   frame_kind::record, 260},
        // CS: high byte first, not counting itself; MS: low byte first, not counting itself.
        frame_case{"CsRecord", engine::kCS, {}, bytes({0, 3, 'a', 'b', 'c', 0}), frame_kind::record, 5},
        frame_case{"CsHighByteFirst", engine::kCS, {}, bytes({1, 0}) + std::string(256, 'r'),
                   frame_kind::record, 258},
        frame_case{"CsLongestWordDoesNotWrap", engine::kCS, {}, bytes({255, 255, 'a'}), frame_kind::incomplete},
        frame_case{"CsEmptyRecord", engine::kCS, {}, bytes({0, 0}), frame_kind::record, 2},
        frame_case{"MsRecord", engine::kMS, {}, bytes({3, 0, 'a', 'b', 'c', 0}), frame_kind::record, 5},
        frame_case{"MsLongestWordDoesNotWrap", engine::kMS, {}, bytes({255, 255, 'a'}), frame_kind::incomplete},
        frame_case{"MsHalfAWord", engine::kMS, {}, bytes({3}), frame_kind::incomplete},
        // Fixed lengths.
        frame_case{"FixRecord", engine::kFIX, kFixed3, "abcd", frame_kind::record, 3},
        frame_case{"FixCutOff", engine::kFIX, kFixed3, "ab", frame_kind::incomplete},
        frame_case{"FixEndByteIsData", engine::kFIX, kFixed3, "\032bc", frame_kind::record, 3},
        frame_case{"FixLengthZero", engine::kFIX, settings{0}, "abc", frame_kind::invalid},
        frame_case{"CrRecord", engine::kCR, kFixed3, "abc", frame_kind::record, 3},
        frame_case{"MrRecord", engine::kMR, kFixed3, "abc", frame_kind::record, 3},
        frame_case{"Db3Record", engine::kDB3, kFixed3, " bcd", frame_kind::record, 3},
        frame_case{"Db3DeletedRecordIsRead", engine::kDB3, kFixed3, "*bc", frame_kind::record, 3},
        frame_case{"Db3EndByte", engine::kDB3, kFixed3, "\x1A", frame_kind::end_of_data},
        frame_case{"DbiEndByte", engine::kDBI, kFixed3, "\032bc", frame_kind::end_of_data},
        frame_case{"DbiCutOff", engine::kDBI, kFixed3, " b", frame_kind::incomplete},
        frame_case{"FeOwnEndByte", engine::kFE, settings{3, 0, 13}, "\rbc", frame_kind::end_of_data},
        frame_case{"FeByte26IsDataForAnotherEndByte", engine::kFE, settings{3, 0, 13}, "\032bc",
                   frame_kind::record, 3},
        // FU: blocks of B + 1 bytes from 129 on, a last block of B + 2 bytes.
        frame_case{"FuOneBlock", engine::kFU, {}, bytes({5, 1, 2, 3, 4, 5, 6, 7}), frame_kind::record, 7},
        frame_case{"FuTwoBlocks", engine::kFU, {}, fu_two_blocks(), frame_kind::record, 135},
        frame_case{"FuTwoBlocksCutOff", engine::kFU, {}, fu_two_blocks().substr(0, 134), frame_kind::incomplete},
        frame_case{"FuFirstBlockCutOff", engine::kFU, {}, fu_two_blocks().substr(0, 130), frame_kind::incomplete},
        frame_case{"FuBlock128IsTheLast", engine::kFU, {}, bytes({128}) + std::string(129, 'z'),
                   frame_kind::record, 130},
        // MI: flagged slots consumed, the first other slot is the record.
        frame_case{"MiRecord", engine::kMI, settings{4}, mi_slots(".."), frame_kind::record, 4, 0},
        frame_case{"MiFlaggedSlotsSkipped", engine::kMI, settings{4}, mi_slots("xX."), frame_kind::record, 4, 8},
        frame_case{"MiOnlyFlaggedSlots", engine::kMI, settings{4}, mi_slots("xx") + "s\x01", frame_kind::incomplete,
                   0, 8},
        // RV: 1-byte prefix: L = byte + 2; 2-byte prefix: L = word + 4.
        frame_case{"RvOneBytePrefix", engine::kRV, settings{0, 1}, bytes({3, 'a', 'b', 'c', 3, 9}),
                   frame_kind::record, 5},
        frame_case{"RvTwoBytePrefix", engine::kRV, settings{0, 2}, bytes({3, 0, 'a', 'b', 'c', 3, 0}),
                   frame_kind::record, 7},
        frame_case{"RvTwoBytePrefixCutOff", engine::kRV, settings{0, 2}, bytes({3, 0, 'a', 'b', 'c', 3}),
                   frame_kind::incomplete},
        frame_case{"RvNeedsTwoBytes", engine::kRV, settings{0, 1}, bytes({0}), frame_kind::incomplete},
        frame_case{"RvEmptyData", engine::kRV, settings{0, 1}, bytes({0, 0}), frame_kind::record, 2}),
    [](const ::testing::TestParamInfo<frame_case>& param) { return std::string(param.param.name); });
// clang-format on

// A GP file delimited by 13, 10 and ended by 26 frames as TXT does.
TEST(GpFraming, WithCrLfAndByte26FramesAsText) {
  const std::vector<std::string> inputs = {"ab\r\ncd\r\n", "a\rb\nc\r\n", "abc",        "abc\r",
                                           "\032ab\r\n",   "ab\032c\r\n", "ab\r\n\x1A", "\r\n"};
  for (const std::string& in : inputs) {
    const auto text = frame(engine::kTXT, {}, in);
    const auto gp = frame(engine::kGP, kGp13, in);
    EXPECT_EQ(gp.kind, text.kind) << testing::PrintToString(in);
    EXPECT_EQ(gp.length, text.length) << testing::PrintToString(in);
  }
}

// A long text line is found whatever its length, up to the largest read.
TEST(TextFraming, FindsTheLineEndOfALongLine) {
  std::string line(65518, 'q');
  line[1000] = '\r';  // a lone CR is data
  line += "\r\n";
  const auto r = frame(engine::kTXT, {}, line);
  ASSERT_EQ(r.kind, frame_kind::record);
  EXPECT_EQ(r.length, 65520);
}

// The fill's framing of CR LF lines, told the first end byte of the read,
// answers as frame_record does, from every start in the bytes: short
// cases of every edge, and random bytes of CR, LF, 26 and data.
TEST(TextFraming, TheFillsLinesWithTheEndByteKnownFrameAsFrameRecord) {
  std::vector<std::string> inputs = {"ab\r\ncd\r\n", "a\rb\nc\r\n", "abc",        "abc\r",   "\r",
                                     "\032ab\r\n",   "ab\032c\r\n", "ab\r\x1A\n", "abc\x1A", "ab\r\n\x1A",
                                     "\r\r\n",       "\r\n",        "\x1A",       ""};
  std::mt19937 rng(26);
  for (int n = 0; n < 300; ++n) {
    std::string in;
    const int length = std::uniform_int_distribution<int>(1, 40)(rng);
    for (int i = 0; i < length; ++i) in += "ab\r\r\n\n\x1A"[std::uniform_int_distribution<int>(0, 6)(rng)];
    inputs.push_back(in);
  }
  for (const std::string& whole : inputs) {
    for (size_t from = 0; from <= whole.size(); ++from) {
      const std::string in = whole.substr(from);
      const auto expected = frame(engine::kTXT, {}, in);
      const auto block = std::make_unique<uint8_t[]>(in.size() + (in.empty() ? 1 : 0));
      std::memcpy(block.get(), in.data(), in.size());
      const auto* end_byte = static_cast<const uint8_t*>(std::memchr(block.get(), 0x1A, in.size()));
      const auto r = engine::frame_crlf_line(block.get(), static_cast<uint16_t>(in.size()), end_byte);
      EXPECT_EQ(r.kind, expected.kind) << testing::PrintToString(in);
      EXPECT_EQ(r.length, expected.length) << testing::PrintToString(in);
      EXPECT_EQ(r.skipped, 0) << testing::PrintToString(in);
    }
  }
}

}  // namespace
