// Reading one precipitation event (gages, coordinates and time records, or a
// list of radar grid files) from the precipitation event file into the
// record's precipitation block. Called by the event pre-scan and the event step.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/input.h"
#include "meteo/meteo.h"
#include "run/model_record.h"
#include "run/run.h"

namespace {

// The event card search and the count card search each count from zero up to this limit. Tokens
// come from read_keyword in pieces of at most five characters, so a word of twelve letters counts
// as three.
constexpr int max_skipped_tokens = 10000;
constexpr int max_title_chars = 254;
constexpr long long min_coord_bytes = 8;  // "COOR x y"
constexpr long long min_value_bytes = 2;  // a digit and a separator

// A keyword token: at most five characters, as the file format reads them.
bool read_keyword(FILE* f, std::string& word) {
  // The width in %5s stops the scan after five characters, and the remainder of a longer word
  // stays in the stream for the next read. The buffer must hold those five characters and the
  // terminator.
  char buf[8] = {};
  if (std::fscanf(f, "%5s", buf) != 1) return false;
  word = buf;
  // Lower case lets keywords match however they are typed. The cast to unsigned char is needed
  // because tolower is undefined for negative char values other than EOF.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

// A whole whitespace-delimited token of any length.
bool read_word(FILE* f, std::string& word) {
  word.clear();
  int c = std::fgetc(f);
  while (c != EOF && std::isspace(c)) c = std::fgetc(f);
  if (c == EOF) return false;
  while (c != EOF && !std::isspace(c)) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  // The delimiter goes back into the stream so that a newline after the word is still there for a
  // later line-based read.
  if (c != EOF) std::ungetc(c, f);
  return true;
}

// The rest of the current line, newline included when there is one.
void read_rest_of_line(FILE* f, std::string& rest) {
  rest.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    rest.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
}

// Compares the first four characters of the word with the whole of key, so key must be exactly
// four lower-case letters. Both "gage" and "gages" match "gage".
bool starts_with4(const std::string& word, const char* key) {
  return word.size() >= 4 && word.compare(0, 4, key) == 0;
}

// The whole text must be a number: "12a" and "3.5" are refused because strtol stops before the
// end. On refusal value keeps what it held, so the caller must test the result before using it.
bool parse_int(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

// The message has been given through fail_input: report it and end the read.
int stop_reading() {
  // Returning 0 lets read_precip_event end with a single return statement. It gives the same 0
  // when no further event card is found.
  report_status(status);
  return 0;
}

// An event whose data card types are missing or mixed: the problem line and
// the list of allowed types, then the failure.
int refuse_card_types(const char* problem, const char* allowed) {
  fail_input(4000,
             "\nERROR:\n"
             "\nThere is a problem in the precipitation input file.\n"
             "%s"
             "There may only be one of the following card types per event:\n\n"
             "%s"
             "Check the precipitation input file.  TORVA exiting\n",
             problem, allowed);
  return stop_reading();
}

// -1, 0 or 1 as date a is before, equal to or after date b.
int compare_dates(const rain_date& a, const rain_date& b) {
  const int av[5] = {a.year, a.month, a.day, a.hour, a.minute};
  const int bv[5] = {b.year, b.month, b.day, b.hour, b.minute};
  // Fields run from year down to minute and the first difference decides: 1999/12/31 23:50 is
  // before 2000/1/1 0:10 on the year alone, whatever the smaller fields say.
  for (int i = 0; i < 5; ++i) {
    if (av[i] < bv[i]) return -1;
    if (av[i] > bv[i]) return 1;
  }
  return 0;
}

// A time record that does not come after the one before it: earlier, or at
// the same moment (which leaves no interval to spread a depth over).
int refuse_record_order(const std::string& title, int k, const rain_date& d, const rain_date& p,
                        bool same) {
  char previous[320];
  if (same) {
    std::snprintf(previous, sizeof previous,
                  "Which is the same as the date/time on the previous line.\n"
                  "Each record must come later than the one before it.  Program exiting on "
                  "error.\n\n");
  } else {
    std::snprintf(previous, sizeof previous,
                  "Which is earlier than the date/time on the previous line:  "
                  "%ld/%ld/%ld %ld:%2.2ld\n"
                  "This error in your precipitation input file must be corrected before TORVA\n"
                  "can continue.  Program exiting on error.\n\n",
                  static_cast<long>(p.year), static_cast<long>(p.month), static_cast<long>(p.day),
                  static_cast<long>(p.hour), static_cast<long>(p.minute));
  }
  // The casts to long match the %ld conversions, and %2.2ld pads the minute to two digits, so 7
  // hours 5 minutes prints as 7:05.
  fail_input(4000,
             "\nERROR:\n"
             "There is a data error in the precipitation file.  This error occurred in the\n"
             "EVENT titled:\n %s\n"
             "On line no. %ld, the given time of the recorded data is:    %ld/%ld/%ld %ld:%2.2ld\n"
             "%s",
             title.c_str(), static_cast<long>(k), static_cast<long>(d.year),
             static_cast<long>(d.month), static_cast<long>(d.day), static_cast<long>(d.hour),
             static_cast<long>(d.minute), previous);
  return stop_reading();
}

// Checks each field against its own range. Hour 24 is accepted as well as 0 to 23, and the year is
// not tested.
bool valid_date(const rain_date& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 &&
         d.hour <= 24 && d.minute >= 0 && d.minute <= 59;
}

}  // namespace

// Grows the table but never shrinks it, and fill goes only into new cells. A table of 3 rows by 11
// columns asked for 2 by 6 stays as it is, old values included, so users must go by the event's
// own counts and not by the vector sizes. Negative counts become zero before the conversion to
// size_t, where they would turn into huge sizes.
void size_gage_values(std::vector<std::vector<double>>& table, int rows, int cols, double fill) {
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  const std::size_t r = static_cast<std::size_t>(rows);
  const std::size_t c = static_cast<std::size_t>(cols);
  for (auto& row : table)
    if (row.size() < c) row.resize(c, fill);
  if (table.size() < r) table.resize(r, std::vector<double>(c, fill));
}

// Reads the next event from the current stream position: event card and title, the two counts, the
// gage coordinates, then the time records. Returns 1 for an event read in full, 0 when there is no
// stream, no further event card or an input error already reported, and -1 when the file ends
// early or a value cannot be read. The type flags are cleared first so that none survives from the
// previous event.
int read_precip_event(file_handle& fh, model_record* rec) {
  rec->radar_flag = 0;
  rec->gages_flag = 0;
  rec->rates_flag = 0;
  rec->accum_flag = 0;
  FILE* f = fh.stream;
  if (f == nullptr) return 0;

  // Find the event card.
  std::string word;
  int skipped = 0;
  // Whatever precedes the event card is skipped, including text left behind the last value of the
  // event before. Running out of tokens here is the ordinary end of the events and gives 0, not
  // -1.
  for (;;) {
    if (!read_keyword(f, word)) return 0;
    if (starts_with4(word, "even")) break;
    if (++skipped >= max_skipped_tokens) {
      fail_input(4000,
                 "There is a problem with your rainfall input file.  TORVA cannot\n"
                 "find the first event card.  Check the format of the rainfall input for event %d\n"
                 "file.\n\n",
                 rec->precip_events_found);
      return stop_reading();
    }
  }
  // Counted before the rest of the event is checked, so an event that fails later is included.
  rec->precip_events_found += 1;
  std::string title;
  // The title keeps its newline, which several messages rely on to end the title line. A title of
  // 300 characters is cut to 254 and gets a newline back, 255 in all.
  read_rest_of_line(f, title);
  if (title.size() > static_cast<std::size_t>(max_title_chars)) {
    title.resize(max_title_chars);
    title.push_back('\n');
  }

  // The two count cards, in either order.
  int counts = 0;
  skipped = 0;
  while (counts < 2) {
    if (!read_keyword(f, word)) return -1;
    if (starts_with4(word, "nrga")) {
      std::string value;
      if (!read_word(f, value)) return -1;
      int n = 0;
      // A plain number is the gage count. Otherwise a word containing "files" in any case sets -1,
      // the mark of an event whose records name radar grid files.
      if (parse_int(value, n)) {
        rec->nrgag = n;
      } else {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (value.find("files") != std::string::npos) rec->nrgag = -1;
      }
      ++counts;
    } else if (starts_with4(word, "nrpd")) {
      std::string value;
      if (!read_word(f, value)) return -1;
      int n = 0;
      if (!parse_int(value, n)) {
        fail_input(4000,
                   "\nThe NRPDS value \"%s\" is not a whole number for the event entitled:\n"
                   "   %s\n\n"
                   "Check the format of the rainfall input file.\n",
                   value.c_str(), title.c_str());
        return stop_reading();
      }
      rec->nrpds = n;
      ++counts;
    } else if (++skipped >= max_skipped_tokens) {
      fail_input(4000,
                 "\nThere is a problem with your rainfall input file.  TORVA cannot\n"
                 "find the NRPDS or NRGAG card for the event entitled:\n"
                 "   %s\n\n"
                 "Check the format of the rainfall input file.\n",
                 title.c_str());
      return stop_reading();
    }
  }
  // Kept in a constant because nrgag itself changes from -1 to 1 once the records of a radar event
  // are read.
  const bool radar_files = rec->nrgag == -1;
  if (rec->nrgag < -1 || rec->nrpds < 0) {
    fail_input(4000,
               "\nNegative NRGAG (%d) or NRPDS (%d) for the event entitled:\n   %s\n\n"
               "Check the format of the rainfall input file.\n",
               rec->nrgag, rec->nrpds, title.c_str());
    return stop_reading();
  }
  // The first record gives the event its start date and time: an event
  // without records would start at no date.
  if (rec->nrpds == 0) {
    fail_input(4000,
               "\nThe event entitled:\n   %shas no time record (NRPDS 0); an event needs at "
               "least one.\nCheck the format of the rainfall input file.\n",
               title.c_str());
    return stop_reading();
  }
  // The record number k indexes rain_record_date up to nrpds, so the count has to be limited
  // before the record loop starts.
  if (rec->nrpds > max_rain_records) {
    fail_input(4000,
               "\nThe event entitled:\n   %s\nhas %d time records; an event may hold at most %d.\n"
               "Split the event in the rainfall input file.\n",
               title.c_str(), rec->nrpds, max_rain_records);
    return stop_reading();
  }
  // Radar events have a limit of their own because each record also takes a slot in the name
  // table, which needs one more slot than there are records for the repeated last name.
  if (radar_files && rec->nrpds > max_radar_records) {
    fail_input(
        4000,
        "\nThe radar event entitled:\n   %s\nnames %d radar files; an event may name at most %d.\n"
        "Split the event in the rainfall input file.\n",
        title.c_str(), rec->nrpds, max_radar_records);
    return stop_reading();
  }

  // Each gage needs its COORD card (eight characters or more) and each of its
  // values a digit and a separator: counts the rest of the file cannot hold
  // end the read before the gage tables are sized.
  if (rec->nrgag > 0) {
    // A lower bound, as dates and type words are not counted: 3 gages with 10 records need at
    // least 3 x 8 + 3 x 10 x 2 = 84 characters. The casts make the products 64-bit, so large
    // counts do not overflow int.
    const long long needed = static_cast<long long>(rec->nrgag) * min_coord_bytes +
                             static_cast<long long>(rec->nrgag) * rec->nrpds * min_value_bytes;
    const long long left = file_bytes_left(fh);
    if (needed > left) {
      std::printf("\nNRGAG %d with NRPDS %d (read up to line %d) of the precipitation file %s needs at "
                  "least %lld characters, but only %lld are left, for the event entitled:\n   %s\n",
                  rec->nrgag, rec->nrpds, last_line_number(fh), fh.name.c_str(), needed, left,
                  title.c_str());
      // The file ends before the event's data can: the callers' end-of-file failure.
      rec->nrgag = 0;
      // With both counts at zero the record does not promise gages or time records for which no
      // table was sized.
      rec->nrpds = 0;
      return -1;
    }
  }

  // Gages and records are numbered from 1, hence the extra row and column. For a radar event nrgag
  // is still -1 here, so no rows are asked for.
  size_gage_values(rec->gage_values, rec->nrgag + 1, rec->nrpds + 1, 0.0);

  // Gage coordinates.
  if (rec->nrgag >= 1) {
    rec->gage_x.assign(static_cast<std::size_t>(rec->nrgag) + 1, 0.0);
    rec->gage_y.assign(static_cast<std::size_t>(rec->nrgag) + 1, 0.0);
    for (int g = 1; g <= rec->nrgag; ++g) {
      if (!read_keyword(f, word)) return -1;
      if (!starts_with4(word, "coor")) {
        fail_input(4000,
                   "\nCannot find gage coordinate card in rainfall input file for event entitled:\n"
                   "       %s\n\n"
                   "Check rainfall input file format.\n",
                   title.c_str());
        return stop_reading();
      }
      double x = 0.0, y = 0.0;
      // The %lf conversion accepts the words nan and inf as numbers, so a successful read does not
      // yet mean a usable coordinate.
      if (std::fscanf(f, "%lf%lf", &x, &y) != 2) return -1;
      // A gage "at" nan or inf would take no weight, or all of it, silently.
      if (!std::isfinite(x) || !std::isfinite(y)) {
        fail_input(4000,
                   "\nERROR:\n"
                   "Gage %d of the EVENT titled:\n %s\n"
                   "has the coordinates %g %g; a gage must lie at a real easting and northing.\n"
                   "Check the precipitation input file.  Program exiting on error.\n\n",
                   g, title.c_str(), x, y);
        return stop_reading();
      }
      rec->gage_x[g] = x;
      rec->gage_y[g] = y;
      std::string rest;
      // Drops anything after the two coordinates, such as a station name, which would otherwise be
      // taken for the next keyword.
      read_rest_of_line(f, rest);
    }
  } else {
    // Two zeroed slots make index 1 valid even without coordinate cards. A radar event needs this,
    // since it ends with nrgag set to 1.
    rec->gage_x.assign(2, 0.0);
    rec->gage_y.assign(2, 0.0);
  }

  // Time records.
  rain_date last{};
  // Cleared so that the name from an earlier radar event cannot stay behind in this one.
  rec->radar_first_name.clear();
  for (int k = 1; k <= rec->nrpds; ++k) {
    std::string type;
    int v[5] = {0, 0, 0, 0, 0};
    const bool got_type = read_keyword(f, type);
    const int got = got_type ? std::fscanf(f, "%d%d%d%d%d", &v[0], &v[1], &v[2], &v[3], &v[4]) : 0;
    // The printed date is that of the last record read before the failure, which shows where in
    // the file to look.
    if (!got_type || got != 5) {
      std::printf("\n last year %d last month %d last day %d last hour %d last minute %d \n",
                  last.year, last.month, last.day, last.hour, last.minute);
      return -1;
    }
    if (starts_with4(type, "rada")) rec->radar_flag = 1;
    else if (starts_with4(type, "gage")) rec->gages_flag = 1;
    else if (starts_with4(type, "rate")) rec->rates_flag = 1;
    else if (starts_with4(type, "accu")) rec->accum_flag = 1;
    // The flags add up over the records of the event, so a RATES record followed by a GAGES record
    // gives 2 and is refused at the second one.
    const int types = (rec->radar_flag != 0) + rec->gages_flag + rec->rates_flag + rec->accum_flag;
    if (types > 1)
      return refuse_card_types("More than one precipitation data card type has been specified.\n",
                               "     1) RADAR\n     2) GAGES\n     3) RATES\n\n");
    if (types == 0)
      return refuse_card_types("At least one precipitation data card type must be specified.\n",
                               "     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n\n");
    rain_date d;
    // Two-digit years are taken as 19xx: 85 becomes 1985, while 2004 stays. This comes before the
    // order check, so both forms may be mixed in one event.
    d.year = v[0] < 100 ? v[0] + 1900 : v[0];
    d.month = v[1];
    d.day = v[2];
    d.hour = v[3];
    d.minute = v[4];
    last = d;
    if (!valid_date(d)) {
      fail_input(4000,
                 "\nERROR:\n"
                 "The date/time %d/%d/%d %d:%2.2d of record %d of the EVENT titled:\n %s"
                 "is not a valid date (month 1-12, day 1-31, hour 0-24, minute 0-59).\n"
                 "Program exiting on error.\n\n",
                 d.year, d.month, d.day, d.hour, d.minute, k, title.c_str());
      return stop_reading();
    }
    // Stored before the order check, which reads the previous record from slot k - 1. Slot 0 is
    // not written here.
    rec->rain_record_date[k] = d;
    if (k >= 2) {
      const rain_date& p = rec->rain_record_date[k - 1];
      const int order = compare_dates(d, p);
      // Times must strictly increase; an equal time is refused as well, with its own wording.
      if (order <= 0) return refuse_record_order(title, k, d, p, order == 0);
    }

    if (radar_files) {
      std::string line;
      read_rest_of_line(f, line);
      if (line.size() >= line_buffer_size) line.resize(line_buffer_size - 1);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // Replacement works on the whole line before the name is split off, so a name can be given
      // through a replace pair.
      if (replace_mode_active()) apply_replace_pairs(line);
      std::string name;
      next_token(name, line);
      if (name.empty()) {
        fail_input(4000,
                   "\nRecord %d of the radar event entitled:\n %snames no radar grid file.\n"
                   "Check the precipitation input file.\n",
                   k, title.c_str());
        return stop_reading();
      }
      // A name that is too long is refused and not cut, because a shortened name would point to a
      // different file. A table slot holds max_radar_name characters and the terminator.
      if (name.size() > static_cast<std::size_t>(max_radar_name)) {
        fail_input(4000,
                   "\nThe radar grid file name of record %d of the event entitled:\n %s"
                   "is %d characters long; at most %d are allowed:\n %s\n",
                   k, title.c_str(), static_cast<int>(name.size()), max_radar_name, name.c_str());
        return stop_reading();
      }
      // Records count from 1 but table slots from 0, so record k goes to slot k - 1. Without a
      // table only the first name is kept.
      if (rec->radar_filenames != nullptr) {
        std::snprintf(rec->radar_filenames[k - 1], max_radar_name + 1, "%s", name.c_str());
      } else if (k == 1) {
        rec->radar_first_name = name;
      }
      // With or without the table, the name of record 1 ends up in radar_first_name, which the
      // header read after the loop depends on.
      if (k == 1 && rec->radar_filenames != nullptr) rec->radar_first_name = name;
    } else {
      for (int g = 1; g <= rec->nrgag; ++g) {
        double value = 0.0;
        // The scan skips newlines as it does blanks, so the values of one record may run over
        // several lines.
        if (std::fscanf(f, "%lf", &value) != 1) {
          std::printf("\n ERROR: \n");
          std::printf("\n check out gage input for precip record %d", k);
          std::printf("\n look at gage %d \n", g);
          return -1;
        }
        // Must come before the ACCUM comparison: any comparison with nan is false, so a nan would
        // pass as not decreasing.
        if (!std::isfinite(value)) {
          fail_input(4000,
                     "\nERROR:\n"
                     "There is a data error in the precipitation file.  This error occurred in the\n"
                     "EVENT titled:\n %s\n"
                     "On line no. %ld, the value of gage number %d is %g, which is not a number of\n"
                     "millimetres.  Program exiting on error.\n\n",
                     title.c_str(), static_cast<long>(k), g, value);
          return stop_reading();
        }
        rec->gage_values[g][k] = value;
        // Equal totals are allowed and mean no rain in the interval: 3.0 after 3.0 passes, 2.5
        // after 3.0 is refused. Record 1 has nothing to be compared with.
        if (rec->accum_flag && k >= 2 && rec->gage_values[g][k - 1] > value) {
          fail_input(
              4000,
              "\nERROR:\n"
              "There is a data error in the precipitation file.  This error occurred in the\n"
              "EVENT titled:\n %s\n"
              "On line no. %ld, the accumulated precip. for gage number %d is: %8.5lf mm\n"
              "Which is less than the accumulated precip. on the previous line: %8.5lf mm\n"
              "This error in your precipitation input file must be corrected before TORVA\n"
              "can continue.  Accumulated precip is CUMULATIVE.  The values should increase\n"
              "monotonically.  Program exiting on error.\n\n",
              title.c_str(), static_cast<long>(k), g, value, rec->gage_values[g][k - 1]);
          return stop_reading();
        }
      }
    }
  }

  if (radar_files) {
    // The count card and the records must agree: NRGAG FILES is accepted only with RADAR records.
    // RADAR records under a numeric NRGAG skip this block and keep flag 1.
    if (!rec->radar_flag) {
      fail_input(4000,
                 "\nThe event entitled:\n %sannounces radar files (NRGAG FILES) but its records\n"
                 "are not RADAR records.  Check the precipitation input file.\n",
                 title.c_str());
      return stop_reading();
    }
    // From here on 2 marks the radar-file event, and the single gage takes the place of the -1
    // that announced the files.
    rec->radar_flag = 2;
    rec->nrgag = 1;
    // Repeats the last name one slot further on: with 3 files, slots 0 to 2 hold the names and
    // slot 3 repeats slot 2, so a look one record past the end still finds a name.
    if (rec->radar_filenames != nullptr && rec->nrpds >= 1)
      std::memcpy(rec->radar_filenames[rec->nrpds], rec->radar_filenames[rec->nrpds - 1],
                  max_radar_name + 1);
    // Runs last because it needs the name from record 1. Only that first file is passed on to fill
    // radar_grid.
    read_radar_header(rec->radar_first_name, rec->radar_grid);
  }
  return 1;
}
