// Reads the simulated values of the toolbox's observations (flows, heads,
// volumes) back from the model's output files through PEST instruction files:
// line advance, tab, whitespace skip, markers, fixed and free observations.
// The engine calls it for every instruction file after each model run.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "calibration/toolbox.h"
#include "calibration/toolbox_text.h"

namespace {

bool number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The longest decimal number that starts at text[at] (sign, digits, point,
// exponent); its length, 0 when none starts there.
std::size_t decimal_length(const std::string& text, std::size_t at) {
  std::size_t i = at;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // The exponent counts only when a digit follows it: "1.5E+3" has length 6, while "1.5E+x" has
  // length 3 and ends before the E.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && digit(text[j])) {
      while (j < text.size() && digit(text[j])) ++j;
      i = j;
    }
  }
  return i - at;
}

// strtod gets just the measured characters, because on the full text it would also read forms such
// as "0x1F", of which decimal_length accepts only the leading 0.
double decimal_value(const std::string& text, std::size_t at, std::size_t length) {
  return std::strtod(text.substr(at, length).c_str(), nullptr);
}

// The leading integer of a text ("12abc" gives 12); false when none.
bool leading_int(const std::string& text, int& value) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // At most nine digits are read, so the value fits an int.
  const std::size_t first = i;
  while (i < text.size() && digit(text[i]) && i - first < 9) ++i;
  if (i == first) return false;
  value = std::atoi(text.substr(0, i).c_str());
  return true;
}

// One pass of an instruction file over its model output file.
class interpreter {
 public:
  // Both texts are moved in, while the control and its instruction entry are held by reference and
  // must outlive the pass. file_number indexes the vector unchecked; read_instruction_file checks
  // it first.
  interpreter(toolbox_control& c, int file_number, int slot, std::string instructions,
              std::string output)
      : c_(c),
        files_(c.instructions[static_cast<std::size_t>(file_number)]),
        slot_(slot),
        ins_(std::move(instructions)),
        out_(std::move(output)) {}

  // Takes one instruction character at a time; each handler consumes its own operands from at_ and
  // moves the output cursor cur_. The first non-zero result ends the pass, and observations stored
  // before it keep their new values. Characters that start no instruction, such as blanks and
  // carriage returns, are passed over.
  int run() {
    const std::size_t end = ins_.find('\n');
    const std::string header = ins_.substr(0, end);
    if (header.size() < 5 || (header[0] != 'p' && header[0] != 'j') || header[1] != 'i' ||
        header[2] != 'f')
      return refuse("the first line is not a \"pif\" or \"jif\" header with its marker");
    marker_ = header[4];
    at_ = end == std::string::npos ? ins_.size() : end + 1;
    line_ = 2;
    while (at_ < ins_.size()) {
      const char ch = ins_[at_++];
      int result = 0;
      if (ch == '\n') {
        // The end of an instruction line moves the output on by a line as well. The result is not
        // checked, so a last line end at the end of the output is no error.
        next_output_line();
        ++line_;
      } else if (ch == marker_) {
        result = find_marker();
      } else if (ch == 'l') {
        result = advance_lines();
      } else if (ch == 't') {
        result = tab();
      } else if (ch == 'w') {
        result = skip_word();
      } else if (ch == '[') {
        result = fixed_observation();
      } else if (ch == '!') {
        result = free_observation();
      } else if (ch == '(') {
        fail_input(
            4000,
            "Semi-fixed observations are currently not supported with the calibration toolbox.\n"
            "Modify the instruction file(s) accordingly and rerun the toolbox.\n");
        return 1;
      }
      if (result != 0) return result;
    }
    return 0;
  }

 private:
  int refuse(const std::string& what) const {
    fail_input(4000, "%s, line %d: %s\n", files_.insfle.c_str(), line_, what.c_str());
    return 1;
  }
  std::string in_output() const { return " in the model output file " + files_.outfle; }

