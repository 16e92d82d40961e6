// The season: which competitions are evaluated, the gender of each, and
// the files a competition and a gender pass through. A competition n is
// read from WKN<n>.dbf by its first run, which writes S<n>.t; the second
// run of a gender merges the S<n>.t of its competitions into its sorted
// file, which the ranking reads. Every list of competitions or of these
// file names in the evaluation is taken from the tables below, so that a
// competition is added or moved in one row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace evaluation {

enum gender : int { male = 0, female = 1 };

// Competition numbers run from 1 to this; arrays indexed by number have
// one more entry.
constexpr int kMaxCompetition = 22;

struct competition {
  int number;
  gender which;
};

// The evaluated competitions in the order of their first runs.
inline constexpr competition kCompetitions[] = {
    {3, female}, {4, male},    {7, female}, {8, male},    {9, female},
    {10, male},  {17, female}, {18, male},  {21, female}, {22, male},
};

// The files and words of one gender.
struct gender_files {
  gender which;
  const char* sorted_file;  // as its second run writes it: "sorted.w"
  const char* ranked_file;  // as the ranking opens and names it (any letter case is found): "SORTED.W"
  const char* title;        // on the screen and in the reports: "Weiblich"
  const char* ranking;      // in messages: "the women's ranking"
  const char* people;       // in messages: "the women"
};

// In the order of the second runs.
inline constexpr gender_files kGenders[] = {
    {female, "sorted.w", "SORTED.W", "Weiblich", "the women's ranking", "the women"},
    {male, "sorted.m", "SORTED.M", "Männlich", "the men's ranking", "the men"},
};

constexpr bool valid_competition_table() {
  for (const competition& c : kCompetitions)
    if (c.number < 1 || c.number > kMaxCompetition) return false;
  for (size_t i = 1; i < std::size(kCompetitions); ++i)
    if (kCompetitions[i - 1].number >= kCompetitions[i].number) return false;
  return std::size(kGenders) == 2 && kGenders[0].which != kGenders[1].which;
}
static_assert(valid_competition_table(),
              "competitions ascending within 1..kMaxCompetition, each gender once");

// The row of a gender.
const gender_files& files_of(gender which);

// True when the competition is one of kCompetitions.
bool is_evaluated(int number);

// The gender of an evaluated competition (male for any other number).
gender gender_of(int number);

// The evaluated competitions of a gender, ascending.
std::vector<int> competitions_of(gender which);

// "WKN<n>.dbf", the competition's file.
std::string competition_file(int number);
// "S<n>.t", what its first run writes.
std::string first_run_file(int number);
// "S<n>.T": the same file as the second run's input names it.
std::string second_run_input(int number);

}  // namespace evaluation
