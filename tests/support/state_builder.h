// The state of one run built by hand, for tests that call single phases.
//
// engine_rig holds the services (a faulty_services over the current directory),
// the run's engine_state after init_run, and a request whose three texts it
// keeps alive; its methods run one phase on the parts of the state that
// phase takes. settings_builder sets the settings up as the statements and
// the open step would leave them, one call per fact.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/core/settings.h"
#include "engine/engine_state.h"
#include "engine/output/output.h"
#include "platform/faulty_dos.h"

namespace testing_support {

class settings_builder {
 public:
  explicit settings_builder(engine::run_settings& settings) : s_(settings) {}

  // The file type as a FILE statement names it (the TXT mark cleared).
  settings_builder& type(engine::file_type_index type, uint16_t record_length = 0);
  settings_builder& record_length(uint16_t length);
  settings_builder& mark(uint8_t statement_number, bool on = true);
  // A bypass in force (its mark set), dropped or kept for the output.
  settings_builder& bypass(uint16_t bytes, bool keep = false);
  settings_builder& limit(uint32_t records);
  settings_builder& key(uint16_t position, uint16_t length, engine::key_type_index type,
                        bool descending = false);
  settings_builder& delimiter(uint8_t delimiter);
  // OUTR items (the OUTR mark set).
  settings_builder& outrec(std::initializer_list<engine::outrec_item> items);
  settings_builder& uses_rrn();
  settings_builder& uses_rba();
  settings_builder& keep_header(bool keep = true);
  settings_builder& outf(bool on = true);     // the OUTF mark
  settings_builder& user(char c);             // USER (c)
  settings_builder& work_drive(char letter);  // WORK (letter)
  settings_builder& eof_char(uint8_t c);
  settings_builder& prefix_width(uint16_t width);
  settings_builder& gp_lists(const std::string& record_delimiter, const std::string& end_marker);

 private:
  engine::run_settings& s_;
};

// An OUTR item of each kind.
engine::outrec_item field_item(uint16_t position, uint16_t length);
engine::outrec_item to_end_item(uint16_t position);
engine::outrec_item literal_item(const std::string& text);
engine::outrec_item generated_item(engine::outrec_item_type type, uint16_t length);

class engine_rig {
 public:
  explicit engine_rig(uint16_t free_paragraphs = dos::kDefaultFreeParagraphs, std::string input = "",
                      std::string output = "", std::string control = "");
  // The same on services that outlive the rig.
  explicit engine_rig(dos::faulty_services& shared, std::string input = "", std::string output = "",
                      std::string control = "");
  // Gives the sort area back, so that the services can serve another run.
  ~engine_rig();
  engine_rig(const engine_rig&) = delete;
  engine_rig& operator=(const engine_rig&) = delete;

  settings_builder settings() { return settings_builder(st.settings); }
  engine::run_context run() const { return st.context(request); }

  // The phases, each on the parts of st it takes.
  bool allocate();
  bool open_inputs();
  bool save_header();
  bool fill();
  void sort();
  bool write(const engine::pass_plan& plan);
  // A plan that writes the pass to the named file, created first and
  // closed behind it unless last is false.
  static engine::pass_plan plan_for(const char* name, engine::pass_target target, bool create = true,
                                    bool last = true);

  // Work files a test laid down by name, taken into the run as if it had
  // written them: strings 1..count (their names from the settings) and the
  // header work file, each opened once here. False when one cannot be
  // opened.
  bool hold_work_files(uint16_t count);
  bool hold_header_work_file();

  // The records of the current pass as they lie in the chunks.
  std::string pass_bytes(uint16_t index) const;

 private:
  std::unique_ptr<dos::faulty_services> owned_;

 public:
  dos::faulty_services& services;
  engine::run_options options;  // st sees them: set them before the phases
  engine::engine_state st;
  engine::sort_request request;
  bool init_ok = false;

 private:
  void set_texts();
  std::string input_, output_, control_;
};

}  // namespace testing_support
