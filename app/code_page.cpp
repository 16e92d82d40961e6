#include "app/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace evaluation {

namespace {

struct driver_entry {
  uint8_t driver;
  const char* page;
};

// The language driver bytes of dBASE files and the code pages they stand
// for: the DOS and Windows pages and the Asian double-byte ones.
// clang-format off
constexpr driver_entry kDrivers[] = {
    {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"}, {0x08, "CP865"},
    {0x09, "CP437"},  {0x0A, "CP850"},  {0x0B, "CP437"},  {0x0D, "CP437"},     {0x0E, "CP850"},
    {0x0F, "CP437"},  {0x10, "CP850"},  {0x11, "CP437"},  {0x12, "CP850"},     {0x13, "CP932"},
    {0x14, "CP850"},  {0x15, "CP437"},  {0x16, "CP850"},  {0x17, "CP865"},     {0x18, "CP437"},
    {0x19, "CP437"},  {0x1A, "CP850"},  {0x1B, "CP437"},  {0x1C, "CP863"},     {0x1D, "CP850"},
    {0x1F, "CP852"},  {0x22, "CP852"},  {0x23, "CP852"},  {0x24, "CP860"},     {0x25, "CP850"},
    {0x26, "CP866"},  {0x37, "CP850"},  {0x40, "CP852"},  {0x4D, "CP936"},     {0x4E, "CP949"},
    {0x4F, "CP950"},  {0x50, "CP874"},  {0x57, "CP1252"}, {0x58, "CP1252"},    {0x59, "CP1252"},
    {0x64, "CP852"},  {0x65, "CP866"},  {0x66, "CP865"},  {0x67, "CP861"},     {0x6A, "CP737"},
    {0x6B, "CP857"},  {0x6C, "CP863"},  {0x78, "CP950"},  {0x79, "CP949"},     {0x7A, "CP936"},
    {0x7B, "CP932"},  {0x7C, "CP874"},  {0x7D, "CP1255"}, {0x7E, "CP1256"},    {0x86, "CP737"},
    {0x87, "CP852"},  {0x88, "CP857"},  {0xC8, "CP1250"}, {0xC9, "CP1251"},    {0xCA, "CP1254"},
    {0xCB, "CP1253"}, {0xCC, "CP1257"},
};
// clang-format on

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool continues_character(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Without a converter: ASCII stays, every other byte is replaced.
std::string ascii_only(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) out += static_cast<char>(byte);
    else out += kReplacement;
  }
  return out;
}

}  // namespace

const char* code_page_of_driver(uint8_t driver) {
  for (const driver_entry& e : kDrivers)
    if (e.driver == driver) return e.page;
  return nullptr;
}

bool code_page_known(const std::string& name) {
  if (name.empty()) return false;
  const iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == kNoConverter) return false;
  iconv_close(cd);
  return true;
}

text_encoding::~text_encoding() {
  for (auto& [page, cd] : converters_)
    if (cd) iconv_close(static_cast<iconv_t>(cd));
}

void text_encoding::set_competition(int competition, const std::string& page) {
  if (competition >= 1 && competition <= kMaxCompetition) pages_[static_cast<size_t>(competition)] = page;
}

const std::string& text_encoding::page_of(int competition) const {
  if (competition >= 1 && competition <= kMaxCompetition) {
    const std::string& own = pages_[static_cast<size_t>(competition)];
    if (!own.empty()) return own;
  }
  return default_page_;
}

void* text_encoding::converter(const std::string& page) {
  const auto found = converters_.find(page);
  if (found != converters_.end()) return found->second;
  iconv_t cd = iconv_open("UTF-8", page.c_str());
  void* kept = cd == kNoConverter ? nullptr : static_cast<void*>(cd);
  converters_.emplace(page, kept);
  return kept;
}

std::string text_encoding::to_utf8(const char* text, size_t length, int competition) {
  const void* end = std::memchr(text, '\0', length);
  if (end) length = static_cast<size_t>(static_cast<const char*>(end) - text);
  void* handle = converter(page_of(competition));
  if (!handle) return ascii_only(text, length);
  const auto cd = static_cast<iconv_t>(handle);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  std::string out;
  std::vector<char> input(text, text + length);
  char* in = input.data();
  size_t in_left = input.size();
  std::vector<char> buffer(4 * length + 16);
  while (in_left > 0) {
    char* produced = buffer.data();
    size_t out_left = buffer.size();
    const size_t result = iconv(cd, &in, &in_left, &produced, &out_left);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    out.append(buffer.data(), static_cast<size_t>(produced - buffer.data()));
    if (error == 0 || error == EINVAL) break;  // done, or a cut character at the end
    if (error == EILSEQ) {
      // A page may hold a character back (CP1255 waits for a combining
      // mark, a stateful page has its shift state): what it holds is
      // written before the replacement, then the byte is passed over.
      char* held = buffer.data();
      size_t held_left = buffer.size();
      if (iconv(cd, nullptr, nullptr, &held, &held_left) != static_cast<size_t>(-1))
        out.append(buffer.data(), static_cast<size_t>(held - buffer.data()));
      out += kReplacement;
      ++in;
      --in_left;
    } else if (error != E2BIG) {
      break;
    }
    // E2BIG: the buffer has been emptied into out; the loop goes on.
  }
  // Ends a shift state, for the pages that have one.
  char* produced = buffer.data();
  size_t out_left = buffer.size();
  if (iconv(cd, nullptr, nullptr, &produced, &out_left) != static_cast<size_t>(-1))
    out.append(buffer.data(), static_cast<size_t>(produced - buffer.data()));
  return out;
}

size_t character_count(const std::string& utf8) {
  size_t count = 0;
  for (const char c : utf8) count += !continues_character(static_cast<unsigned char>(c));
  return count;
}

namespace {
// Byte length of the first `characters` characters of a UTF-8 text.
size_t prefix_bytes(const std::string& utf8, size_t characters) {
  size_t seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (!continues_character(static_cast<unsigned char>(utf8[i]))) {
      if (seen == characters) return i;
      ++seen;
    }
  }
  return utf8.size();
}
}  // namespace

std::string fit_columns(const std::string& utf8, size_t cut, size_t pad) {
  std::string out = utf8.substr(0, prefix_bytes(utf8, cut));
  const size_t count = character_count(out);
  if (count < pad) out.append(pad - count, ' ');
  return out;
}

std::string fit_columns_right(const std::string& utf8, size_t width) {
  std::string cut = utf8.substr(0, prefix_bytes(utf8, width));
  const size_t count = character_count(cut);
  return std::string(count < width ? width - count : 0, ' ') + cut;
}

}  // namespace evaluation
