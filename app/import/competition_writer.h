// Writes the competition file WKN<n>.dbf of imported starts, whole: the
// file is made without a name (or under a new unpredictable one) in the
// folder, filled through its descriptor and put in place of the old file
// in one step only when every byte is written, so a failure leaves the old
// file as it was. The layout is the one of app/competition_layout.h, text
// in code page 850 and the language driver saying so, the date of last
// update today's.
#pragma once

#include <string>
#include <vector>

#include "app/import/sheet_check.h"
#include "platform/dos.h"

namespace evaluation::import {

// The bytes of the file (header, records, end byte) for the starts.
std::string competition_file_bytes(int competition, bool female, const std::vector<start_entry>& starts);

// False with the system's reason in error.
bool write_competition_file(dos::services& services, int competition, bool female,
                            const std::vector<start_entry>& starts, std::string& error);

}  // namespace evaluation::import
