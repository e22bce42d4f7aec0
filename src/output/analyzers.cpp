// The event analyzers of the ANALYZERS file: reading the file, choosing the
// watched channel array, and deciding at each notice of the run (set-up done,
// end of a step, event start or end, end of the run, a stopped run) whether
// an analyzer tests and reports.
#include <cstdio>
#include <string>

#include "base/base.h"
#include "output/output.h"
#include "run/model_record.h"

namespace {

// Compares only the beginning, so a token may carry further characters after the word. Case
// matters.
bool starts_with(const std::string& s, const char* word) {
  const std::string w(word);
  return s.size() >= w.size() && s.compare(0, w.size(), w) == 0;
}

}  // namespace

// Recognizes more kinds than read_analyzers builds: only 1 and 2 get an analyzer there.
int analyzer_kind(const std::string& token) {
  static const struct {
    const char* word;
    int kind;
  } kinds[] = {{"2DG", 0}, {"1DS", 1}, {"2DS", 2}, {"NSM_OV", 3}, {"NSM_ST", 4}, {"NSM_SL", 5}};
  for (const auto& k : kinds)
    if (starts_with(token, k.word)) return k.kind;
  return -1;
}

// A token without a known sign gives 9. Kinds above 4, the arithmetic signs included, are turned
// away by evaluate.
int analyzer_comparison_kind(const std::string& token) {
  // Two-character signs first, so that "<=" is not taken for "<".
  static const struct {
    const char* sign;
    int kind;
  } signs[] = {{"<=", 3}, {">=", 4}, {"==", 2}, {"<", 0}, {">", 1},
               {"+", 5},  {"-", 6},  {"*", 7},  {"\\", 8}};
  for (const auto& s : signs)
    if (starts_with(token, s.sign)) return s.kind;
  return analyzer_no_comparison;
}

// The bits are those of the event codes, so trigger can match them with a plain AND. Upper and
// lower case differ: "tEc" gives 1 + 2 + 32 = 35. Unknown letters are ignored.
int analyzer_when_flags(const std::string& token) {
  int flags = 0;
  for (char c : token) {
    switch (c) {
      case 't': flags |= 1; break;
      case 'E': flags |= 2; break;
      case 'e': flags |= 4; break;
      case 'S': flags |= 8; break;
      case 's': flags |= 16; break;
      case 'c': flags |= 32; break;
      default: break;
    }
  }
  return flags;
}

// Letters are taken from left to right, and t and v each clear the other's bit: "tsd" gives 1 + 4
// + 32 = 37, while "tv" leaves only 2.
int analyzer_output_flags(const std::string& token) {
  int flags = 0;
  for (char c : token) {
    switch (c) {
      case 't': flags = (flags & ~analyzer_out_rows) | analyzer_out_passing; break;
      case 'v': flags = (flags & ~analyzer_out_passing) | analyzer_out_rows; break;
      case 's': flags |= analyzer_out_console; break;
      case 'f': flags |= analyzer_out_file; break;
      case 'c': flags |= analyzer_out_logic; break;
      case 'd': flags |= analyzer_out_values; break;
      default: break;
    }
  }
  return flags;
}

std::string analyzer_moment_text(int event_code, double julian_time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  from_julian_date(julian_time, year, month, day, hour, minute, second);
  char date[128];
  std::snprintf(date, sizeof date, "%02d-%02d-%4d, %d:%d:%2.0lf", month, day, year, hour, minute,
                second);
  const char* lead = "";
  // Matches the whole code, not single bits, so a timed notice (1) or a code with several bits set
  // yields the date alone.
  switch (event_code) {
    case 2: lead = "the beginning of an event at "; break;
    case 4: lead = "the end of an event at "; break;
    case 8: lead = "the beginning of the simulation at "; break;
    case 16: lead = "the end of simulation at "; break;
    case 32: lead = "the program crash point at "; break;
    default: break;
  }
  return std::string(lead) + date;
}

// A notice leads to at most one evaluation: the timed branch returns after its test, even if the
// code also carries an event bit that was asked for.
void stream_analyzer::trigger(model_record* rec, int event_code) {
  const double now = rec->julian_time;
  if ((when_flags & 1) && (event_code & 1)) {
    // Due when the next time is reached within the run's time tolerance, so
    // that round-off in the clock neither skips nor delays a timed test.
    if (next_time - now < time_tolerance) {
      last_time = now;
      // Counts from the present time, not from the time that was due, so intervals passed over by
      // a long step are not made up. With an interval of 0.5 days, a test due at 10.5 but run at
      // 10.7 is next due at 11.2.
      next_time = now + interval_days;
      evaluate(rec, event_code);
      return;
    }
  }
  // 62 is 2 + 4 + 8 + 16 + 32, all the event bits without the timed one. A timed notice that is
  // not yet due therefore does not get through here by its timed bit.
  if (when_flags & event_code & 62) evaluate(rec, event_code);
}

