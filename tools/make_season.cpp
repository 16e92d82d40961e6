// make_season: writes a sample season of youth competitions as the ten
// dBASE III result files the evaluation reads.
//
//   make_season [--seed N] [--scale N] [--season YEAR] [DIR]
//   make_season [--seed N] [--scale N] [--season YEAR] --xlsx FILE
//
// The same seed gives the same bytes (the default seed is 2001; DIR
// defaults to the current directory). Each file WKN<n>.dbf holds one record
// per start of competition n: a 32-byte header (version 03h, a fixed date of
// last update, the record count, header length 866, record length 138), 26
// field descriptors, the terminator 0Dh and one more byte, then the
// 138-byte records (deletion mark blank) and the end byte 1Ah.
//
// --xlsx FILE writes the same season as a workbook instead, for the
// import of evaluate: a sheet per competition ("WKN3"), a header row with
// the columns Name, Jahrgang, Verein, Ort, Punkte and Wertung, then the
// file's records in their order (years and points as numbers, an empty
// field as an empty cell). An organiser may take it as a template.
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
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/competition_layout.h"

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

// The record layout (app/competition_layout.h). The evaluation reads the
// name, the year of birth, the club (its second name field) and the points
// column at 89-92: the points, right-aligned in 89-91, and the rating mark
// at 92 (blank when rated, N for a start without a result). The evaluation
// drops the lines whose first three points columns hold "  0", so a start
// without a result is a 0 in 89-91.
using evaluation::kLayoutRecordLength;
using evaluation::slot_of;
using record = evaluation::layout_record;
using slot = evaluation::field_slot;

constexpr slot kName = slot_of("NAME"), kYear = slot_of("JAHRGANG"), kGender = slot_of("GESCHL"),
               kClub = slot_of("VEREIN"), kCompetitionNumber = slot_of("WKNR"),
               kStartNumber = slot_of("STARTNR"), kDate = slot_of("DATUM"), kPlace = slot_of("ORT"),
               kPoints = slot_of("PUNKTE"), kRating = slot_of("WERTUNG"),
               kScores[3] = {slot_of("DISZ1"), slot_of("DISZ2"), slot_of("DISZ3")}, kRank = slot_of("PLATZ"),
               kSquad = slot_of("RIEGE"), kClass = slot_of("KLASSE"), kChecked = slot_of("GEPRUEFT"),
               kAgeClass = slot_of("AK"), kLicence = slot_of("LIZENZ"), kStatus = slot_of("STATUS"),
               kNation = slot_of("NATION");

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

// The sample's files name no code page; their date of last update is the
// 30 September of the season, so the same seed always gives the same bytes.
std::string header(uint32_t records, int season) {
  return evaluation::layout_header(records, {season, 9, 30}, 0);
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

// Where the records of a competition go: its dBASE file, or its sheet of
// the workbook.
class record_sink {
 public:
  virtual ~record_sink() = default;
  virtual void begin(uint32_t records) = 0;
  virtual void add(const record& r) = 0;
  virtual bool finish() = 0;
};

class dbase_sink : public record_sink {
 public:
  dbase_sink(const std::string& path, int season) : out_(path), season_(season) {}
  void begin(uint32_t records) override {
    const std::string head = header(records, season_);
    out_.write(head.data(), head.size());
  }
  void add(const record& r) override { out_.write(r.bytes(), kLayoutRecordLength); }
  bool finish() override {
    out_.write("\x1A", 1);
    return out_.close();
  }

 private:
  file_writer out_;
  int season_;
};

// The sheet of one competition: a header row with the column names the
// import reads, then a row per record, in the file's order. The sample's
// texts are ASCII, so the record's bytes are the sheet's text.
class sheet_sink : public record_sink {
 public:
  sheet_sink(lxw_workbook* book, int number) {
    sheet_ = workbook_add_worksheet(book, ("WKN" + std::to_string(number)).c_str());
    bold_ = workbook_add_format(book);
    format_set_bold(bold_);
  }
  void begin(uint32_t) override {
    if (!sheet_) return;
    const char* titles[] = {"Name", "Jahrgang", "Verein", "Ort", "Punkte", "Wertung"};
    const double widths[] = {28, 10, 28, 20, 8, 9};
    for (lxw_col_t c = 0; c < 6; ++c) {
      keep(worksheet_write_string(sheet_, 0, c, titles[c], bold_));
      keep(worksheet_set_column(sheet_, c, c, widths[c], nullptr));
    }
    worksheet_freeze_panes(sheet_, 1, 0);
  }
  void add(const record& r) override {
    ++row_;
    text(0, r, kName);
    number(1, r, kYear);
    text(2, r, kClub);
    text(3, r, kPlace);
    number(4, r, kPoints);
    text(5, r, kRating);
  }
  bool finish() override { return sheet_ && ok_; }

 private:
  // A field's bytes without the blanks around them.
  static std::string field(const record& r, slot f) {
    const std::string value(r.bytes() + f.offset, f.length);
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
  }
  void keep(lxw_error error) { ok_ = ok_ && error == LXW_NO_ERROR; }
  void text(lxw_col_t column, const record& r, slot f) {
    const std::string value = field(r, f);
    if (sheet_ && !value.empty()) keep(worksheet_write_string(sheet_, row_, column, value.c_str(), nullptr));
  }
  void number(lxw_col_t column, const record& r, slot f) {
    const std::string value = field(r, f);
    if (sheet_ && !value.empty())
      keep(worksheet_write_number(sheet_, row_, column, std::stod(value), nullptr));
  }

  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_row_t row_ = 0;
  bool ok_ = true;
};

bool write_competition_file(record_sink& out, const competition& c, const std::vector<athlete>& pool,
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

  out.begin(static_cast<uint32_t>(starts.size()));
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
    out.add(r);
  }
  return out.finish();
}

