// The status record of a run and its reporter: every routine of a run
// stores a code here; the project-run driver reports it after each step and
// stops the run on a fatal code.
#include "base/status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/file_handle.h"
#include "base/process_info.h"

status_record status;

namespace {

// The current run's summary file; null outside a run.
file_handle* summary_link = nullptr;

void bounded_copy(char* dest, std::size_t size, const std::string& text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

void status_set_item(const std::string& text) {
  bounded_copy(status.item, sizeof(status.item), text);
}

void status_set_file(const std::string& text) {
  bounded_copy(status.file, sizeof(status.file), text);
}

void status_set(int code, const std::string& item, const std::string& file) {
  status.code = code;
  if (!item.empty()) status_set_item(item);
  if (!file.empty()) status_set_file(file);
}

void status_clear() {
  status = status_record();
  summary_link = nullptr;
}

void set_summary_target(file_handle* fh) { summary_link = fh; }

file_handle* summary_target() { return summary_link; }

void echo_message(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (summary_link != nullptr && summary_link->is_open())
    std::fwrite(text.data(), 1, text.size(), summary_link->stream);
}

int fail_input(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(&text[0], text.size(), format, again);
  va_end(again);
  text.resize(text.size() - 1);
  echo_message(text);
  status.code = code;
  status.fatal = 1;
  return -1;
}

void report_status(status_record& st) {
  if (st.code <= 0) {
    st.code = 0;
    return;
  }
  const int fatal_before = st.fatal;
  echo_message("\n");
  st.fatal = 1;
  const std::string message = status_message(st.code, st);
  if (!message.empty()) echo_message(message);
  // A warning leaves the flag as it was: it never clears an error reported before it.
  if (status_is_warning(st.code)) st.fatal = fatal_before;
  if (st.fatal && st.terminate) {
    std::fputs("TORVA Terminated.\n", stdout);
    pause_before_exit();
    return;
  }
  st.code = 0;
}