  // Instruction characters up to the stop character (consumed); false when it
  // never comes.
  bool collect_to(char stop, std::string& text) {
    // The stop character may lie on a later line, so the line ends passed over are counted to keep
    // line_ right for messages. On failure at_ does not move.
    const std::size_t end = ins_.find(stop, at_);
    if (end == std::string::npos) return false;
    text = ins_.substr(at_, end - at_);
    for (char ch : text)
      if (ch == '\n') ++line_;
    at_ = end + 1;
    return true;
  }

  // The count after l or t: up to the next blank (consumed) or line end (left
  // for the line advance, so that an l1 ending its line never swallows the
  // next instruction line).
  std::string collect_count() {
    const std::size_t start = at_;
    while (at_ < ins_.size() && ins_[at_] != ' ' && ins_[at_] != '\t' && ins_[at_] != '\n' &&
           ins_[at_] != '\r')
      ++at_;
    std::string text = ins_.substr(start, at_ - start);
    if (at_ < ins_.size() && (ins_[at_] == ' ' || ins_[at_] == '\t')) ++at_;
    return text;
  }

  // The cursor moves past the end of its output line; false at the end.
  bool next_output_line() {
    if (cur_ >= out_.size()) return false;
    const std::size_t end = out_.find('\n', cur_);
    cur_ = end == std::string::npos ? out_.size() : end + 1;
    return true;
  }

  int find_marker() {
    std::string text;
    if (!collect_to(marker_, text) || text.empty())
      return refuse(std::string("a marker without its closing ") + marker_);
    // Searches line by line: a match counts only if it ends within the current line, so the cursor
    // lands just behind the text on the line that holds it.
    while (cur_ < out_.size()) {
      const std::size_t end = out_.find('\n', cur_);
      const std::size_t stop = end == std::string::npos ? out_.size() : end + 1;
      const std::size_t found = out_.find(text, cur_);
      if (found != std::string::npos && found + text.size() <= stop) {
        cur_ = found + text.size();
        return 0;
      }
      cur_ = stop;
    }
    return refuse("the marker \"" + text + "\" was not found" + in_output());
  }

  // The line holding the cursor counts as the first: l1 leaves the cursor where it is, and l3 puts
  // it at the start of the second line after it. The advance that run() makes at each instruction
  // line end comes on top of this.
  int advance_lines() {
    const std::string text = collect_count();
    int n = 0;
    if (!leading_int(text, n) || n < 1)
      return refuse("the line advance l" + text + " needs a count of 1 or more");
    std::size_t start = cur_;
    for (int k = 0; k < n; ++k) {
      start = cur_;
      // Called for the last count too, to make sure that line exists; the move it makes there is
      // undone below.
      if (!next_output_line())
        return refuse("the line advance l" + text + " passes the end" + in_output());
    }
    cur_ = start;
    return 0;
  }

  // The tab is relative to the cursor: t5 at offset 12 leads to 17. Line ends count as characters,
  // and a count that is missing or below 1 moves nothing.
  int tab() {
    const std::string text = collect_count();
    int n = 0;
    if (!leading_int(text, n) || n < 1) return 0;
    if (cur_ + static_cast<std::size_t>(n) > out_.size())
      return refuse("the tab t" + text + " passes the end" + in_output());
    cur_ += static_cast<std::size_t>(n);
    return 0;
  }

  // From the start of "ab  cd" the cursor goes to the c; from a blank, it passes just the blanks.
  // Line ends are not blanks here.
  int skip_word() {
    const std::size_t blank = out_.find_first_of(" \t", cur_);
    if (blank == std::string::npos)
      return refuse("the whitespace skip w passes the end" + in_output());
    const std::size_t next = out_.find_first_not_of(" \t", blank);
    if (next == std::string::npos)
      return refuse("the whitespace skip w passes the end" + in_output());
    cur_ = next;
    return 0;
  }