void stream_analyzer::evaluate(model_record* rec, int event_code) {
  // set_up leaves no operator when the array is unknown or absent; such an analyzer stays in the
  // list but does nothing.
  if (op_ == nullptr) return;
  if (comparison < analyzer_less || comparison > analyzer_greater_equal) return;
  ++evaluations;
  // The test must come first: it sets the flags, the threshold text and, for two-dimensional
  // arrays, the values that report prints.
  op_->test(comparison, threshold, rec->julian_time);
  op_->report(output_flags, event_code, out_file.stream, rec->julian_time);
}

// The fields are read in a fixed order: array, moments, comparison, threshold, output flags, then
// the interval in seconds only with t, and the file name only with f. The token is cleared before
// each reuse so that text of the previous field cannot remain in it.
void stream_analyzer::parse(model_record* rec, std::string& line) {
  std::string token;
  next_token(token, line);
  set_up(rec, token);
  token.clear();
  next_token(token, line);
  when_flags = analyzer_when_flags(token);
  token.clear();
  next_token(token, line);
  comparison = analyzer_comparison_kind(token);
  threshold = 0.0;
  next_double(line, threshold);
  token.clear();
  next_token(token, line);
  output_flags = analyzer_output_flags(token);
  time_tolerance = rec->time_tolerance;
  if (when_flags & 1) {
    int seconds = 0;
    next_int(line, seconds);
    interval_days = seconds / 86400.0;
    last_time = rec->julian_time - interval_days;
    // Makes the first test due from the present time on, not one interval later. An interval of
    // 3600 s is held as 3600 / 86400, about 0.0417 days.
    next_time = rec->julian_time;
  }
  if (output_flags & analyzer_out_file) {
    out_name.clear();
    next_token(out_name, line);
    // A failed opening is only announced; the analyzer is kept and can still report on the
    // console.
    open_output();
  }
}

bool stream_analyzer::open_output() {
  // Closes a file left from an earlier call before its handle is reused.
  close_output();
  std::string path = out_name;
  if (path.empty() || !file_open("w", out_file, path)) {
    echo_message("Error: unable to open the analyzer output file [" + out_name + "]\n");
    return false;
  }
  return true;
}

void stream_analyzer::close_output() {
  if (out_file.is_open()) file_close(out_file);
}

void stanalyzer_2dst::set_up(model_record* rec, const std::string& array_token) {
  // Drops the old operator first, so that each early return below leaves the analyzer without an
  // array.
  op_.reset();
  std::string word = array_token;
  lower_case(word);
  const owning_array2d<double>* values = nullptr;
  bool depth = false;
  if (starts_with(word, "depth")) {
    // Depth is stage minus bed: the bed array is attached below as the operand to subtract, so a
    // stage of 12.5 over a bed of 10.0 is tested as 2.5.
    values = &rec->yp;
    depth = true;
  } else if (starts_with(word, "area")) {
    values = &rec->stream_area;
  } else if (starts_with(word, "flow")) {
    values = &rec->stream_flow;
  }
  if (values == nullptr || values->data() == nullptr || rec->num_links <= 0 ||
      rec->nx.data() == nullptr)
    return;
  // Without the bed array the test would compare the stage itself, so no operator is made.
  if (depth && rec->bel.data() == nullptr) return;
  std::unique_ptr<st2d_logical_OP> op(new st2d_logical_OP());
  op->bind(values->data(), values->rows(), values->cols(), rec->num_links, rec->nx.data(),
           rec->nx.size(), rec->maxnodes_plus1, array_token);
  if (depth)
    op->second_operand(analyzer_subtract, rec->bel.data(), rec->bel.rows(), rec->bel.cols());
  // Handed over only once fully bound, so evaluate cannot meet a half-prepared operator.
  op_ = std::move(op);
}

