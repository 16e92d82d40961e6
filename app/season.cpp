#include "app/season.h"

namespace evaluation {

const gender_files& files_of(gender which) {
  for (const gender_files& files : kGenders)
    if (files.which == which) return files;
  return kGenders[0];
}

bool is_evaluated(int number) {
  for (const competition& c : kCompetitions)
    if (c.number == number) return true;
  return false;
}

gender gender_of(int number) {
  for (const competition& c : kCompetitions)
    if (c.number == number) return c.which;
  return male;
}

std::vector<int> competitions_of(gender which) {
  std::vector<int> numbers;
  for (const competition& c : kCompetitions)
    if (c.which == which) numbers.push_back(c.number);
  return numbers;
}

// Built by appending only: GCC 12 at -O3 reports a false overlap for a
// short text put in front of a string.
std::string competition_file(int number) {
  return std::string("WKN").append(std::to_string(number)).append(".dbf");
}

std::string first_run_file(int number) {
  return std::string("S").append(std::to_string(number)).append(".t");
}

std::string second_run_input(int number) {
  return std::string("S").append(std::to_string(number)).append(".T");
}

}  // namespace evaluation