  // "Head1" finds "head1" or "HEAD1", but "head1" does not find "Head1". The cast to unsigned char
  // is needed because tolower and toupper are undefined for negative values other than EOF.
  obs_data* lookup(const std::string& name) {
    std::string lower = name, upper = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (int k = 1; k <= c_.nobs; ++k) {
      obs_data& o = c_.observations[static_cast<std::size_t>(k)];
      if (o.name == name || o.name == lower || o.name == upper) return &o;
    }
    return nullptr;
  }

  // slot_ picks which of the observation's three simulated values is filled; another slot number
  // stores nothing.
  void store(obs_data& o, double value) const {
    if (slot_ == 0) o.simulated = value;
    if (slot_ == 1) o.simulated_first = value;
    if (slot_ == 2) o.simulated_second = value;
  }

  // Reads the rest of [name]first:last, then the number in those columns, counted from 1 at the
  // cursor. With the cursor at offset 100, 5:12 covers offsets 104 to 111. The scan starts at 103;
  // a number that begins there is refused, as is one that ends beyond 111.
  int fixed_observation() {
    std::string name;
    if (!collect_to(']', name)) return refuse("a fixed observation without its closing ]");
    obs_data* o = lookup(name);
    if (o == nullptr) return refuse("observation " + name + " is not in the control file");
    std::string first_text;
    int first = 0;
    if (!collect_to(':', first_text) || !leading_int(first_text, first))
      return refuse("observation " + name + ": a fixed field needs its columns as first:last");
    const std::size_t start_second = at_;
    while (at_ < ins_.size() && number_char(ins_[at_])) ++at_;
    int last = 0;
    const bool has_last = leading_int(ins_.substr(start_second, at_ - start_second), last);
    // One character after the columns is consumed. A line end taken here never reaches run(), so
    // run() makes no output advance for it; the cursor step at the end of this method does that
    // when the output line is used up.
    if (at_ < ins_.size()) {
      // A Windows line end counts as one character here.
      if (ins_[at_] == '\r' && at_ + 1 < ins_.size() && ins_[at_ + 1] == '\n') ++at_;
      if (ins_[at_] == '\n') ++line_;
      ++at_;
    }
    const std::size_t base = cur_;
    std::size_t from = cur_;
    if (first > 1)
      from = cur_ + static_cast<std::size_t>(first) - 2;
    else if (first < 1 && cur_ > 0)
      from = cur_ - 1;
    // The number must begin inside the field on its own output line.
    const std::size_t newline = out_.find('\n', base);
    const std::size_t line_end = newline == std::string::npos ? out_.size() : newline;
    std::size_t p = from;
    while (p < line_end && (out_[p] == ' ' || out_[p] == '\t' || out_[p] == '\r')) ++p;
    const std::size_t length = p < line_end ? decimal_length(out_, p) : 0;
    const bool inside = !has_last || last < 1 || p < base + static_cast<std::size_t>(last);
    const std::string columns = "observation " + name + ": columns " + first_text + ":" +
                                (has_last ? std::to_string(last) : std::string("?"));
    if (from > line_end || length == 0 || !inside)
      return refuse(columns + " hold no number" + in_output());
    // Reading starts one column before the field: a number there, or one
    // that runs on past the field, belongs to a neighbouring field too.
    if (first > 1 && p == from)
      return refuse(columns + ": the column before the field is not blank" + in_output());
    if (has_last && last >= 1 && p + length > base + static_cast<std::size_t>(last))
      return refuse(columns + ": the number runs on past the last column" + in_output());
    store(*o, decimal_value(out_, p, length));
    // If only spaces or carriage returns are left on the output line, the cursor goes to the next
    // line; otherwise it stays right behind the number.
    const std::size_t after = p + length;
    std::size_t q = after;
    while (q < out_.size() && (out_[q] == ' ' || out_[q] == '\r')) ++q;
    cur_ = q < out_.size() && out_[q] == '\n' ? q + 1 : after;
    return 0;
  }

