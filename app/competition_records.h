// What the records of a competition file hold, looked at before its first
// run where the layout leaves something open:
//   - a field wider than its fixed width is read only when its spare bytes
//     are blank in every live record (one whose first byte is not '*');
//   - a file whose language driver names no code page is taken for UTF-8
//     when the names and clubs of its live records are valid UTF-8 and at
//     least one of them holds a character of more than one byte. A
//     character cut short at the very end of a field still counts as
//     valid: a writer that fits text to a width in bytes may cut one.
// Records are those of the layout, from its bypass on up to the last
// whole record in the file (as the first run reads them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/first_run_layout.h"
#include "platform/dos.h"

namespace evaluation {

struct records_check {
  bool read_failed = false;  // the file did not open or a read failed
  // The first live record (1-based) with text in a field's spare bytes,
  // and that field; 0 when there is none.
  uint32_t spare_record = 0;
  unsigned spare_field = 0;
  bool utf8 = false;
};

// Reads the records of the named file; `encoding` asks for the UTF-8 test,
// the spare bytes are tested when the layout has any.
records_check check_records(dos::services& services, const char* name, const first_run_layout& layout,
                            bool encoding);

// How the bytes of one text look as UTF-8.
enum class utf8_kind { ascii, multibyte, invalid };
// A sequence cut short at the end of the bytes is taken as valid.
utf8_kind utf8_kind_of(const uint8_t* bytes, size_t count);

}  // namespace evaluation
