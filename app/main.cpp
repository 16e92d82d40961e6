// evaluate [options] [places]: the results evaluation in the current
// directory.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/evaluation.h"
#include "engine/run_options_environment.h"
#include "platform/interrupt_cleanup.h"
#include "platform/posix_dos.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  dos::guard_standard_streams("evaluate");  // before any file is opened
  evaluation::command_line line;
  int code = 0;
  if (evaluation::answer_command_line(argc, argv, line, stdout, stderr, code)) return code;
  uint16_t paragraphs = 0;
  std::string error;
  if (!engine::free_paragraphs_setting(paragraphs, error)) {
    std::fprintf(stderr, "evaluate: %s\n", error.c_str());
    return 2;
  }
  dos::install_interrupt_cleanup("evaluate");  // the run's files go on SIGINT, SIGTERM, SIGHUP
  dos::posix_services services(paragraphs);
  code = evaluation::evaluate(line, services, stdout, stderr);
  // A signal that came once best.txt was in place was held until here: the
  // evaluation has ended as it would have, and its exit code stands.
  const int sig = dos::held_signal();
  if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP)
    std::fprintf(stderr,
                 "evaluate: %s came after best.txt was complete; the evaluation ended and kept its files\n",
                 sig == SIGINT    ? "SIGINT"
                 : sig == SIGTERM ? "SIGTERM"
                                  : "SIGHUP");
  return code;
}
