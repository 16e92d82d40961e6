// make_season: writes a sample season of youth competitions as the ten
// dBASE III result files the evaluation reads.
//
//   make_season [--seed N] [DIR]
//
// The same seed gives the same bytes (the default seed is 2001; DIR
// defaults to the current directory). Each file WKN<n>.dbf holds one record
// per start of competition n: a 32-byte header (version 03h, a fixed date of
// last update, the record count, header length 866, record length 138), 26
// field descriptors, the terminator 0Dh and one more byte, then the
// 138-byte records (deletion mark blank) and the end byte 1Ah.
//
// The season: one pool of athletes per gender; every athlete takes part in
// some or all of the five competitions of that gender (female 3, 7, 9, 17,
// 21; male 4, 8, 10, 18, 22), so that best-four sums over five results
// occur. The pool always holds seven athletes born 1993 (more than a
// group's five places), athletes born 1979 to 1981 and one with no year of
// birth (the oldest group), and results of 0 points. Points are the sum of
// three discipline scores, so nearby totals that agree in their leading
// digits are common.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform.
class random_source {
 public:
  explicit random_source(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, bound).
  int below(int bound) { return static_cast<int>(next() % static_cast<uint64_t>(bound)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

// The record layout. Positions are 1-based bytes of the record; byte 1 is
// the deletion mark. The evaluation reads the name at 2-26, the year of
// birth at 27-30, the club (its second name field) at 32-56 and the points
// column at 89-92: the points, right-aligned in 89-91, and the rating mark
// at 92 (blank when rated, N for a start without a result). The evaluation
// drops the lines whose first three points columns hold "  0", so a
// start without a result is a 0 in 89-91.
struct field {
  const char* name;
  char type;
  uint8_t length;
};

constexpr field kFields[] = {
    {"NAME", 'C', 25},     {"JAHRGANG", 'N', 4}, {"GESCHL", 'C', 1},  {"VEREIN", 'C', 25},
    {"WKNR", 'N', 2},      {"STARTNR", 'N', 4},  {"DATUM", 'D', 8},   {"ORT", 'C', 18},
    {"PUNKTE", 'N', 3},    {"WERTUNG", 'C', 1},  {"DISZ1", 'N', 3},    {"DISZ2", 'N', 3},   {"DISZ3", 'N', 3},
    {"DISZ4", 'N', 3},     {"DISZ5", 'N', 3},    {"DISZ6", 'N', 3},   {"DISZ7", 'N', 3},
    {"DISZ8", 'N', 3},     {"PLATZ", 'N', 3},    {"RIEGE", 'C', 2},   {"KLASSE", 'C', 3},
    {"GEPRUEFT", 'L', 1}, {"AK", 'C', 3},      {"LIZENZ", 'C', 6},
    {"STATUS", 'C', 2},    {"NATION", 'C', 2},
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

constexpr size_t record_length() {
  size_t length = 1;
  for (const field& f : kFields) length += f.length;
  return length;
}

constexpr size_t kRecordLength = 138;
constexpr size_t kHeaderLength = 32 + 32 * kFieldCount + 2;
static_assert(kFieldCount == 26);
static_assert(record_length() == kRecordLength);
static_assert(kHeaderLength == 866);

// Index of a field by name (compile-time tables are small).
size_t field_index(const char* name) {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (std::strcmp(kFields[i].name, name) == 0) return i;
  std::fprintf(stderr, "make_season: no field %s\n", name);
  std::exit(3);
}

size_t field_offset(size_t index) {
  size_t offset = 1;
  for (size_t i = 0; i < index; ++i) offset += kFields[i].length;
  return offset;
}

// One record being filled: blanks, then field by field.
class record {
 public:
  record() : bytes_(kRecordLength, ' ') {}
  void text(const char* name, const std::string& value) {
    const size_t i = field_index(name);
    const std::string v = value.substr(0, kFields[i].length);
    bytes_.replace(field_offset(i), v.size(), v);
  }
  // A right-aligned integer; negative "value" leaves the field blank.
  void number(const char* name, int value) {
    const size_t i = field_index(name);
    if (value < 0) return;
    std::string v = std::to_string(value);
    v.insert(0, kFields[i].length - v.size(), ' ');
    bytes_.replace(field_offset(i), v.size(), v);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct athlete {
  std::string name;
  std::string club;
  int birth_year;  // 0: not known
  int ability;
  std::string licence;
};

struct start {
  const athlete* who;
  int scores[3];
  int points;
  int start_number;
};

struct competition {
  int number;
  bool female;
  const char* date;
  const char* place;
};

constexpr competition kCompetitions[] = {
    {3, true, "20010428", "Neustadt"},     {4, false, "20010428", "Neustadt"},
    {7, true, "20010519", "Bergheim"},     {8, false, "20010519", "Bergheim"},
    {9, true, "20010609", "Waldkirch"},    {10, false, "20010609", "Waldkirch"},
    {17, true, "20010707", "Oberdorf"},    {18, false, "20010707", "Oberdorf"},
    {21, true, "20010915", "Hausen am See"}, {22, false, "20010915", "Hausen am See"},
};

const char* const kSurnames[] = {
    "Mueller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
    "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Schroeder", "Neumann",
    "Schwarz", "Zimmermann", "Braun", "Krueger", "Hartmann", "Lange", "Werner", "Krause",
    "Lehmann", "Maier", "Koehler", "Herrmann", "Koenig", "Walter", "Huber", "Kaiser",
    "Fuchs", "Peters", "Vogel", "Friedrich", "Scholz", "Jung", "Keller", "Berger"};
const char* const kFemaleNames[] = {
    "Anna", "Katrin", "Sabine", "Julia", "Lena", "Laura", "Sarah", "Lisa", "Nina", "Jana",
    "Miriam", "Claudia", "Stefanie", "Melanie", "Carolin", "Franziska", "Johanna", "Theresa",
    "Verena", "Birgit", "Petra", "Andrea", "Ines", "Silke"};
const char* const kMaleNames[] = {
    "Thomas", "Michael", "Andreas", "Stefan", "Markus", "Tobias", "Florian", "Christian",
    "Daniel", "Jan", "Lukas", "Felix", "Jonas", "Matthias", "Sebastian", "Philipp", "Martin",
    "Patrick", "Benjamin", "Dominik", "Alexander", "Kevin", "Timo", "Sven"};
const char* const kClubs[] = {
    "TSV Neustadt 1880", "SC Bergheim", "TuS Waldkirch", "LG Rheintal", "SV Blau-Weiss Hausen",
    "TV Oberdorf 1904", "DJK Sportfreunde Ahlen", "VfL Kirchberg"};

template <size_t N>
const char* pick(random_source& random, const char* const (&list)[N]) {
  return list[random.below(static_cast<int>(N))];
}

// The athletes of one gender. Names differ in their first 14 characters,
// which is as far as the evaluation's sort on names looks.
std::vector<athlete> make_pool(random_source& random, bool female) {
  std::vector<int> years(7, 1993);
  for (int year = 1985; year <= 1996; ++year)
    if (year != 1993) years.insert(years.end(), 2, year);
  years.insert(years.end(), {1979, 1980, 1981, 0});
  // Shuffle the years so that roles fall on different names per seed.
  for (size_t i = years.size(); i > 1; --i)
    std::swap(years[i - 1], years[static_cast<size_t>(random.below(static_cast<int>(i)))]);

  std::vector<athlete> pool;
  std::vector<std::string> prefixes;
  for (const int year : years) {
    std::string name;
    for (;;) {
      // The given name is drawn before the surname, one after the other: the
      // order of the draws decides every name of the season.
      const char* given = female ? pick(random, kFemaleNames) : pick(random, kMaleNames);
      const char* surname = pick(random, kSurnames);
      name = surname;
      name += ", ";
      name += given;
      const std::string prefix = name.substr(0, 14);
      bool taken = false;
      for (const std::string& p : prefixes) taken = taken || p == prefix;
      if (!taken) {
        prefixes.push_back(prefix);
        break;
      }
    }
    const int age = year == 0 ? 15 : 2001 - year;
    char licence[16];
    std::snprintf(licence, sizeof licence, "%c%04d", female ? 'W' : 'M', random.below(10000));
    pool.push_back(athlete{name, pick(random, kClubs), year, 8 + 2 * std::min(age, 19), licence});
  }
  return pool;
}

void put_le16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void put_le32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string header(size_t records) {
  std::string h(kHeaderLength, '\0');
  h[0] = 0x03;
  h[1] = 101;  // last update 2001-09-30
  h[2] = 9;
  h[3] = 30;
  put_le32(h, 4, static_cast<uint32_t>(records));
  put_le16(h, 8, static_cast<uint16_t>(kHeaderLength));
  put_le16(h, 10, static_cast<uint16_t>(kRecordLength));
  for (size_t i = 0; i < kFieldCount; ++i) {
    const size_t at = 32 + 32 * i;
    std::memcpy(&h[at], kFields[i].name, std::strlen(kFields[i].name));
    h[at + 11] = kFields[i].type;
    h[at + 16] = static_cast<char>(kFields[i].length);
  }
  h[32 + 32 * kFieldCount] = 0x0D;
  return h;
}

std::string age_class(bool female, int birth_year) {
  if (birth_year == 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d", female ? 'W' : 'M', std::min(2001 - birth_year, 99));
  return text;
}

std::string competition_file(random_source& random, const competition& c,
                             const std::vector<athlete>& pool, bool zero_first) {
  std::vector<start> starts;
  for (size_t i = 0; i < pool.size(); ++i) {
    // Every fourth athlete takes part in all five competitions; the others
    // in about three of four.
    if (i % 4 != 0 && !random.chance(75)) continue;
    start s{&pool[i], {0, 0, 0}, 0, 0};
    const bool no_result = (zero_first && i == 1) || random.chance(4);
    if (!no_result)
      for (int& score : s.scores) score = std::max(1, pool[i].ability + random.below(21) - 6);
    s.points = s.scores[0] + s.scores[1] + s.scores[2];
    starts.push_back(s);
  }
  // Start numbers in order of entry, which is not the pool's order.
  for (size_t i = starts.size(); i > 1; --i)
    std::swap(starts[i - 1], starts[static_cast<size_t>(random.below(static_cast<int>(i)))]);
  for (size_t i = 0; i < starts.size(); ++i) starts[i].start_number = c.number * 100 + static_cast<int>(i) + 1;

  std::string out = header(starts.size());
  for (const start& s : starts) {
    int place = 1;
    for (const start& other : starts) place += other.points > s.points;
    record r;
    r.text("NAME", s.who->name);
    r.number("JAHRGANG", s.who->birth_year == 0 ? -1 : s.who->birth_year);
    r.text("GESCHL", c.female ? "W" : "M");
    r.text("VEREIN", s.who->club);
    r.number("WKNR", c.number);
    r.number("STARTNR", s.start_number);
    r.text("DATUM", c.date);
    r.text("ORT", c.place);
    r.number("PUNKTE", s.points);
    r.number("DISZ1", s.scores[0]);
    r.number("DISZ2", s.scores[1]);
    r.number("DISZ3", s.scores[2]);
    r.number("PLATZ", place);
    char squad[16];
    std::snprintf(squad, sizeof squad, "%02d", 1 + (s.start_number % 6));
    r.text("RIEGE", squad);
    r.text("KLASSE", s.who->birth_year >= 1982 ? "JUG" : "AKT");
    r.text("WERTUNG", s.points > 0 ? " " : "N");
    r.text("GEPRUEFT", "T");
    r.text("AK", age_class(c.female, s.who->birth_year));
    r.text("LIZENZ", s.who->licence);
    r.text("STATUS", s.points > 0 ? "OK" : "DN");
    r.text("NATION", "DE");
    out += r.bytes();
  }
  out += '\x1A';
  return out;
}

int usage(std::FILE* to, int code) {
  std::fputs("usage: make_season [--seed N] [DIR]\n"
             "Writes the ten competition files WKN<n>.dbf of a sample season into DIR\n"
             "(default: the current directory). The same seed gives the same files.\n",
             to);
  return code;
}

bool parse_seed(const char* text, uint64_t& seed) {
  if (!*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  seed = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 2001;
  std::string dir = ".";
  bool have_dir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(stdout, 0);
    if (arg == "--seed") {
      if (i + 1 >= argc || !parse_seed(argv[i + 1], seed)) {
        std::fprintf(stderr, "make_season: --seed needs a decimal number\n");
        return usage(stderr, 2);
      }
      ++i;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "make_season: unknown option %s\n", arg.c_str());
      return usage(stderr, 2);
    } else if (have_dir) {
      std::fprintf(stderr, "make_season: only one directory may be given\n");
      return usage(stderr, 2);
    } else {
      dir = arg;
      have_dir = true;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_season: cannot make directory %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }

  random_source random(seed);
  const std::vector<athlete> female = make_pool(random, true);
  const std::vector<athlete> male = make_pool(random, false);
  bool first_female = true, first_male = true;
  for (const competition& c : kCompetitions) {
    bool& first = c.female ? first_female : first_male;
    const std::string bytes = competition_file(random, c, c.female ? female : male, first);
    first = false;
    const std::string path = (std::filesystem::path(dir) / ("WKN" + std::to_string(c.number) + ".dbf")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_season: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu records\n", path.c_str(), (bytes.size() - kHeaderLength - 1) / kRecordLength);
  }
  return 0;
}
