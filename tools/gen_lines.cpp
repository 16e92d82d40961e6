// gen_lines: writes N result lines of 80 bytes, laid out like the lines of
// the evaluation's sorted competition files, for benchmarks and tests.
//
//   gen_lines N [SEED] > FILE
//
// Each line: a 25-character name, a blank, a 25-character second name,
// "Wk.NN  Jg.", a 4-digit year, two blanks, the points right-aligned in 4
// characters, " Punkte", CR LF. The same N and SEED (default 1) always
// give the same bytes. Names come from small syllable lists so that names,
// years and points repeat as they do in a real season.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A fixed 64-bit generator (SplitMix64), the same on every platform.
struct generator {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

constexpr const char* kSyllables[] = {"Ma", "ri", "an",  "ne", "Lu",  "kas", "Jo",   "nas", "Le", "na",
                                      "Mi", "ra", "Ben", "Fe", "lix", "So",  "phie", "Pau", "la", "Tim"};
constexpr unsigned kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

// A name of 2 to 4 syllables, padded with blanks to 25 characters.
void name(generator& g, char* out) {
  std::string n;
  const unsigned parts = 2 + g.below(3);
  for (unsigned i = 0; i < parts; ++i) n += kSyllables[g.below(kSyllableCount)];
  std::memset(out, ' ', 25);
  std::memcpy(out, n.data(), n.size() < 25 ? n.size() : 25);
}

bool parse_count(const char* text, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long count = 0;
  unsigned long long seed = 1;
  if (argc < 2 || argc > 3 || !parse_count(argv[1], count) || (argc == 3 && !parse_count(argv[2], seed))) {
    std::fputs("usage: gen_lines N [SEED] > FILE\n", stderr);
    return 2;
  }
  generator g{seed};
  char line[81];
  for (unsigned long long i = 0; i < count; ++i) {
    name(g, line);
    line[25] = ' ';
    name(g, line + 26);
    const unsigned competition = 1 + g.below(22);
    const unsigned year = 1985 + g.below(20);
    const unsigned points = g.below(1200);
    std::snprintf(line + 51, sizeof line - 51, "Wk.%02u  Jg.%04u  %4u Punkte\r\n", competition, year, points);
    if (std::fwrite(line, 1, 80, stdout) != 80) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
