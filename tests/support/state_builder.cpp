/*
 * Builds a run's settings fact by fact and calls single engine phases on one engine_state. The
 * builder methods write straight into the settings they were given and return the builder, so
 * calls chain and a later call overwrites a fact set earlier, except that key() appends. The rig's
 * constructors store the three texts, point the request at them and run init_run. After that each
 * phase method passes on just the members of st that its engine function takes, so what one phase
 * leaves in st is what the next one finds.
 */
#include "tests/support/state_builder.h"

#include <cstring>

#include "engine/core/sort_area.h"
#include "engine/input/input_files.h"
#include "engine/input/record_reading.h"
#include "engine/order/sort_pass.h"
#include "engine/run_control.h"

namespace testing_support {

// Clearing TXT before setting the new mark lets type(kTXT) work too: its mark ends up set. A
// second call doesn't clear the mark of a first type other than TXT.
settings_builder& settings_builder::type(engine::file_type_index type, uint16_t record_length) {
  s_.marks.set_type(engine::kTXT, false);
  s_.marks.set_type(type);
  s_.file_type = type;
  s_.record_length = record_length;
  return *this;
}

settings_builder& settings_builder::record_length(uint16_t length) {
  s_.record_length = length;
  return *this;
}

settings_builder& settings_builder::mark(uint8_t statement_number, bool on) {
  s_.marks.set(statement_number, on);
  return *this;
}

// This writes keep_header as well, so a bypass() after keep_header() replaces that choice, with
// false unless keep is given.
settings_builder& settings_builder::bypass(uint16_t bytes, bool keep) {
  s_.marks.set(engine::kStmtBypa);
  s_.bypass_bytes = bytes;
  s_.keep_header = keep;
  return *this;
}

settings_builder& settings_builder::limit(uint32_t records) {
  s_.marks.set(engine::kStmtLimi);
  s_.record_limit = records;
  return *this;
}

// Appends behind the keys already there: with two keys present, n is 2, the new key goes into slot
// 2 and the count becomes 3. Call order is therefore key order.
settings_builder& settings_builder::key(uint16_t position, uint16_t length, engine::key_type_index type,
                                        bool descending) {
  const uint16_t n = s_.keys.size();
  s_.keys.at(n) = {position, length, type, descending};
  s_.keys.set_count(static_cast<uint16_t>(n + 1));
  s_.marks.set(engine::kStmtSort);
  return *this;
}

settings_builder& settings_builder::delimiter(uint8_t delimiter) {
  s_.field_delimiter = delimiter;
  return *this;
}

// Fills from slot 0 and sets the count to the number given, so a second call replaces the list
// instead of extending it.
settings_builder& settings_builder::outrec(std::initializer_list<engine::outrec_item> items) {
  uint16_t n = 0;
  for (const engine::outrec_item& item : items) s_.outrec.at(n++) = item;
  s_.outrec.set_count(n);
  s_.marks.set(engine::kStmtOutr);
  return *this;
}

settings_builder& settings_builder::uses_rrn() {
  s_.uses_rrn = true;
  return *this;
}

settings_builder& settings_builder::uses_rba() {
  s_.uses_rba = true;
  return *this;
}

settings_builder& settings_builder::keep_header(bool keep) {
  s_.keep_header = keep;
  return *this;
}

settings_builder& settings_builder::outf(bool on) { return mark(engine::kStmtOutf, on); }

settings_builder& settings_builder::user(char c) {
  s_.user_char = c;
  return mark(engine::kStmtUser);
}

// Writes just the first two characters, 'D' and ':' for letter 'D'; what follows them stays as the
// settings had it.
settings_builder& settings_builder::work_drive(char letter) {
  s_.work_drive[0] = letter;
  s_.work_drive[1] = ':';
  return mark(engine::kStmtWork);
}

settings_builder& settings_builder::eof_char(uint8_t c) {
  s_.eof_char = c;
  return *this;
}

settings_builder& settings_builder::prefix_width(uint16_t width) {
  s_.prefix_width = width;
  return *this;
}

namespace {
// The length comes from the string's size, so zero bytes within it are part of the list.
void assign(engine::byte_list& list, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size() && i < engine::byte_list::capacity; ++i)
    list.at(i) = static_cast<uint8_t>(bytes[i]);
  list.set_count(static_cast<uint16_t>(bytes.size()));
}
}  // namespace

// Sets no mark and no file type; a test that needs these calls type() besides.
settings_builder& settings_builder::gp_lists(const std::string& record_delimiter,
                                             const std::string& end_marker) {
  assign(s_.gp_record_delimiter, record_delimiter);
  assign(s_.gp_end_marker, end_marker);
  return *this;
}

