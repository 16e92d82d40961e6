// make_season: writes a sample season of youth competitions as the ten
// dBASE III result files the evaluation reads.
//
//   make_season [--seed N] [--scale N] [--season YEAR] [DIR]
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
//
// --scale N (default 1, at most kMaxScale) makes a season with N times the
// athletes, for timing the evaluation at size. The default season is drawn
// first, exactly as without the option, and stays part of the larger one;
// N-1 further groups of the same make-up follow, drawn from a second random
// stream: each group has the default pool's years of birth (in its own
// order), its own names, clubs and licences, and its athlete in place j of
// the group starts in the same competitions as place j of the default
// pool, with results of its own. So every file holds exactly N times the
// records of the default season's file, and --scale 1 writes the default
// season's bytes. The records of a file are shuffled as a whole, so the
// default season's records are spread among the others. Names of the
// further groups carry the athlete's number ("Schmid 0000034, Anna"), which
// keeps names distinct in their first 14 characters up to the cap. A start
// number or place too wide for its field is left blank (a blank numeric
// field is a valid, empty value); the evaluation reads neither.
//
// --season YEAR (default 2001) moves the season to another year: every
// year of birth, the competitions' dates and the header's date of last
// update move by YEAR - 2001, and nothing else changes (the same draws,
// names, clubs and points). An evaluation with --season YEAR then finds
// the groups that the default season has for 2001. The header keeps its
// year in one byte from 1900, hence the range 1900 to 2155.
//
// The record count in the header has 32 bits; the scale is capped far below
// that (10 files of about 27 records per unit of scale, 138 bytes each: the
// cap means about 3.7 GB of files), and the pool keeps 7-digit numbers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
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
  // A number in [0, bound) for bounds beyond int.
  size_t below_size(size_t bound) { return static_cast<size_t>(next() % static_cast<uint64_t>(bound)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

// The further groups of a scaled season draw from a stream of their own,
// so that the default season's draws stay exactly as they are.
constexpr uint64_t kGroupStreamOffset = 0x6A09E667F3BCC909ull;

constexpr uint32_t kMaxScale = 100000;

// The sample's own season, and the years the dBASE header can date.
constexpr int kSampleSeason = 2001;
constexpr uint64_t kFirstSeason = 1900, kLastSeason = 2155;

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

// clang-format off
constexpr field kFields[] = {
    {"NAME", 'C', 25},     {"JAHRGANG", 'N', 4}, {"GESCHL", 'C', 1},  {"VEREIN", 'C', 25},
    {"WKNR", 'N', 2},      {"STARTNR", 'N', 4},  {"DATUM", 'D', 8},   {"ORT", 'C', 18},
    {"PUNKTE", 'N', 3},    {"WERTUNG", 'C', 1},  {"DISZ1", 'N', 3},    {"DISZ2", 'N', 3},   {"DISZ3", 'N', 3},
    {"DISZ4", 'N', 3},     {"DISZ5", 'N', 3},    {"DISZ6", 'N', 3},   {"DISZ7", 'N', 3},
    {"DISZ8", 'N', 3},     {"PLATZ", 'N', 3},    {"RIEGE", 'C', 2},   {"KLASSE", 'C', 3},
    {"GEPRUEFT", 'L', 1}, {"AK", 'C', 3},      {"LIZENZ", 'C', 6},
    {"STATUS", 'C', 2},    {"NATION", 'C', 2},
};
// clang-format on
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

// Index of a field by name, found while compiling (a wrong name does not
// compile).
constexpr size_t field_index(std::string_view name) {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (name == kFields[i].name) return i;
  throw "no such field";
}

// Where a field starts in the record and how long it is.
struct slot {
  size_t offset;
  size_t length;
};

constexpr slot field_slot(std::string_view name) {
  const size_t index = field_index(name);
  size_t offset = 1;
  for (size_t i = 0; i < index; ++i) offset += kFields[i].length;
  return slot{offset, kFields[index].length};
}

constexpr slot kName = field_slot("NAME"), kYear = field_slot("JAHRGANG"), kGender = field_slot("GESCHL"),
               kClub = field_slot("VEREIN"), kCompetitionNumber = field_slot("WKNR"),
               kStartNumber = field_slot("STARTNR"), kDate = field_slot("DATUM"), kPlace = field_slot("ORT"),
               kPoints = field_slot("PUNKTE"), kRating = field_slot("WERTUNG"),
               kScores[3] = {field_slot("DISZ1"), field_slot("DISZ2"), field_slot("DISZ3")},
               kRank = field_slot("PLATZ"), kSquad = field_slot("RIEGE"), kClass = field_slot("KLASSE"),
               kChecked = field_slot("GEPRUEFT"), kAgeClass = field_slot("AK"),
               kLicence = field_slot("LIZENZ"), kStatus = field_slot("STATUS"),
               kNation = field_slot("NATION");

// One record being filled: blanks, then field by field.
class record {
 public:
  record() { std::memset(bytes_, ' ', sizeof bytes_); }
  // Text, cut to the field's length.
  void text(slot f, std::string_view value) {
    std::memcpy(bytes_ + f.offset, value.data(), std::min(value.size(), f.length));
  }
  // A right-aligned integer; a negative value, or one with more digits
  // than the field holds, leaves the field blank.
  void number(slot f, long value) {
    if (value < 0) return;
    char digits[24];
    size_t n = 0;
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    if (n > f.length) return;
    std::memcpy(bytes_ + f.offset + f.length - n, digits + sizeof digits - n, n);
  }
  const char* bytes() const { return bytes_; }

 private:
  char bytes_[kRecordLength];
};

constexpr size_t kNameSize = 26;  // 25 characters and the terminator

struct athlete {
  char name[kNameSize];
  char licence[8];
  char age_class[4];  // empty without a year of birth
  const char* club;
  int16_t birth_year;  // 0: not known
  int16_t ability;
};

struct start {
  uint32_t who;  // index into the pool
  int16_t scores[3];
  int16_t points;
  long start_number;
};

struct competition {
  int number;
  bool female;
  const char* date;
  const char* place;
};

// clang-format off
constexpr competition kCompetitions[] = {
    {3, true, "20010428", "Neustadt"},     {4, false, "20010428", "Neustadt"},
    {7, true, "20010519", "Bergheim"},     {8, false, "20010519", "Bergheim"},
    {9, true, "20010609", "Waldkirch"},    {10, false, "20010609", "Waldkirch"},
    {17, true, "20010707", "Oberdorf"},    {18, false, "20010707", "Oberdorf"},
    {21, true, "20010915", "Hausen am See"}, {22, false, "20010915", "Hausen am See"},
};
// clang-format on

const char* const kSurnames[] = {
    "Mueller", "Schmidt",    "Schneider", "Fischer",   "Weber",    "Meyer",  "Wagner",    "Becker",
    "Schulz",  "Hoffmann",   "Koch",      "Richter",   "Klein",    "Wolf",   "Schroeder", "Neumann",
    "Schwarz", "Zimmermann", "Braun",     "Krueger",   "Hartmann", "Lange",  "Werner",    "Krause",
    "Lehmann", "Maier",      "Koehler",   "Herrmann",  "Koenig",   "Walter", "Huber",     "Kaiser",
    "Fuchs",   "Peters",     "Vogel",     "Friedrich", "Scholz",   "Jung",   "Keller",    "Berger"};
const char* const kFemaleNames[] = {"Anna",     "Katrin",  "Sabine",  "Julia",     "Lena",    "Laura",
                                    "Sarah",    "Lisa",    "Nina",    "Jana",      "Miriam",  "Claudia",
                                    "Stefanie", "Melanie", "Carolin", "Franziska", "Johanna", "Theresa",
                                    "Verena",   "Birgit",  "Petra",   "Andrea",    "Ines",    "Silke"};
const char* const kMaleNames[] = {"Thomas",   "Michael",   "Andreas",   "Stefan",  "Markus", "Tobias",
                                  "Florian",  "Christian", "Daniel",    "Jan",     "Lukas",  "Felix",
                                  "Jonas",    "Matthias",  "Sebastian", "Philipp", "Martin", "Patrick",
                                  "Benjamin", "Dominik",   "Alexander", "Kevin",   "Timo",   "Sven"};
const char* const kClubs[] = {
    "TSV Neustadt 1880",    "SC Bergheim",      "TuS Waldkirch",          "LG Rheintal",
    "SV Blau-Weiss Hausen", "TV Oberdorf 1904", "DJK Sportfreunde Ahlen", "VfL Kirchberg"};

template <size_t N>
const char* pick(random_source& random, const char* const (&list)[N]) {
  return list[random.below(static_cast<int>(N))];
}

// The years of birth of one group of athletes, in the order they are
// shuffled from.
std::vector<int> group_years() {
  std::vector<int> years(7, 1993);
  for (int year = 1985; year <= 1996; ++year)
    if (year != 1993) years.insert(years.end(), 2, year);
  years.insert(years.end(), {1979, 1980, 1981, 0});
  return years;
}

const size_t kGroupSize = group_years().size();

void shuffle_years(random_source& random, std::vector<int>& years) {
  for (size_t i = years.size(); i > 1; --i)
    std::swap(years[i - 1], years[static_cast<size_t>(random.below(static_cast<int>(i)))]);
}

// The rest of an athlete once the name is known: licence, club, ability.
athlete make_athlete(random_source& random, bool female, int year, const std::string& name) {
  athlete a{};
  std::snprintf(a.name, sizeof a.name, "%s", name.c_str());
  const int age = year == 0 ? 15 : 2001 - year;
  std::snprintf(a.licence, sizeof a.licence, "%c%04d", female ? 'W' : 'M', random.below(10000));
  a.club = pick(random, kClubs);
  if (year != 0) {
    const int class_age = std::clamp(2001 - year, 0, 99);
    a.age_class[0] = female ? 'W' : 'M';
    a.age_class[1] = static_cast<char>('0' + class_age / 10);
    a.age_class[2] = static_cast<char>('0' + class_age % 10);
  }
  a.birth_year = static_cast<int16_t>(year);
  a.ability = static_cast<int16_t>(8 + 2 * std::min(age, 19));
  return a;
}

// The default pool of one gender. Names differ in their first 14
// characters, which is as far as the evaluation's sort on names looks.
void add_default_group(random_source& random, bool female, std::vector<athlete>& pool) {
  std::vector<int> years = group_years();
  // Shuffle the years so that roles fall on different names per seed.
  shuffle_years(random, years);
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
    pool.push_back(make_athlete(random, female, year, name));
  }
}

// One further group: the athlete's number in the pool (from 1) follows the
// first six letters of the surname, so the first 14 characters are the
// athlete's own; the default names hold no digits, so they never collide.
void add_further_group(random_source& random, bool female, std::vector<athlete>& pool) {
  std::vector<int> years = group_years();
  shuffle_years(random, years);
  for (const int year : years) {
    const char* surname = pick(random, kSurnames);
    const char* first_name = female ? pick(random, kFemaleNames) : pick(random, kMaleNames);
    char name[64];
    std::snprintf(name, sizeof name, "%.6s %07zu, %s", surname, pool.size() + 1, first_name);
    pool.push_back(make_athlete(random, female, year, name));
  }
}

void put_le16(char* out, uint16_t v) {
  out[0] = static_cast<char>(v & 0xFF);
  out[1] = static_cast<char>(v >> 8);
}

void put_le32(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string header(uint32_t records, int season) {
  std::string h(kHeaderLength, '\0');
  h[0] = 0x03;
  h[1] = static_cast<char>(season - 1900);  // last update on 30 September of the season
  h[2] = 9;
  h[3] = 30;
  put_le32(&h[4], records);
  put_le16(&h[8], static_cast<uint16_t>(kHeaderLength));
  put_le16(&h[10], static_cast<uint16_t>(kRecordLength));
  for (size_t i = 0; i < kFieldCount; ++i) {
    const size_t at = 32 + 32 * i;
    std::memcpy(&h[at], kFields[i].name, std::strlen(kFields[i].name));
    h[at + 11] = kFields[i].type;
    h[at + 16] = static_cast<char>(kFields[i].length);
  }
  h[32 + 32 * kFieldCount] = 0x0D;
  return h;
}

// The result of one start; no result gives three zero scores.
start make_start(random_source& random, const std::vector<athlete>& pool, size_t index, bool no_result) {
  start s{static_cast<uint32_t>(index), {0, 0, 0}, 0, 0};
  if (!no_result)
    for (int16_t& score : s.scores)
      score = static_cast<int16_t>(std::max(1, pool[index].ability + random.below(21) - 6));
  s.points = static_cast<int16_t>(s.scores[0] + s.scores[1] + s.scores[2]);
  return s;
}

template <typename T>
void shuffle_starts(random_source& random, std::vector<T>& starts) {
  for (size_t i = starts.size(); i > 1; --i) std::swap(starts[i - 1], starts[random.below_size(i)]);
}

// The starts of one competition in the order of entry. The default pool
// (the first kGroupSize athletes) draws from "random" exactly as a season
// of scale 1 does; the further groups draw from "groups".
std::vector<start> competition_starts(random_source& random, random_source& groups,
                                      const std::vector<athlete>& pool, bool zero_first) {
  std::vector<start> starts;
  std::vector<bool> takes_part(kGroupSize, false);
  for (size_t i = 0; i < kGroupSize; ++i) {
    // Every fourth athlete takes part in all five competitions; the others
    // in about three of four.
    if (i % 4 != 0 && !random.chance(75)) continue;
    takes_part[i] = true;
    const bool no_result = (zero_first && i == 1) || random.chance(4);
    starts.push_back(make_start(random, pool, i, no_result));
  }
  // Start numbers in order of entry, which is not the pool's order. The
  // int bound of these draws is what a season of scale 1 has always used.
  for (size_t i = starts.size(); i > 1; --i)
    std::swap(starts[i - 1], starts[static_cast<size_t>(random.below(static_cast<int>(i)))]);
  if (pool.size() == kGroupSize) return starts;

  starts.reserve(starts.size() * (pool.size() / kGroupSize));
  for (size_t i = kGroupSize; i < pool.size(); ++i) {
    const size_t place_in_group = i % kGroupSize;
    if (!takes_part[place_in_group]) continue;
    const bool no_result = (zero_first && place_in_group == 1) || groups.chance(4);
    starts.push_back(make_start(groups, pool, i, no_result));
  }
  shuffle_starts(groups, starts);
  return starts;
}

// Buffered writing of one file; remembers whether every write went well.
class file_writer {
 public:
  explicit file_writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~file_writer() {
    if (file_) std::fclose(file_);
  }
  file_writer(const file_writer&) = delete;
  file_writer& operator=(const file_writer&) = delete;
  void write(const char* bytes, size_t size) {
    ok_ = ok_ && file_ && std::fwrite(bytes, 1, size, file_) == size;
  }
  bool close() {
    if (!file_) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok_ && closed;
  }

 private:
  std::FILE* file_;
  bool ok_ = true;
};

// The competition's date in the given season ("20010428" in 2001).
std::string date_in(const competition& c, int season) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%s", season, c.date + 4);
  return date;
}

bool write_competition_file(const std::string& path, const competition& c, const std::vector<athlete>& pool,
                            std::vector<start>& starts, int season) {
  // The athletes are made for the sample's season; their years move with
  // the season.
  const int shift = season - kSampleSeason;
  for (size_t i = 0; i < starts.size(); ++i)
    starts[i].start_number = c.number * 100L + static_cast<long>(i) + 1;
  // The place of a start: one more than the number of starts with more
  // points.
  int most = 0;
  for (const start& s : starts) most = std::max(most, static_cast<int>(s.points));
  std::vector<long> better(static_cast<size_t>(most) + 2, 0);
  for (const start& s : starts) ++better[static_cast<size_t>(s.points)];
  for (size_t p = better.size() - 1; p > 0; --p) better[p - 1] += better[p];

  file_writer out(path);
  const std::string head = header(static_cast<uint32_t>(starts.size()), season);
  out.write(head.data(), head.size());
  for (const start& s : starts) {
    const athlete& who = pool[s.who];
    const long place = 1 + better[static_cast<size_t>(s.points) + 1];
    record r;
    r.text(kName, who.name);
    r.number(kYear, who.birth_year == 0 ? -1 : who.birth_year + shift);
    r.text(kGender, c.female ? "W" : "M");
    r.text(kClub, who.club);
    r.number(kCompetitionNumber, c.number);
    r.number(kStartNumber, s.start_number);
    r.text(kDate, date_in(c, season));
    r.text(kPlace, c.place);
    r.number(kPoints, s.points);
    for (size_t i = 0; i < 3; ++i) r.number(kScores[i], s.scores[i]);
    r.number(kRank, place);
    const char squad[2] = {'0', static_cast<char>('1' + s.start_number % 6)};
    r.text(kSquad, std::string_view(squad, 2));
    r.text(kClass, who.birth_year >= 1982 ? "JUG" : "AKT");
    r.text(kRating, s.points > 0 ? " " : "N");
    r.text(kChecked, "T");
    r.text(kAgeClass, who.age_class);
    r.text(kLicence, who.licence);
    r.text(kStatus, s.points > 0 ? "OK" : "DN");
    r.text(kNation, "DE");
    out.write(r.bytes(), kRecordLength);
  }
  out.write("\x1A", 1);
  return out.close();
}

int usage(std::FILE* to, int code) {
  std::fprintf(to,
               "usage: make_season [--seed N] [--scale N] [--season YEAR] [DIR]\n"
               "Writes the ten competition files WKN<n>.dbf of a sample season into DIR\n"
               "(default: the current directory). The same seed gives the same files.\n"
               "--scale N (1 to %u, default 1) gives N times the athletes.\n"
               "--season YEAR (%u to %u, default %d) moves the years of birth and the dates\n"
               "so that the season's year groups are those of the sample in %d.\n",
               static_cast<unsigned>(kMaxScale), static_cast<unsigned>(kFirstSeason),
               static_cast<unsigned>(kLastSeason), kSampleSeason, kSampleSeason);
  return code;
}

bool parse_number(const char* text, uint64_t& value) {
  if (!*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 2001;
  uint64_t scale = 1;
  uint64_t season = kSampleSeason;
  std::string dir = ".";
  bool have_dir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(stdout, 0);
    if (arg == "--seed") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], seed)) {
        std::fprintf(stderr, "make_season: --seed needs a decimal number\n");
        return usage(stderr, 2);
      }
      ++i;
    } else if (arg == "--scale") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], scale) || scale < 1 || scale > kMaxScale) {
        std::fprintf(stderr, "make_season: --scale needs a whole number from 1 to %u\n",
                     static_cast<unsigned>(kMaxScale));
        return usage(stderr, 2);
      }
      ++i;
    } else if (arg == "--season") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], season) || season < kFirstSeason ||
          season > kLastSeason) {
        std::fprintf(stderr, "make_season: --season needs a year from %u to %u\n",
                     static_cast<unsigned>(kFirstSeason), static_cast<unsigned>(kLastSeason));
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
    std::fprintf(stderr, "make_season: cannot make directory %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  random_source random(seed);
  random_source groups(seed + kGroupStreamOffset);
  std::vector<athlete> female, male;
  female.reserve(kGroupSize * scale);
  male.reserve(kGroupSize * scale);
  add_default_group(random, true, female);
  add_default_group(random, false, male);
  for (uint64_t g = 1; g < scale; ++g) add_further_group(groups, true, female);
  for (uint64_t g = 1; g < scale; ++g) add_further_group(groups, false, male);

  bool first_female = true, first_male = true;
  for (const competition& c : kCompetitions) {
    bool& first = c.female ? first_female : first_male;
    const std::vector<athlete>& pool = c.female ? female : male;
    std::vector<start> starts = competition_starts(random, groups, pool, first);
    first = false;
    const std::string path =
        (std::filesystem::path(dir) / ("WKN" + std::to_string(c.number) + ".dbf")).string();
    if (!write_competition_file(path, c, pool, starts, static_cast<int>(season))) {
      std::fprintf(stderr, "make_season: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu records\n", path.c_str(), starts.size());
  }
  return 0;
}
