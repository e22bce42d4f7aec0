// Head of the channel point-source file: the points where inflows enter the
// stream network, their first inflows and constituent values, the number of
// timed changes and the date of the first change.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "channel/channel.h"
#include "run/model_record.h"

namespace {

// Reads the opening of a channel point-source file by scanning for NUMPT, POINT and NRPDS in that
// order, skipping other words between them. Each card is found through short word pieces, then its
// numbers are read with fscanf from where the search stopped. Inflows and constituent values go
// into arrays indexed by flat node address, so the channel network has to be read first. The
// stream stays open, placed after the first change date when there is one.
const int word_limit = 10000;  // words searched for each card

// The next word of at most five characters; false at the end of the file.
bool next_word(FILE* f, char word[6]) {
  int c = 0;
  while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return false;
  int n = 0;
  word[n++] = static_cast<char>(c);
  while (n < 5 && (c = std::fgetc(f)) != EOF && !std::isspace(c)) word[n++] = static_cast<char>(c);
  // Only a piece cut short by a blank has read its separator. After five characters reading stops
  // at once, so a longer word comes back in pieces: "numptx" gives "numpt", then "x".
  if (c != EOF && std::isspace(c)) std::ungetc(c, f);
  word[n] = '\0';
  return true;
}

// The card must be given in lower case. The zero-filled copy makes a shorter word such as "poin"
// differ from "point".
bool is_card(const char word[6], const char* card) {
  char low[6] = {};
  for (int i = 0; i < 5 && word[i]; ++i)
    low[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  return std::strncmp(low, card, 5) == 0;
}

// Looks for a card among the next words: 1 found, 0 not among them, -1 end of file.
int find_card(FILE* f, const char* card, int& budget) {
  char word[6];
  // The budget belongs to the caller, so what a search leaves carries over to the next call with
  // the same variable.
  while (budget-- > 0) {
    if (!next_word(f, word)) return -1;
    if (is_card(word, card)) return 1;
  }
  return 0;
}

void not_found(const char* what) {
  fail_input(4000,
             "There is a problem with your channel source input file.  TORVA cannot\n"
             "%s.  Check the format of your channel source file\n\n",
             what);
}

// Gives 0 so callers can return it directly; a file without timed changes also gives 0, so the
// result alone does not show a refusal.
int refuse(file_handle& h, const char* why) {
  fail_input(4000, "Error in the file %s, line %d: %s.\n", h.name.c_str(), last_line_number(h),
             why);
  return 0;
}

}  // namespace

int read_chan_point_sources(model_record* rec, file_handle& h, int num_constituents) {
  FILE* f = h.stream;
  if (f == nullptr) return 0;
  if (rec->nx.data() == nullptr) {
    fail_input(
        4000,
        "Error: the channel point-source file %s needs the channel network, which was not read.\n",
        h.name.c_str());
    return 0;
  }
  rec->chan_point_count = 0;
  rec->chan_point_changes = 0;
  int budget = word_limit;
  int r = find_card(f, "numpt", budget);
  if (r < 0) return -1;
  if (r == 0) {
    not_found("find the first card");
    return 0;
  }
  int n = 0;
  if (std::fscanf(f, "%d", &n) != 1 || n < 0) return refuse(h, "NUMPT needs a whole number");
  // Tested before the allocation, so an absurd count cannot request a huge array.
  if (n > file_bytes_left(h)) return refuse(h, "NUMPT is more than the file can describe");
  rec->chan_point_count = n;
  rec->chan_point_address.alloc(n, "chan_point_address");
  rec->chan_point_flow.alloc(rec->link_node_size, "chan_point_flow");
  if (num_constituents > 0)
    rec->chan_point_constituents.alloc(num_constituents, rec->link_node_size,
                                       "chan_point_constituents");

  budget = word_limit;
  for (int p = 1; p <= n; ++p) {
    r = find_card(f, "point", budget);
    if (r < 0) return -1;
    if (r == 0) {
      not_found("find the point source location card");
      return 0;
    }
    int node = 0, link = 0;
    double q = 0.0;
    if (std::fscanf(f, "%d %d %lf", &node, &link, &q) != 3)
      return refuse(h, "POINT needs a node, a link and an inflow");
    // The link must pass first because it indexes nx and ltype below.
    if (link < 1 || link > rec->num_links)
      return refuse(h, "the link of POINT is outside the network");
    if (node < 1 || node > rec->nx[link]) return refuse(h, "the node of POINT is outside its link");
    if (rec->ltype[link] & 64)
      return refuse(h,
                    "the link of POINT is a structure link, which holds no water; give the "
                    "source at a node of the link or lake above or below it");
    // With maxnodes_plus1 = 11, node 3 of link 2 gets 3 + 2 * 11 = 25.
    const int address = node + link * rec->maxnodes_plus1;
    rec->chan_point_address[p] = address;
    rec->chan_point_flow[address] = q;
    for (int c = 1; c <= num_constituents; ++c) {
      double v = 0.0;
      if (std::fscanf(f, "%lf", &v) != 1)
        return refuse(h, "POINT needs a value for every constituent");
      rec->chan_point_constituents[c][address] = v;
    }
    int ch = 0;
    // Drops the rest of the line, so trailing text is not searched for the next card.
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
    }
  }

  budget = word_limit;
  r = find_card(f, "nrpds", budget);
  // A file may end after its points; the change count then stays 0.
  if (r < 0) return 0;
  if (r == 0) {
    not_found("find the number of timed changes to your point inputs");
    return -1;
  }
  int m = 0;
  if (std::fscanf(f, "%d", &m) != 1) return refuse(h, "NRPDS needs a whole number");
  rec->chan_point_changes = m;
  if (m <= 0) return 0;

  char word[6] = {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  const int got = std::fscanf(f, "%5s %d %d %d %d %d", word, &year, &month, &day, &hour, &minute);
  if (got < 6) {
    std::printf("\n last year %d last month %d last day %d last hour %d last minute %d \n", year,
                month, day, hour, minute);
    return -1;
  }
  if (is_card(word, "input")) {
    // Two-digit years count from 1900: 98 becomes 1998, while 2005 stays.
    rec->chan_point_year = year < 100 ? year + 1900 : year;
    rec->chan_point_month = month;
    rec->chan_point_day = day;
    rec->chan_point_hour = hour;
    rec->chan_point_minute = minute;
  }
  return 1;
}