int usage(std::FILE* to, int code) {
  std::fprintf(to,
               "usage: make_season [--seed N] [--scale N] [--season YEAR] [DIR]\n"
               "       make_season [--seed N] [--scale N] [--season YEAR] --xlsx FILE\n"
               "Writes the ten competition files WKN<n>.dbf of a sample season into DIR\n"
               "(default: the current directory). The same seed gives the same files.\n"
               "--scale N (1 to %u, default 1) gives N times the athletes.\n"
               "--season YEAR (%u to %u, default %d) moves the years of birth and the dates\n"
               "so that the season's year groups are those of the sample in %d.\n"
               "--xlsx FILE writes the season as a workbook instead, a sheet per competition.\n",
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

// What the command line asks for.
struct season_options {
  uint64_t seed = 2001;
  uint64_t scale = 1;
  uint64_t season = kSampleSeason;
  std::string dir = ".";
  std::string workbook_path;
  bool have_dir = false;
};

// The number at argv[i + 1], within first..last, with i moved onto it;
// false (after the message) when it is missing or out of range.
bool option_number(int argc, char** argv, int& i, uint64_t first, uint64_t last, uint64_t& value) {
  return i + 1 < argc && parse_number(argv[++i], value) && value >= first && value <= last;
}

// Reads the command line into options; -1 to go on, else the exit code.
int read_options(int argc, char** argv, season_options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(stdout, 0);
    if (arg == "--seed") {
      if (!option_number(argc, argv, i, 0, UINT64_MAX, options.seed)) {
        std::fprintf(stderr, "make_season: --seed needs a decimal number\n");
        return usage(stderr, 2);
      }
    } else if (arg == "--scale") {
      if (!option_number(argc, argv, i, 1, kMaxScale, options.scale)) {
        std::fprintf(stderr, "make_season: --scale needs a whole number from 1 to %u\n",
                     static_cast<unsigned>(kMaxScale));
        return usage(stderr, 2);
      }
    } else if (arg == "--season") {
      if (!option_number(argc, argv, i, kFirstSeason, kLastSeason, options.season)) {
        std::fprintf(stderr, "make_season: --season needs a year from %u to %u\n",
                     static_cast<unsigned>(kFirstSeason), static_cast<unsigned>(kLastSeason));
        return usage(stderr, 2);
      }
    } else if (arg == "--xlsx") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "make_season: --xlsx needs a file name\n");
        return usage(stderr, 2);
      }
      options.workbook_path = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "make_season: unknown option %s\n", arg.c_str());
      return usage(stderr, 2);
    } else if (options.have_dir) {
      std::fprintf(stderr, "make_season: only one directory may be given\n");
      return usage(stderr, 2);
    } else {
      options.dir = arg;
      options.have_dir = true;
    }
  }
  if (!options.workbook_path.empty() && options.have_dir) {
    std::fprintf(stderr, "make_season: --xlsx writes the workbook only; no directory goes with it\n");
    return usage(stderr, 2);
  }
  return -1;
}