  // Skips blanks but not line ends, then takes the whole run of number characters. The value is
  // the longest number at the front of that run, and the cursor ends behind the run.
  int free_observation() {
    std::string name;
    if (!collect_to('!', name)) return refuse("a free observation without its closing !");
    obs_data* o = lookup(name);
    if (o == nullptr) return refuse("observation " + name + " is not in the control file");
    while (cur_ < out_.size() && (out_[cur_] == ' ' || out_[cur_] == '\t')) ++cur_;
    const std::size_t start = cur_;
    while (cur_ < out_.size() && number_char(out_[cur_])) ++cur_;
    const std::string text = out_.substr(start, cur_ - start);
    const std::size_t length = decimal_length(text, 0);
    if (length == 0) {
      const std::size_t end = out_.find_first_of("\r\n", start);
      const std::string seen = out_.substr(
          start, std::min<std::size_t>(20, (end == std::string::npos ? out_.size() : end) - start));
      return refuse("observation " + name + ": no number at \"" + seen + "\"" + in_output());
    }
    store(*o, decimal_value(text, 0, length));
    return 0;
  }

  toolbox_control& c_;
  const instruction_file& files_;
  int slot_;
  std::string ins_;
  std::string out_;
  char marker_ = '\0';
  std::size_t at_ = 0;   // next instruction character
  int line_ = 1;         // instruction line of at_
  std::size_t cur_ = 0;  // output cursor
};

}  // namespace

// Slots 1 to ninsfle stay open for repeated reading. On a failure the files opened before it are
// closed again, so none is left open. Binary mode keeps carriage returns in the text, which the
// interpreter handles itself.
int open_instruction_files(instruction_streams& streams, const toolbox_control& control) {
  if (control.ninsfle > toolbox_file_slots) {
    fail_input(4000,
               "\nCurrently, the Toolbox does not support more than 25 instruction files.\n"
               "Please recompile the code to accomodate the unusually large number of instruction "
               "files.\n\n");
    return 1;
  }
  for (int k = 1; k <= control.ninsfle; ++k) {
    const std::string& name = control.instructions[static_cast<std::size_t>(k)].insfle;
    if (!file_open_here("rb", streams.slot[k], name)) {
      fail_input(4000, "\nThe instruction file %s cannot be opened: it %s.\n\n", name.c_str(),
                 open_error_text(streams.slot[k].open_error));
      for (int j = 1; j < k; ++j) file_close(streams.slot[j]);
      return 1;
    }
  }
  return 0;
}

int close_instruction_files(instruction_streams& streams, const toolbox_control& control) {
  // The second limit keeps the index inside the slots when open_instruction_files refused too many
  // files.
  for (int k = 1; k <= control.ninsfle && k <= toolbox_file_slots; ++k)
    if (streams.slot[k].is_open()) file_close(streams.slot[k]);
  return 0;
}

// slot is the simulated value to fill, not the stream index, which is file_number.
int read_instruction_file(int file_number, toolbox_control& control, int slot,
                          instruction_streams& streams) {
  if (file_number < 1 || file_number > control.ninsfle || file_number > toolbox_file_slots ||
      static_cast<std::size_t>(file_number) >= control.instructions.size() ||
      !streams.slot[file_number].is_open()) {
    fail_input(4000, "Instruction file %d is not open.\n", file_number);
    return 1;
  }
  const instruction_file& files = control.instructions[static_cast<std::size_t>(file_number)];
  FILE* f = streams.slot[file_number].stream;
  // The stream stays open between calls and the last one left it at the end, so it has to go back
  // to the start.
  std::rewind(f);
  std::string instructions;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) instructions.append(buffer, n);
  std::string output;
  if (!toolbox_read_file(files.outfle, output)) {
    fail_input(4000, "%s: the model output file %s cannot be opened.\n", files.insfle.c_str(),
               files.outfle.c_str());
    return 1;
  }
  interpreter run(control, file_number, slot, std::move(instructions), std::move(output));
  return run.run();
}
