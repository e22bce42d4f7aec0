// Text handling of the surface set-up: the progress lines of the map readers
// and the card words of the overland lake file and the low-spot file. Used by
// the surface set-up steps of the input set-up sequence.
#include <cstdio>
#include <string>

#include "run/model_record.h"
#include "base/base.h"
#include "surface/surface_inputs.h"

namespace {

bool word_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first word of a line and the position just after it.
std::string first_word(const std::string& line, std::size_t& end) {
  std::size_t start = 0;
  while (start < line.size() && word_separator(line[start])) ++start;
  end = start;
  while (end < line.size() && !word_separator(line[end])) ++end;
  std::string word = line.substr(start, end - start);
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word;
}

}  // namespace

bool setup_console_on(const model_record* rec) {
  return process_info.process_number == 0 && !rec->super_quiet && !rec->toolbox_mode;
}

void announce_setup(model_record* rec, const std::string& text) {
  if (setup_console_on(rec)) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  if (rec->summary_file.stream != nullptr) std::fputs(text.c_str(), rec->summary_file.stream);
}

std::string cut_card_word(std::string& line) {
  std::size_t end = 0;
  std::string word = first_word(line, end);
  line.erase(0, end);
  return word;
}

bool header_word_passes(const std::string& first_line, const std::string& header_lower) {
  std::size_t end = 0;
  const std::string word = first_word(first_line, end);
  return word.size() <= header_lower.size() && header_lower.compare(0, word.size(), word) == 0;
}

bool is_lake_card(std::string& line) { return cut_card_word(line) == "lake"; }
bool is_spot_card(std::string& line) { return cut_card_word(line) == "spot"; }
