// Number conversions, name rules and whole-file reads for the control,
// template, instruction and restart files of the estimation toolbox.
#include "calibration/toolbox_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/base.h"

namespace {
// Applies the extension rules to the part of a name after its last slash or backslash, so dots in
// folder names do not count, and reads whole files as raw bytes.
std::size_t file_part_start(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

std::string toolbox_with_extension(const std::string& name, const char* extension) {
  if (name.find('.', file_part_start(name)) != std::string::npos) return name;
  return name + extension;
}

std::string toolbox_stem(const std::string& name) {
  // The first dot counts, not the last: "v1.2/case.a.pst" gives "v1.2/case".
  const std::size_t dot = name.find('.', file_part_start(name));
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool toolbox_read_file(const std::string& name, std::string& text) {
  // Cleared before opening, so a failed open leaves the caller an empty text.
  text.clear();
  file_handle h;
  if (!file_open_here("rb", h, name)) return false;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, h.stream)) > 0) text.append(buffer, n);
  file_close(h);
  return true;
}