engine::outrec_item field_item(uint16_t position, uint16_t length) {
  engine::outrec_item item;
  item.item_type = engine::kItemField;
  item.position = position;
  item.length = length;
  return item;
}

engine::outrec_item to_end_item(uint16_t position) {
  engine::outrec_item item;
  item.item_type = engine::kItemToEnd;
  item.position = position;
  return item;
}

// The copy is bounded by the literal array, so a longer text can't write past the item.
engine::outrec_item literal_item(const std::string& text) {
  engine::outrec_item item;
  item.item_type = engine::kItemLiteral;
  item.length = static_cast<uint16_t>(text.size());
  std::memcpy(item.literal, text.data(),
              text.size() < sizeof item.literal ? text.size() : sizeof item.literal);
  return item;
}

engine::outrec_item generated_item(engine::outrec_item_type type, uint16_t length) {
  engine::outrec_item item;
  item.item_type = type;
  item.length = length;
  return item;
}

// The members are initialized in the order the header declares them: owned_ before the reference
// bound to it, options before st. The texts come last, which is why set_texts() runs in the body.
engine_rig::engine_rig(uint16_t free_paragraphs, std::string input, std::string output, std::string control)
    : owned_(std::make_unique<dos::faulty_services>(free_paragraphs)),
      services(*owned_),
      st(services, options),
      input_(std::move(input)),
      output_(std::move(output)),
      control_(std::move(control)) {
  set_texts();
}

// Here owned_ stays null and the caller's services are used.
engine_rig::engine_rig(dos::faulty_services& shared, std::string input, std::string output,
                       std::string control)
    : services(shared),
      st(services, options),
      input_(std::move(input)),
      output_(std::move(output)),
      control_(std::move(control)) {
  set_texts();
}

// The output is dropped first, while the area and the services still exist. Services the rig owns
// go last of all, as owned_ is the first member declared.
engine_rig::~engine_rig() {
  st.output.reset();
  engine::release_sort_area(services, st.area);
}

// The request gets pointers into the rig's strings, not copies, so these must not change
// afterwards. A failing init_run shows only in init_ok.
void engine_rig::set_texts() {
  request.input_spec = input_.c_str();
  request.input_spec_length = static_cast<uint16_t>(input_.size());
  request.output_name = output_.c_str();
  request.output_name_length = static_cast<uint16_t>(output_.size());
  request.control_statements = control_.c_str();
  request.control_length = static_cast<uint16_t>(control_.size());
  init_ok = engine::init_run(st);
}

bool engine_rig::allocate() { return engine::allocate_sort_area(st.dos, st.settings, st.area, st.status); }

bool engine_rig::open_inputs() { return engine::open_input_files(run(), st.settings, st.status); }

// The count is set before the first open. With count 3 and the second file missing, the result is
// false, strings[0] is open and the count still says 3.
bool engine_rig::hold_work_files(uint16_t count) {
  st.work_files.count = count;
  for (uint16_t k = 0; k < count; ++k)
    if (!st.work_files.strings[k].open(st.dos, engine::name_string(st.settings, k).data(),
                                       dos::open_mode::read_write))
      return false;
  return true;
}

bool engine_rig::hold_header_work_file() {
  return st.work_files.header.open(st.dos, engine::name_work_file(st.settings, engine::kHeaderSuffix).data(),
                                   dos::open_mode::read_write);
}

bool engine_rig::save_header() {
  return engine::save_header(run(), st.settings, st.area, st.claim, st.work_files, st.status);
}

bool engine_rig::fill() {
  return engine::fill_sort_area(run(), st.settings, st.area, st.input, st.pass, st.status);
}

void engine_rig::sort() { engine::sort_pass(st.settings, st.area, st.pass); }

// The last argument comes from st.input, which fill() also works on, so write() belongs after the
// filling.
bool engine_rig::write(const engine::pass_plan& plan) {
  return engine::write_output(plan, st.area, st.pass, st.output, st.input.ended_with_marker);
}

engine::pass_plan engine_rig::plan_for(const char* name, engine::pass_target target, bool create, bool last) {
  engine::pass_plan plan;
  plan.target = target;
  plan.create = create;
  plan.last = last;
  plan.name.assign(name, std::strlen(name));
  return plan;
}

// Finds the record through its descriptor, so index counts in descriptor order. It isn't checked
// here and must name a descriptor of the current pass.
std::string engine_rig::pass_bytes(uint16_t index) const {
  const uint8_t* d = engine::descriptor_at(st.area, index);
  return std::string(reinterpret_cast<const char*>(engine::d_record(st.area, d)), engine::d_length(d));
}

}  // namespace testing_support