// The athletes of the season, female and male; the first group is the
// sample's, every further one comes from the stream of groups.
struct athlete_pools {
  std::vector<athlete> female, male;
};

athlete_pools make_pools(random_source& random, random_source& groups, uint64_t scale) {
  athlete_pools pools;
  pools.female.reserve(kGroupSize * scale);
  pools.male.reserve(kGroupSize * scale);
  add_default_group(random, true, pools.female);
  add_default_group(random, false, pools.male);
  for (uint64_t g = 1; g < scale; ++g) add_further_group(groups, true, pools.female);
  for (uint64_t g = 1; g < scale; ++g) add_further_group(groups, false, pools.male);
  return pools;
}

// Writes every competition through a sink that write_to makes for it;
// write_to answers false after saying why.
template <typename WriteOne>
bool write_competitions(random_source& random, random_source& groups, const athlete_pools& pools,
                        WriteOne&& write_to) {
  bool first_female = true, first_male = true;
  for (const competition& c : kCompetitions) {
    bool& first = c.female ? first_female : first_male;
    const std::vector<athlete>& pool = c.female ? pools.female : pools.male;
    std::vector<start> starts = competition_starts(random, groups, pool, first);
    first = false;
    if (!write_to(c, pool, starts)) return false;
  }
  return true;
}

int write_files(const season_options& options, random_source& random, random_source& groups,
                const athlete_pools& pools) {
  std::error_code ec;
  std::filesystem::create_directories(options.dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_season: cannot make directory %s: %s\n", options.dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  const int season = static_cast<int>(options.season);
  const bool written = write_competitions(
      random, groups, pools,
      [&](const competition& c, const std::vector<athlete>& pool, std::vector<start>& starts) {
        const std::string path =
            (std::filesystem::path(options.dir) / ("WKN" + std::to_string(c.number) + ".dbf")).string();
        dbase_sink file(path, season);
        if (!write_competition_file(file, c, pool, starts, season)) {
          std::fprintf(stderr, "make_season: cannot write %s\n", path.c_str());
          return false;
        }
        std::printf("%s: %zu records\n", path.c_str(), starts.size());
        return true;
      });
  return written ? 0 : 1;
}

int write_workbook(const season_options& options, random_source& random, random_source& groups,
                   const athlete_pools& pools) {
  const char* path = options.workbook_path.c_str();
  lxw_workbook* book = workbook_new(path);
  if (!book) {
    std::fprintf(stderr, "make_season: cannot write %s\n", path);
    return 1;
  }
  const int season = static_cast<int>(options.season);
  const bool written = write_competitions(
      random, groups, pools,
      [&](const competition& c, const std::vector<athlete>& pool, std::vector<start>& starts) {
        sheet_sink sheet(book, c.number);
        if (write_competition_file(sheet, c, pool, starts, season)) return true;
        std::fprintf(stderr, "make_season: cannot write sheet WKN%d of %s\n", c.number, path);
        return false;
      });
  const lxw_error closed = workbook_close(book);
  if (!written || closed != LXW_NO_ERROR) {
    if (written) std::fprintf(stderr, "make_season: cannot write %s: %s\n", path, lxw_strerror(closed));
    std::error_code ec;
    std::filesystem::remove(options.workbook_path, ec);
    return 1;
  }
  std::printf("%s: %zu sheets\n", path, std::size(kCompetitions));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  season_options options;
  if (const int code = read_options(argc, argv, options); code >= 0) return code;
  random_source random(options.seed);
  random_source groups(options.seed + kGroupStreamOffset);
  const athlete_pools pools = make_pools(random, groups, options.scale);
  return options.workbook_path.empty() ? write_files(options, random, groups, pools)
                                       : write_workbook(options, random, groups, pools);
}