void stanalyzer_1dst::set_up(model_record* rec, const std::string& array_token) {
  op_.reset();
  // name_index: the name, then the constituent number.
  std::string text = array_token;
  // Splits the name from its number: "conc_2" becomes the name "conc" and the index 2. A missing
  // number becomes 0 and is refused by the range check.
  for (char& c : text)
    if (c == '_') c = ' ';
  std::string name;
  int k = 0;
  next_token(name, text);
  if (!next_int(text, k)) k = 0;
  char msg[512];
  if (rec->num_constituents <= 0) {
    echo_message("Error: Setting up 1DS analyzer when no constituents are being modeled.\n");
    return;
  }
  if (k < 1 || k > rec->num_constituents) {
    std::snprintf(msg, sizeof msg,
                  "Error: 1DS Analyzer for %.200s with index %d is out of range. Range for index "
                  "is %d to %d.\n",
                  name.c_str(), k, 1, rec->num_constituents);
    echo_message(msg);
    return;
  }
  // Constituent tables: conc and mass are rows of the channel-node tables;
  // the others hold a row of link_node_size + 1 values per constituent.
  static const char* const keywords[] = {"conc",     "mass",   "pointconc", "qlatconc",
                                         "qlatmass", "gwmass", "nsmsource"};
  int match = -1;
  // No keyword begins with another one, so at most one matches and their order does not affect the
  // choice.
  for (int i = 0; i < 7; ++i)
    if (starts_with(name, keywords[i])) match = i;
  if (match < 0) {
    echo_message("Error: unable to find 1DS array [" + name + "]\n");
    return;
  }
  const double* values = nullptr;
  int count = 0;
  // The first two keywords are the tables with a row per constituent, whose elements run from 0 to
  // row_length, hence the extra one in count.
  if (match <= 1) {
    const array2d<double>& table = match == 0 ? rec->stream_conc : rec->stream_mass;
    values = table.row(k);
    count = values != nullptr ? table.row_length + 1 : 0;
  } else {
    const owning_array<double>* rows[] = {&rec->chan_point_conc, &rec->conc_qlat,
                                          &rec->chan_qlat_mass, &rec->chan_gw_mass,
                                          &rec->chan_nsm_source};
    // The list above follows the keywords from the third on, so both must be changed together:
    // "gwmass" is keyword 5 and picks entry 3.
    const owning_array<double>& a = *rows[match - 2];
    const long long row = static_cast<long long>(rec->link_node_size) + 1;
    // The last element of row k, (k + 1) * row - 1, may not exceed a.size(). With link_node_size 9
    // a row has 10 values; constituent 2 takes elements 20 to 29, so the size must be at least 29.
    if (a.data() != nullptr && rec->link_node_size > 0 &&
        (k + 1) * row <= static_cast<long long>(a.size()) + 1) {
      values = a.data() + k * row;
      count = static_cast<int>(row);
    }
  }
  if (values == nullptr || rec->num_links <= 0 || rec->nx.data() == nullptr) {
    echo_message("Error: the 1DS array [" + array_token + "] is not kept in this run.\n");
    return;
  }
  std::unique_ptr<st1d_logical_OP> op(new st1d_logical_OP());
  op->bind(values, count, rec->num_links, rec->nx.data(), rec->nx.size(), rec->maxnodes_plus1,
           array_token);
  op_ = std::move(op);
}

// If the file name is empty or the file cannot be opened, the list stays as it was.
void read_analyzers(const std::string& file_name, model_record* rec) {
  file_handle f;
  std::string path = file_name;
  if (path.empty() || !file_open("r", f, path)) return;
  // The new list follows any analyzers already held.
  std::unique_ptr<analyzer>* tail = &rec->analyzer_list;
  while (*tail) tail = &(*tail)->next;
  int count = 0;
  std::string line;
  while (read_line(f, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::string token;
    next_token(token, line);
    const int kind = analyzer_kind(token);
    std::unique_ptr<stream_analyzer> a;
    if (kind == 1)
      a.reset(new stanalyzer_1dst());
    else if (kind == 2)
      a.reset(new stanalyzer_2dst());
    else
      continue;
    // Runs before the analyzer joins the list; a line whose array is refused is still added and
    // counted.
    a->parse(rec, line);
    *tail = std::move(a);
    // Moves to the new entry's link, so the list, and with it the order of notices, follows the
    // order of the lines.
    tail = &(*tail)->next;
    ++count;
  }
  if (!rec->super_quiet) std::printf("Set up %d analyzers...", count);
  file_close(f);
}

// Passes the notice to every analyzer of the list, in list order.
void notify_analyzers(model_record* rec, int event_code) {
  for (analyzer* a = rec->analyzer_list.get(); a != nullptr; a = a->next.get())
    a->notify(rec, event_code);
}
