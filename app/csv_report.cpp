/*
 * Writes a ranking_report as delimited text, with one write_table() behind both public functions,
 * which differ in separator and byte order mark alone. A report_row becomes a vector of fields in
 * the order of table_header(), which csv_writer quotes and joins. Header and rows both take their
 * number of result pairs from kCountedResults; a column added to one must be added to the other at
 * the same place. Single writes are not checked: a failure shows at create() or close().
 */
#include "app/csv_report.h"

#include "app/file_checks.h"
#include "app/text_file.h"

namespace evaluation {

// The separator is part of the test, so a club "A, B" is quoted in the comma table but stays bare
// in the semicolon one. The text a"b comes out as "a""b"; empty text stays an empty field without
// quotes.
std::string csv_field(const std::string& text, char separator) {
  if (text.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::vector<std::string> table_header() {
  std::vector<std::string> header = {"Geschlecht", "Jahrgang", "Platz", "Name", "Geburtsjahr", "Verein"};
  for (int r = 1; r <= kCountedResults; ++r) {
    header.push_back("Wettkampf " + std::to_string(r));
    header.push_back("Punkte " + std::to_string(r));
  }
  header.push_back("Summe");
  header.push_back("Saison");
  header.push_back("Abweichende Angaben");
  return header;
}

namespace {

// Lines through the text writer, which ends each with CR LF (and writes a
// line feed inside a quoted field as CR LF too, a line break that RFC 4180
// allows there).
class csv_writer {
 public:
  csv_writer(dos::services& services, char separator) : out_(services), separator_(separator) {}
  bool create(const std::string& name) { return out_.create(name.c_str()); }
  void raw(const std::string& bytes) { out_.write(bytes.data(), bytes.size()); }
  void line(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += separator_;
      text += csv_field(fields[i], separator_);
    }
    text += '\n';
    out_.write(text.data(), text.size());
  }
  bool close() { return out_.close(); }
  int error() const { return out_.error(); }

 private:
  text_writer out_;
  char separator_;
};

bool write_table(dos::services& dos, const std::string& name, const ranking_report& ranking, char separator,
                 bool byte_order_mark, std::string& reason) {
  csv_writer out(dos, separator);
  if (!out.create(name)) {
    reason = write_failure_reason(name.c_str(), out.error());
    return false;
  }
  // The mark has to be the first bytes of the file, so it goes out before the header line, through
  // raw(), which adds no line end.
  if (byte_order_mark) out.raw("\xEF\xBB\xBF");
  out.line(table_header());
  for (const gender_section& section : ranking.sections) {
    for (const report_row& row : section.rows) {
      std::vector<std::string> fields = {section.title, row.group_year, std::to_string(row.place),
                                         row.name,      row.year,       row.club};
      // A row with fewer results is filled up with empty pairs, so that Summe stays in its column.
      for (size_t r = 0; r < static_cast<size_t>(kCountedResults); ++r) {
        fields.push_back(r < row.results.size() ? row.results[r].competition : "");
        fields.push_back(r < row.results.size() ? std::to_string(row.results[r].points) : "");
      }
      fields.push_back(std::to_string(row.total));
      fields.push_back(std::to_string(ranking.season_year));
      fields.push_back(row.differing);
      out.line(fields);
    }
  }
  // Success is returned from here alone, because a failed write is reported by close() at the
  // latest.
  if (out.close()) return true;
  reason = write_failure_reason(name.c_str(), out.error());
  return false;
}

}  // namespace

bool write_csv_table(dos::services& dos, const std::string& file, const ranking_report& ranking,
                     std::string& reason) {
  return write_table(dos, file, ranking, ',', false, reason);
}

bool write_excel_csv_table(dos::services& dos, const std::string& file, const ranking_report& ranking,
                           std::string& reason) {
  return write_table(dos, file, ranking, ';', true, reason);
}

}  // namespace evaluation
