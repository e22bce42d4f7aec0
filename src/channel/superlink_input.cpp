// The storm-drain network: superjunctions, superlinks with their nodes and
// pipes from the superlink input file, the optional grading of long pipes into
// shorter computational pipes, the grid-pipe file of leaky pipes and tile
// drains, the cells of junctions and nodes, and the ties of outfalls to the
// channel network.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/chan_input.h"
#include "channel/channel.h"
#include "run/model_record.h"

namespace {

// Applied twice: read_superlink_file stops before allocating the network arrays when a count
// passes this limit, and setup_superlink repeats the same three tests to choose status 99, 100 or
// 101. It is also the piece limit for grading. Exactly 1000 is accepted.
constexpr int max_network_count = 1000;  // superjunctions, superlinks, pipes of one superlink
// Tested on the raw counts before the network text is sized. A network with a count from 1001 to
// 2000 is therefore still read line by line and only afterwards turned down by max_network_count.
constexpr int max_dimension = 2000;

// Silences only the summary line of setup_superlink; warnings and refusals print regardless.
bool quiet_setup(const model_record* rec) {
  return rec->super_quiet || rec->toolbox_mode || process_info.process_number != 0;
}

// A failure the status reporter prints from its table.
void store_status(int code, const std::string& item = std::string(),
                  const std::string& file = std::string()) {
  // Nothing is printed here. The item and file are set on each call, so a bare store_status(99)
  // clears them to empty strings instead of leaving those of an earlier failure.
  status.code = code;
  status.fatal = 1;
  status_set_item(item);
  status_set_file(file);
}

// Holds one SJUNC or NODE line as read. Zeros are legal values in the file, so `given` is what
// tells a line that was read from an entry still at its defaults.
struct junction_text {
  bool given = false;
  double ground = 0.0, invert = 0.0, area = 0.0, grate_side = 0.0, grate_dia = 0.0;
  int inlet = 0, i = 0, j = 0;
};
using node_text = junction_text;

struct pipe_text {
  bool given = false;
  int type = 0;
  double diameter = 0.0, width = 0.0, slope = 0.0, roughness = 0.0, length = 0.0,
         conductivity = 0.0, spacing = 0.0;
};

// Collects what CONNECT, SLINK, NODE and PIPE lines say about one superlink, in whatever order
// CONNECT and the SLINK block come. The us and ds numbers come from CONNECT, the pipe count from
// SLINK.
struct superlink_text {
  bool connected = false;
  int us = 0, ds = 0, pipes = 0;  // pipes 0: no SLINK line yet
  std::vector<node_text> nodes;   // [1..pipes+1]
  std::vector<pipe_text> pipe;    // [1..pipes]
  // Counts from 0, unlike nodes and pipe: the lengths for input pipe k are in pieces[k - 1].
  // Filled only when the network is graded.
  std::vector<std::vector<double>> pieces;  // [input pipe] computational lengths
  int computational = 0;          // computational pipe count
};

// Both vectors have one entry more than the count, so the file's own numbers index them directly
// and entry 0 stays unused.
struct network_text {
  std::vector<junction_text> juncs;
  std::vector<superlink_text> links;
};

// The lines of the superlink file as written: whole, no replacement pairs.
class superlink_lines {
 public:
  explicit superlink_lines(file_handle& h) : h_(h) {}
  // False means the end of the file was met before a single character. An empty line returns true
  // with an empty string, and a last line without a newline is still delivered.
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    int c = 0;
    while ((c = std::getc(h_.stream)) != EOF) {
      any = true;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    // Files with CR LF line ends would otherwise carry the CR into the last value of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Not raised at the end of the file, so a refusal made after the loop still names the last
    // real line.
    if (any) ++line_no_;
    return any;
  }
  void rewind() {
    std::rewind(h_.stream);
    line_no_ = 0;
  }
  // The format string is argument 2 for the attribute because the implicit this pointer is
  // argument 1. The result is false on each call, so a reader can print the message and fail in
  // one return statement; functions returning int append ", -1".
  __attribute__((format(printf, 2, 3))) bool refuse(const char* format, ...) {
    char why[512];
    va_list ap;
    va_start(ap, format);
    // A message longer than the buffer is cut off, not overrun.
    std::vsnprintf(why, sizeof why, format, ap);
    va_end(ap);
    fail_input(4000, "Error in the file %s, line %d: %s.\n", h_.name.c_str(), line_no_, why);
    return false;
  }
  int line_no() const { return line_no_; }

 private:
  file_handle& h_;
  int line_no_ = 0;
};

// Consumes the values from the front of args, so the next read continues behind them. On a failure
// the earlier values are already stored, and the caller must drop the whole line.
bool read_reals(std::string& args, double* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!card_real(args, values[i])) return false;
  return true;
}

// Whether an inlet of this type takes or gives water at its grid cell.
bool needs_cell(int inlet) { return (inlet >= 1 && inlet <= 9) || inlet == 888; }

// Answers 0 both for a position off the grid and for a cell the mask marks 0, so callers test a
// single value. The bounds must be tested before the mask is indexed, as rows and columns come
// straight from input files.
int cell_at(const model_record* rec, int i, int j) {
  if (i < 1 || i > rec->rows || j < 1 || j > rec->cols || rec->mask.data() == nullptr) return 0;
  return rec->mask[i][j];
}

// The eight values of a SJUNC or NODE line after its number.
bool read_point(superlink_lines& in, std::string& args, node_text& p, const char* what) {
  // The values are parsed into locals and copied to p only when all eight are present and the
  // signs are right, so a refused line never leaves p marked as given.
  double v[3];
  int inlet = 0, i = 0, j = 0;
  double grate[2];
  if (!read_reals(args, v, 3) || !card_int(args, inlet) || !card_int(args, i) ||
      !card_int(args, j) || !read_reals(args, grate, 2))
    return in.refuse("%s needs a ground and a bottom elevation, an area, an inlet type, a row, "
                     "a column, a grate side and a grate diameter",
                     what);
  // A plan area or a grate below 0 would store or take negative water.
  if (v[2] < 0.0) return in.refuse("%s has a plan area below 0 (%g m2)", what, v[2]);
  if (grate[0] < 0.0 || grate[1] < 0.0)
    return in.refuse("%s has a grate side or diameter below 0 (%g m, %g m)", what, grate[0], grate[1]);
  p.given = true;
  p.ground = v[0];
  p.invert = v[1];
  p.area = v[2];
  p.inlet = inlet;
  p.i = i;
  p.j = j;
  p.grate_side = grate[0];
  p.grate_dia = grate[1];
  return true;
}

// Superlink 0 stands for a superjunction, since real superlinks start at 1. These are warnings
// only and the read goes on. With a bottom at 100 m, a ground of 99 m gives the first message,
// 101.5 m the second, and 102 m none.
void warn_elevations(const node_text& p, int superlink, int node) {
  if (superlink == 0) {
    if (p.ground < p.invert)
      std::printf("WARNING: ground elevation less than node bottom. superjunction %d\n", node);
    else if (p.ground < p.invert + 2.0)
      std::printf("Warning: ground elevation less than 2.0m above node bottom. superjunction %d\n",
                  node);
  } else {
    if (p.ground < p.invert)
      std::printf("WARNING: ground elevation less than node bottom. superlink %d, node %d\n",
                  superlink, node);
    else if (p.ground < p.invert + 2.0)
      std::printf(
          "Warning: ground elevation less than 2.0m above node bottom. superlink %d, node %d\n",
          superlink, node);
  }
}

// The pipe tests in their order; false after the message of the first error.
bool check_pipe(superlink_lines& in, const pipe_text& p, int k, int l) {
  // The comma expression prints through fail_input and then yields false, whatever fail_input
  // itself returns.
  if (p.type < 1 || p.type > 3)
    return fail_input(4000, "Error: pipe cross-section type not valid: node %d link %d.\n", k, l),
           false;
  if (p.roughness < 1e-08)
    return fail_input(4000, "Error: pipe roughness value not valid: node %d link %d.\n", k, l),
           false;
  // A spacing of 0 is accepted as long as the wall is tight; only a leaking pipe must have one.
  if (p.conductivity > 1e-08 && p.spacing < 1e-08)
    return fail_input(4000,
                      "Error: drain spacing cannot be zero if pipe conductivity greater than "
                      "zero: node %d link %d.\n",
                      k, l),
           false;
  // An adverse slope is allowed and only reported.
  if (p.slope < 0.0) std::printf("Warning: pipe slope is negative: node %d link %d\n", k, l);
  if (p.length < 1e-08)
    return fail_input(4000, "Error: pipe length is zero or negative: node %d link %d.\n", k, l),
           false;
  // Written as a negated comparison so that a NaN is refused as well. The width below is tested
  // the same way, but only for types 2 and 3, because a circular section needs no width.
  if (!(p.diameter > 0.0))
    return in.refuse("pipe %d of superlink %d needs a diameter (height) above 0", k, l);
  if (p.type != 1 && !(p.width > 0.0))
    return in.refuse("pipe %d of superlink %d needs a width above 0", k, l);
  return true;
}

// First pass: the three counts. 0 read, 9 too large, -1 refused.
int count_network(model_record* rec, superlink_lines& in) {
  // Raises the counters in the record without clearing them, so the caller must zero them first.
  // Superlinks are counted by their CONNECT lines, not by SLINK, and a number in the file may not
  // exceed the count found here.
  std::string line, key;
  // Wide enough that adding up many large int pipe counts cannot overflow before the test below.
  long long pipes_claimed = 0;
  const long long size = file_bytes_left(rec->storm_sewer_file);
  while (in.next(line)) {
    if (!next_token(key, line)) continue;
    if (key == "CONNECT") {
      ++rec->num_superlinks;
    } else if (key == "SJUNC") {
      ++rec->n_sjunc;
    } else if (key == "SLINK") {
      int l = 0, n = 0;
      if (!card_int(line, l) || !card_int(line, n))
        return in.refuse("SLINK needs a superlink number and a pipe count"), -1;
      if (n < 1) return in.refuse("superlink %d needs at least one pipe", l), -1;
      rec->slink_max_nodes = std::max(rec->slink_max_nodes, n);
      pipes_claimed += n;
      // The pipe counts decide how much read_network allocates, so they are held against the file
      // size first. A PIPE line carries its keyword and nine numbers, which takes more than 16
      // bytes, so a complete file passes. For 1000 bytes, 62 pipes (992) are accepted and 63
      // (1008) refused.
      if (pipes_claimed * 16 > size)
        return in.refuse("the SLINK pipe counts are more than the file describes"), -1;
    }
  }
  // The result 9 is positive, so setup_superlink does not treat it as an error already reported.
  // One of the three counts is then above 2000, hence above 1000 too, and the size tests there
  // store the status.
  const int d0 = std::max({rec->n_sjunc, rec->num_superlinks, rec->slink_max_nodes});
  if (d0 > max_dimension) {
    std::printf("MAX dimension of superlink arrays too big.  Problem with read routine.\n");
    return 9;
  }
  return 0;
}

// Second pass: every line into the network text. False after a refusal.
bool read_network(model_record* rec, superlink_lines& in, network_text& net) {
  // Sized from the first pass over the same file; the range checks below keep each number inside
  // these vectors.
  net.juncs.assign(rec->n_sjunc + 1, junction_text{});
  net.links.assign(rec->num_superlinks + 1, superlink_text{});
  std::string line, key;
  // 0 outside a block. An SLINK line opens it and the PIPE line with the highest number closes it.
  // NODE and PIPE lines met while it is 0 are skipped without a message, so a node placed after
  // the last pipe is reported as not given by the check at the end.
  int block = 0;  // superlink whose NODE and PIPE lines are being read
  while (in.next(line)) {
    if (!next_token(key, line)) continue;
    if (key == "CONNECT") {
      int l = 0, us = 0, ds = 0;
      if (!card_int(line, l) || !card_int(line, us) || !card_int(line, ds))
        return in.refuse("CONNECT needs a superlink and its two superjunctions");
      if (l < 1 || l > rec->num_superlinks)
        return in.refuse("superlink %d is outside 1..%d", l, rec->num_superlinks);
      superlink_text& s = net.links[l];
      // There are as many CONNECT lines as superlinks. With each number in range and none
      // repeated, every superlink ends up connected, so no later check for it is needed. The same
      // reasoning covers the superjunctions and their SJUNC lines.
      if (s.connected) return in.refuse("superlink %d is connected twice", l);
      for (int j : {us, ds})
        if (j < 1 || j > rec->n_sjunc)
          return in.refuse("superlink %d ends at superjunction %d, not one of 1..%d", l, j,
                           rec->n_sjunc);
      if (us == ds) return in.refuse("superlink %d starts and ends at superjunction %d", l, us);
      s.connected = true;
      s.us = us;
      s.ds = ds;
    } else if (key == "SJUNC") {
      int j = 0;
      if (!card_int(line, j)) return in.refuse("SJUNC needs a superjunction number");
      if (j < 1 || j > rec->n_sjunc)
        return in.refuse("superjunction %d is outside 1..%d", j, rec->n_sjunc);
      if (net.juncs[j].given) return in.refuse("superjunction %d is given twice", j);
      if (!read_point(in, line, net.juncs[j], "SJUNC")) return false;
      const junction_text& p = net.juncs[j];
      // Only grates (1 to 9) and type 888 exchange water with a grid cell, so other types may
      // carry any row and column. For type 999 the two numbers are a channel link and node, which
      // connect_superlink_outlets checks.
      if (needs_cell(p.inlet) && cell_at(rec, p.i, p.j) == 0)
        return in.refuse("the inlet cell (%d, %d) of superjunction %d is outside the watershed",
                         p.i, p.j, j);
      warn_elevations(p, 0, j);
    } else if (key == "SLINK") {
      int l = 0, n = 0;
      if (!card_int(line, l) || !card_int(line, n))
        return in.refuse("SLINK needs a superlink number and a pipe count");
      if (l < 1 || l > rec->num_superlinks)
        return in.refuse("superlink %d is outside 1..%d", l, rec->num_superlinks);
      superlink_text& s = net.links[l];
      // A pipe count is at least 1 by the first pass, so a nonzero value means the SLINK line was
      // already seen.
      if (s.pipes != 0) return in.refuse("superlink %d has two SLINK lines", l);
      s.pipes = n;
      // n pipes have n + 1 nodes, and entry 0 is unused, hence n + 2 entries here and n + 1 for
      // the pipes.
      s.nodes.assign(n + 2, node_text{});
      s.pipe.assign(n + 1, pipe_text{});
      block = l;
    } else if (key == "NODE" && block != 0) {
      superlink_text& s = net.links[block];
      int k = 0;
      if (!card_int(line, k)) return in.refuse("NODE needs a node number");
      if (k < 1 || k > s.pipes + 1)
        return in.refuse("node %d of superlink %d is outside 1..%d", k, block, s.pipes + 1);
      if (s.nodes[k].given) return in.refuse("node %d of superlink %d is given twice", k, block);
      if (!read_point(in, line, s.nodes[k], "NODE")) return false;
      const node_text& p = s.nodes[k];
      if (needs_cell(p.inlet) && cell_at(rec, p.i, p.j) == 0)
        return in.refuse("the inlet cell (%d, %d) of node %d of superlink %d is outside the "
                         "watershed",
                         p.i, p.j, k, block);
      warn_elevations(p, block, k);
    } else if (key == "PIPE" && block != 0) {
      superlink_text& s = net.links[block];
      int k = 0;
      if (!card_int(line, k)) return in.refuse("PIPE needs a pipe number");
      if (k < 1 || k > s.pipes)
        return in.refuse("pipe %d of superlink %d is outside 1..%d", k, block, s.pipes);
      pipe_text& p = s.pipe[k];
      if (p.given) return in.refuse("pipe %d of superlink %d is given twice", k, block);
      double v[7];
      if (!card_int(line, p.type) || !read_reals(line, v, 7))
        return in.refuse("PIPE needs a section type, a diameter, a width, a slope, a roughness, a "
                         "length, a conductivity and a drain spacing");
      p.given = true;
      p.diameter = v[0];
      p.width = v[1];
      p.slope = v[2];
      p.roughness = v[3];
      p.length = v[4];
      p.conductivity = v[5];
      p.spacing = v[6];
      if (!check_pipe(in, p, k, block)) return false;
      // One leaking pipe anywhere is enough: the flag makes the grid-pipe file compulsory and
      // switches on the tile inflow in superlink_solver.
      if (p.conductivity > 0.0) rec->leaky_pipes_flag = 1;
      // Closes the block on the highest pipe number, not on the count of PIPE lines seen. The
      // pipes of a block may come in another order only if this one is last.
      if (k == s.pipes) block = 0;
    }
  }
  // Every superlink complete: an SLINK block with all its nodes and pipes.
  for (int l = 1; l <= rec->num_superlinks; ++l) {
    // Gaps inside a block show up only once the whole file is read, so these messages name the
    // superlink and node or pipe, not a line.
    const superlink_text& s = net.links[l];
    const char* name = rec->storm_sewer_file.name.c_str();
    if (s.pipes == 0)
      return fail_input(4000, "Error in the file %s: superlink %d has no SLINK block.\n", name, l),
             false;
    for (int k = 1; k <= s.pipes + 1; ++k)
      if (!s.nodes[k].given)
        return fail_input(4000, "Error in the file %s: node %d of superlink %d is not given.\n",
                          name, k, l),
               false;
    for (int k = 1; k <= s.pipes; ++k)
      if (!s.pipe[k].given)
        return fail_input(4000, "Error in the file %s: pipe %d of superlink %d is not given.\n",
                          name, k, l),
               false;
  }
  return true;
}

// Grading targets from a pipe end: 10, 20, 50, then 100 m.
double grade_size(int stage) {
  static constexpr double sizes[] = {10.0, 20.0, 50.0, 100.0};
  // Stages past the table stay at 100 m, so callers may keep raising the stage; stage 5 also gives
  // 100.
  return sizes[std::min(stage, 3)];
}

// Computational lengths of a pipe of length L graded from both of its ends,
// the grading starting at the given stage (0 for 10 m), upstream first. The
// list stops growing past limit + 1 pieces.
std::vector<double> grade_pipe_both_ends(double L, int stage, int limit) {
  // Pieces are cut from both ends while rest holds the uncut middle. Front runs downstream; back
  // is collected from the downstream end and turned round at the close. The pieces add up to L.
  // For L = 500: 10, 20 and 50 come off each end, leaving 340; 100 goes to the back and 100 to the
  // front, leaving 140. The result is 10, 20, 50, 100, 140, 100, 50, 20, 10.
  std::vector<double> front, back;
  double rest = L;
  // Bounds memory and time for an absurdly long pipe. The list may pass the limit slightly on
  // purpose: the count then exceeds max_network_count and the network is refused instead of being
  // silently coarsened.
  auto full = [&]() { return static_cast<int>(front.size() + back.size()) > limit; };
  for (;; ++stage) {
    const double s = grade_size(stage);
    if (stage == 0) {
      if (rest <= s) break;
      // Too short for two end pieces and a middle of at least the same size, so it is halved: 25 m
      // becomes 12.5 and 12.5, while 30 m goes on to 10, 10, 10.
      if (rest < 3.0 * s) {
        front.push_back(rest / 2.0);
        rest /= 2.0;
        break;
      }
    } else if (stage < 3) {
      // The middle stays whole when it cannot give two pieces of this size. For 100 m, 10 and 20
      // come off each end, and the 40 left is below 2 x 50, giving 10, 20, 40, 20, 10.
      if (rest < 2.0 * s) break;
      // Halving also applies at 20 and 50 m: 70 m leaves 50 after the 10 m pieces, giving 10, 25,
      // 25, 10.
      if (rest < 3.0 * s) {
        front.push_back(rest / 2.0);
        rest /= 2.0;
        break;
      }
    } else {
      // Long middles: 100-m pieces from upstream, one 100-m piece at the
      // downstream side, the last upstream piece taking the remainder.
      if (rest < 2.0 * s) break;
      back.push_back(s);
      rest -= s;
      while (rest >= 2.0 * s && !full()) {
        front.push_back(s);
        rest -= s;
      }
      break;
    }
    front.push_back(s);
    back.push_back(s);
    rest -= 2.0 * s;
    if (full()) break;
  }
  // The remainder is added on each way out of the loop, so no length is lost and the list has at
  // least one piece.
  front.push_back(rest);
  front.insert(front.end(), back.rbegin(), back.rend());
  return front;
}

// Computational lengths of a pipe of length L graded from one end only, from
// that end outwards, starting at the given stage.
std::vector<double> grade_pipe_one_end(double L, int stage, int limit) {
  // The first entry lies at the graded end; a caller grading the downstream end must reverse the
  // list. For 100 m from stage 0: 10, then 20, and the remaining 70 is below 2 x 50, giving 10,
  // 20, 70.
  std::vector<double> pieces;
  double rest = L;
  for (;; ++stage) {
    const double s = grade_size(stage);
    // Requiring twice the size keeps the remainder at least as long as the piece just cut, so no
    // short sliver is left inside the pipe.
    if (rest < 2.0 * s || static_cast<int>(pieces.size()) > limit) break;
    pieces.push_back(s);
    rest -= s;
  }
  pieces.push_back(rest);
  return pieces;
}

}  // namespace

// The computational lengths of every input pipe of a superlink: short pieces
// at both ends, growing 10, 20, 50 and 100 m inwards; the interior pipes stay
// whole. A pipe shorter than twice the current size at an end stays whole
// and the grading goes on in the next pipe with the next size.
std::vector<std::vector<double>> grade_superlink(const std::vector<double>& lengths, int limit) {
  const int n = static_cast<int>(lengths.size());
  std::vector<std::vector<double>> pieces(n);
  double total = 0.0;
  for (int k = 0; k < n; ++k) {
    // Whole pipes are the default; the code below replaces the entries of at most two pipes.
    pieces[k] = {lengths[k]};
    total += lengths[k];
  }
  if (n == 0 || total <= 10.0) return pieces;
  if (n == 1) {
    pieces[0] = grade_pipe_both_ends(lengths[0], 0, limit);
    return pieces;
  }
  // One walk goes down from the upstream end and one up from the downstream end. Each passes pipes
  // shorter than twice the current size and moves to the next size per pipe passed, so the stage
  // counts the short pipes skipped on that side.
  int first = 0, stage_up = 0;
  while (first < n && lengths[first] < 2.0 * grade_size(stage_up)) ++first, ++stage_up;
  int last = n - 1, stage_down = 0;
  while (last >= 0 && lengths[last] < 2.0 * grade_size(stage_down)) --last, ++stage_down;
  const bool up_found = first < n, down_found = last >= 0;
  if (!up_found && !down_found) return pieces;  // every pipe short: all stay whole
  // Two different long pipes: each is graded from its outer end only. Lengths 200, 12, 300 give
  // 10, 20, 50, 120, then 12 whole, then 120, 100, 50, 20, 10.
  if (up_found && down_found && first < last) {
    pieces[first] = grade_pipe_one_end(lengths[first], stage_up, limit);
    std::vector<double> down = grade_pipe_one_end(lengths[last], stage_down, limit);
    pieces[last].assign(down.rbegin(), down.rend());
  } else {
    // One long pipe between short ones, graded from both of its ends; when
    // the two walks cross, the longer of the pipes where they stopped.
    int k = up_found ? first : last;
    if (up_found && down_found && lengths[last] > lengths[first]) k = last;
    // The finer of the two stages is used for both ends. Lengths 15, 300, 12 stop both walks at
    // the middle pipe with stage 1, giving 20, 50, 160, 50, 20. Lengths 15, 30 stop only the
    // downstream walk, at stage 0, so the 30 becomes 10, 10, 10.
    pieces[k] = grade_pipe_both_ends(lengths[k], std::min(stage_up, stage_down), limit);
  }
  return pieces;
}

namespace {

void grade_network(network_text& net, int limit) {
  for (std::size_t l = 1; l < net.links.size(); ++l) {
    superlink_text& s = net.links[l];
    std::vector<double> lengths;
    for (int k = 1; k <= s.pipes; ++k) lengths.push_back(s.pipe[k].length);
    s.pieces = grade_superlink(lengths, limit);
    s.computational = 0;
    // Each input pipe gives at least one piece, so this count is never below the pipe count as
    // read.
    for (const auto& p : s.pieces) s.computational += static_cast<int>(p.size());
  }
}

// Here c is a computational node number; without grading it equals the number in the file.
void copy_point(model_record* rec, int c, int l, const node_text& p) {
  rec->node_ground_elev[c][l] = p.ground;
  rec->slink_node_Zinv[c][l] = p.invert;
  rec->As[c][l] = p.area;
  rec->inlet_type[c][l] = p.inlet;
  rec->superlink_node_i[c][l] = p.i;
  rec->superlink_node_j[c][l] = p.j;
  rec->grate_sidelength_node[c][l] = p.grate_side;
  rec->grate_dia_node[c][l] = p.grate_dia;
}

// The length is left out because the pieces of one pipe share everything except their length,
// which store_network writes to dxc.
void copy_pipe(model_record* rec, int c, int l, const pipe_text& p) {
  rec->sec_type[c][l] = p.type;
  rec->diameter[c][l] = p.diameter;
  rec->width[c][l] = p.width;
  rec->S0[c][l] = p.slope;
  rec->M_n[c][l] = p.roughness;
  rec->superlink_pipe_conductivity[c][l] = p.conductivity;
  rec->drain_spacing[c][l] = p.spacing;
}

// The network arrays sized by what they hold, filled in computational numbering.
void store_network(model_record* rec, const network_text& net, bool graded) {
  // Row 0 of inlet_type is indexed by superjunction while the other rows are indexed by superlink,
  // so the columns must cover the larger of the two counts.
  const int cols = std::max(rec->num_superlinks, rec->n_sjunc);
  // By now slink_max_nodes is the largest computational pipe count, so the rows reach its last
  // node. Arrays in input numbering, such as dx and otc_node, fit as well, since input counts are
  // not larger.
  const int node_rows = rec->slink_max_nodes + 2;
  const int d = rec->superlink_dim;
  for (auto* a : {&rec->sjunc_ground_elev, &rec->sjunc_invert, &rec->sjunc_area,
                  &rec->sjunc_grate_side, &rec->sjunc_grate_dia, &rec->sjunc_head,
                  &rec->superlink_junc_q})
    a->alloc(d, "superjunction");
  for (auto* a : {&rec->superjunct_i, &rec->superjunct_j, &rec->bound, &rec->superlink_junc_gnum,
                  &rec->us_sjunc, &rec->ds_sjunc, &rec->nnodes, &rec->superlink_cnodes})
    a->alloc(d, "superlink");
  for (auto* a : {&rec->node_ground_elev, &rec->slink_node_Zinv, &rec->As,
                  &rec->grate_sidelength_node, &rec->grate_dia_node, &rec->slink_node_depth,
                  &rec->Q_node, &rec->flow_to_superlink, &rec->diameter, &rec->width, &rec->S0,
                  &rec->M_n, &rec->dx, &rec->dxc, &rec->superlink_pipe_conductivity,
                  &rec->drain_spacing})
    a->alloc(node_rows, cols, "superlink node");
  for (auto* a : {&rec->inlet_type, &rec->superlink_node_i, &rec->superlink_node_j,
                  &rec->superlink_node_gnum, &rec->sec_type})
    a->alloc(node_rows, cols, "superlink node");
  if (graded) {
    rec->otc_node.alloc(node_rows, cols, "otc_node");
    rec->otc_pipe.alloc(node_rows, cols, "otc_pipe");
  }

  for (int j = 1; j <= rec->n_sjunc; ++j) {
    const junction_text& p = net.juncs[j];
    rec->sjunc_ground_elev[j] = p.ground;
    rec->sjunc_invert[j] = p.invert;
    rec->sjunc_area[j] = p.area;
    rec->inlet_type[0][j] = p.inlet;
    rec->superjunct_i[j] = p.i;
    rec->superjunct_j[j] = p.j;
    rec->sjunc_grate_side[j] = p.grate_side;
    rec->sjunc_grate_dia[j] = p.grate_dia;
    // Types 888 and 999 are boundaries too, being above 11; grates and type 10 are not.
    // superlink_solver books outfall discharge only at superjunctions marked here.
    rec->bound[j] = p.inlet >= 11 ? 1 : 0;
  }
  for (int l = 1; l <= rec->num_superlinks; ++l) {
    const superlink_text& s = net.links[l];
    rec->us_sjunc[l] = s.us;
    rec->ds_sjunc[l] = s.ds;
    // Stays in input numbering even when graded; superlink_cnodes holds the count that goes with
    // dxc and the copied sections.
    rec->nnodes[l] = s.pipes;
    for (int k = 1; k <= s.pipes; ++k) rec->dx[k][l] = s.pipe[k].length;
    if (!graded) {
      rec->superlink_cnodes[l] = s.pipes;
      for (int k = 1; k <= s.pipes + 1; ++k) copy_point(rec, k, l, s.nodes[k]);
      for (int k = 1; k <= s.pipes; ++k) {
        copy_pipe(rec, k, l, s.pipe[k]);
        rec->dxc[k][l] = s.pipe[k].length;
      }
      continue;
    }
    rec->superlink_cnodes[l] = s.computational;
    // One counter serves nodes and pipes, because computational pipe c runs from node c to node c
    // + 1. With 4 and 5 pieces for two input pipes, their input nodes land on 1, 5 and 10, and
    // there are 9 computational pipes.
    int c = 1;
    for (int k = 1; k <= s.pipes; ++k) {
      const node_text& up = s.nodes[k];
      const node_text& down = s.nodes[k + 1];
      const double length = s.pipe[k].length;
      rec->otc_node[k][l] = c;
      rec->otc_pipe[k][l] = c;
      copy_point(rec, c, l, up);
      double along = 0.0;
      const std::vector<double>& pieces = s.pieces[k - 1];
      for (std::size_t q = 0; q < pieces.size(); ++q, ++c) {
        copy_pipe(rec, c, l, s.pipe[k]);
        rec->dxc[c][l] = pieces[q];
        along += pieces[q];
        // The last piece ends at the next input node, which copy_point fills in the next round or
        // after the loop, so only interior ends are interpolated.
        if (q + 1 < pieces.size()) {
          // An internal node: elevations along the pipe, no manhole and no inlet.
          const double share = along / length;
          // Linear in distance, using the input nodes' elevations and not the slope from the PIPE
          // line. With inverts of 100 and 98 m on a 100 m pipe, the node 30 m along gets 99.4 m.
          rec->node_ground_elev[c + 1][l] = up.ground - (up.ground - down.ground) * share;
          rec->slink_node_Zinv[c + 1][l] = up.invert - (up.invert - down.invert) * share;
        }
      }
    }
    // After the loop c is one past the last pipe, which is the number of the downstream end node.
    rec->otc_node[s.pipes + 1][l] = c;
    copy_point(rec, c, l, s.nodes[s.pipes + 1]);
  }
}

// The grid-pipe file: the cells under which leaky pipes and tile drains lie.
// False after a refusal or a format error.
bool read_grid_pipe(model_record* rec) {
  // Two passes: the first takes the NUMPIPES values to size the tables, the second fills them from
  // the CELLIJ and SPIPE lines. It needs nnodes, so store_network must have run.
  file_handle& h = rec->grid_pipe_file;
  chan_lines in(h);
  std::string line, first;
  rec->num_pipe_cells = 0;
  rec->max_pipes_per_cell = 0;
  auto finished = [&]() {
    std::printf("Finished reading gridpipe file.\n");
    return true;
  };
  // Lines are counted here because they are read past the `in` object, whose refusals quote
  // line_no.
  auto next = [&](std::string& l) {
    if (!read_whole_line(h, l)) return false;
    ++in.line_no;
    return true;
  };
  // Only the first 12 characters are compared, so a longer first word with this beginning is
  // accepted. A wrong header is not fatal: the function returns true with num_pipe_cells at 0.
  if (!next(line) || !next_token(first, line) || first.compare(0, 12, "GRIDPIPEFILE") != 0) {
    std::printf("The gridpipe file format is invalid\n");
    return finished();
  }
  int n = 0;
  if (!next(line) || gridpipe_keyword(line) != 0)
    return fail_input(4000,
                      "The second card in the grid-pipe file must be PIPECELLS\n"
                      "File format error, program terminating.\n"),
           false;
  if (!card_int(line, n)) return in.refuse("PIPECELLS needs a whole number");
  if (n < 1)
    return fail_input(4000,
                      "The number of PIPECELLS in the gridpipe (.gpi) file\n"
                      "must be greater than 0.  File format error, program terminating\n"),
           false;
  // Checked before the first allocation, so a mistyped count cannot demand a huge array.
  if (n > file_bytes_left(h)) return in.refuse("PIPECELLS %d is more than the file describes", n);
  rec->gpi_ncellsingrid.alloc(n, "gpi_ncellsingrid");
  const long long size = file_bytes_left(h);
  int cells = 0;
  const int header_lines = in.line_no;
  while (next(line)) {
    if (gridpipe_keyword(line) != 2) continue;
    int p = 0;
    if (!card_int(line, p) || p < 0) return in.refuse("NUMPIPES needs a whole number of 0 or more");
    if (p > size) return in.refuse("NUMPIPES %d is more than the file describes", p);
    // The nth NUMPIPES line belongs to the nth CELLIJ line; the cells are matched by order alone.
    if (++cells > n) return in.refuse("more NUMPIPES lines than PIPECELLS (%d)", n);
    rec->gpi_ncellsingrid[cells] = p;
    rec->max_pipes_per_cell = std::max(rec->max_pipes_per_cell, p);
  }
  // At least one column is allocated, even if each cell lists 0 pipes.
  const int slots = std::max(rec->max_pipes_per_cell, 1);
  // The product is formed in long long because two counts that each fit the file could overflow an
  // int when multiplied.
  if (static_cast<long long>(n + 1) * (slots + 1) > 50000000LL)
    return in.refuse("PIPECELLS %d by NUMPIPES %d is too large", n, slots);
  rec->gpi_link.alloc(n, slots, "gpi_link");
  rec->gpi_node.alloc(n, slots, "gpi_node");
  rec->gpi_pct.alloc(n, slots, "gpi_pct");
  rec->gpi_gnum.alloc(n, slots, "gpi_gnum");
  // The header cards were checked in the first pass, so they are read again only to step over them
  // and keep the line number right.
  in.rewind();
  for (int i = 0; i < header_lines; ++i) next(line);
  int cell = 0, slot = 0, gnum = 0;
  // A cell with fewer SPIPE lines than its NUMPIPES would leave pipes that drain nothing.
  auto cell_complete = [&]() {
    // Called when the next CELLIJ opens and once more after the loop, as nothing else would check
    // the last cell. Cell 0 means none is open yet.
    if (cell == 0 || slot >= rec->gpi_ncellsingrid[cell]) return true;
    return in.refuse("cell %d has fewer SPIPE lines (%d) than its NUMPIPES (%d)", cell, slot,
                     rec->gpi_ncellsingrid[cell]);
  };
  while (next(line)) {
    const int code = gridpipe_keyword(line);
    if (code == 1) {
      if (!cell_complete()) return false;
      int row = 0, col = 0;
      if (!card_int(line, row) || !card_int(line, col))
        return in.refuse("CELLIJ needs a row and a column");
      if (++cell > n) return in.refuse("more CELLIJ lines than PIPECELLS (%d)", n);
      // Kept for the SPIPE lines that follow, which carry no cell of their own.
      gnum = cell_at(rec, row, col);
      if (gnum == 0) return in.refuse("CELLIJ cell (%d, %d) is outside the watershed", row, col);
      slot = 0;
    } else if (code == 3) {
      if (cell == 0) return in.refuse("SPIPE comes before any CELLIJ line");
      if (++slot > rec->gpi_ncellsingrid[cell])
        return in.refuse("cell %d has more SPIPE lines than its NUMPIPES (%d)", cell,
                         rec->gpi_ncellsingrid[cell]);
      int link = 0, node = 0;
      double share = 0.0;
      if (!card_int(line, link) || !card_int(line, node) || !card_real(line, share))
        return in.refuse("SPIPE needs a superlink, a node and a share");
      if (link < 1 || link > rec->num_superlinks)
        return in.refuse("superlink %d of SPIPE is outside 1..%d", link, rec->num_superlinks);
      // Node numbers here are those of the superlink file, up to pipes + 1, not the computational
      // ones.
      if (node < 1 || node > rec->nnodes[link] + 1)
        return in.refuse("node %d of SPIPE is outside 1..%d of superlink %d", node,
                         rec->nnodes[link] + 1, link);
      // A negative share would drain water into the aquifer.
      if (!(share >= 0.0)) return in.refuse("the share %g of SPIPE is below 0", share);
      rec->gpi_link[cell][slot] = link;
      rec->gpi_node[cell][slot] = node;
      rec->gpi_pct[cell][slot] = share;
      rec->gpi_gnum[cell][slot] = gnum;
    }
  }
  if (!cell_complete()) return false;
  // Set only after the whole file has passed, so a refused file leaves the count at 0.
  rec->num_pipe_cells = n;
  return finished();
}

// What the link/node output reads of the network.
void publish_network(model_record* rec) {
  // Must come last in the setup, once the network arrays and superlink_tile_flow have been
  // allocated. Without grading the two otc arrays were not allocated by store_network.
  pipe_linknode_view& v = rec->pipe_linknode;
  v.num_superlinks = rec->num_superlinks;
  v.pipe_count = rec->nnodes;
  v.pipe_flow = rec->Q_node;
  v.node_head = rec->slink_node_depth;
  v.tile_flow = rec->superlink_tile_flow;
  v.has_tile_drains = rec->leaky_pipes_flag;
  v.otc_node = rec->otc_node;
  v.otc_pipe = rec->otc_pipe;
}

}  // namespace

// Case does not matter, and the word is removed so that the caller can read the values behind it.
// " CELLIJ 3 7" returns 1 and leaves " 3 7". A blank line or unknown word returns 4, which the
// reading loops ignore.
int gridpipe_keyword(std::string& line) {
  std::size_t start = line.find_first_not_of(" \t\n");
  if (start == std::string::npos) {
    line.clear();
    return 4;
  }
  std::size_t end = line.find_first_of(" \t\n", start);
  if (end == std::string::npos) end = line.size();
  std::string word = line.substr(start, end - start);
  lower_case(word);
  line.erase(0, end);
  // The position in this list is the return code that read_grid_pipe compares with, so the order
  // must not change.
  static const char* const words[] = {"pipecells", "cellij", "numpipes", "spipe"};
  for (int i = 0; i < 4; ++i)
    if (word == words[i]) return i;
  return 4;
}

// Returns -1 when a message has already been issued, 9 when the raw counts are too large, and 0
// otherwise. A 0 does not prove that the arrays exist: the size limits below also return 0 before
// storing anything.
int read_superlink_file(model_record* rec) {
  superlink_lines in(rec->storm_sewer_file);
  // count_network adds to these, and read_network only ever raises the leaky flag.
  rec->n_sjunc = rec->num_superlinks = rec->slink_max_nodes = rec->superlink_dim = 0;
  rec->leaky_pipes_flag = 0;
  const int counted = count_network(rec, in);
  if (counted != 0) return counted;
  if (rec->n_sjunc < 1 || rec->num_superlinks < 1) {
    fail_input(4000,
               "Error in the file %s: a pipe network needs at least one superjunction (SJUNC) and "
               "one superlink (CONNECT); the file has %d and %d.\n",
               rec->storm_sewer_file.name.c_str(), rec->n_sjunc, rec->num_superlinks);
    return -1;
  }
  in.rewind();
  network_text net;
  if (!read_network(rec, in, net)) return -1;
  const bool graded = rec->superlink_c_opt != 0;
  int largest = rec->slink_max_nodes;
  if (graded) {
    grade_network(net, max_network_count);
    largest = 0;
    for (int l = 1; l <= rec->num_superlinks; ++l)
      largest = std::max(largest, net.links[l].computational);
  }
  // Without grading, 40 superjunctions, 12 superlinks and at most 5 pipes give a work size of 42.
  int d = std::max({rec->n_sjunc, rec->num_superlinks, rec->slink_max_nodes}) + 2;
  if (graded && largest > d) d = largest + 2;
  // From here on this is the computational count; store_network sizes its rows by it and
  // setup_superlink tests it against the limit.
  rec->slink_max_nodes = largest;
  rec->superlink_dim = d;
  // No array is allocated on this path, so setup_superlink must repeat the same tests before it
  // touches any of them. Change both places together.
  if (rec->n_sjunc > max_network_count || rec->slink_max_nodes > max_network_count ||
      rec->num_superlinks > max_network_count)
    return 0;  // refused by the size limits
  store_network(rec, net, graded);
  // The file is left unread when no pipe leaks, even if it was opened.
  if (rec->leaky_pipes_flag && rec->grid_pipe_file.is_open() && !read_grid_pipe(rec)) return -1;
  return 0;
}

// Reports failure only through the global status, so the caller has to look there. Later calls
// return at once after the network has been read.
void setup_superlink(model_record* rec) {
  if (!rec->storm_sewer_flag || rec->superlink_network_read) return;
  file_handle& net = rec->storm_sewer_file;
  if (!file_open("r", net, rec->storm_sewer_file_name)) {
    store_status(4, "superlink input file", rec->storm_sewer_file_name);
    return;
  }
  // Only a notice at this point, since whether the file is needed is unknown until the pipes'
  // conductivities have been read.
  if (rec->grid_pipe_file_name[0] == '\0' ||
      !file_open("r", rec->grid_pipe_file, rec->grid_pipe_file_name))
    std::printf("\n No grid pipe file found");
  // Set before the read, so a file that was refused is not read a second time.
  rec->superlink_network_read = 1;
  const int result = read_superlink_file(rec);
  // Remembered because the handle is closed before the test for leaky pipes.
  const bool grid_pipe_open = rec->grid_pipe_file.is_open();
  file_close(net);
  if (grid_pipe_open) file_close(rec->grid_pipe_file);
  if (result < 0) return;  // the message and status 4000 are set
  if (rec->leaky_pipes_flag && !grid_pipe_open && result == 0) {
    std::printf(
        "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
        "file in your project file");
    store_status(4, "tile drain grid pipe", rec->grid_pipe_file_name);
    return;
  }
  if (!quiet_setup(rec))
    std::printf("read superlink pipe file, %d junctions, %d links\n", rec->n_sjunc,
                rec->num_superlinks);
  // These tests guard the allocations and loops below, which need the arrays that store_network
  // allocates only within the limits.
  if (rec->n_sjunc > max_network_count) return store_status(99);
  if (rec->slink_max_nodes > max_network_count) return store_status(100);
  if (rec->num_superlinks > max_network_count) return store_status(101);

  rec->superlink_tile_flow.alloc(rec->slink_max_nodes + 2, rec->num_superlinks + 1,
                                 "superlink_tile_flow");
  rec->cell_tile_flux.alloc(rec->num_active_cells, "cell_tile_flux");
  rec->cell_tile_volume.alloc(rec->num_active_cells, "cell_tile_volume");
  // The outfall volumes of every network, with or without channels (the
  // outfall ties to the channel nodes are made only with channels).
  const int d = rec->superlink_dim;
  rec->superlink_chan_con_node.alloc(d, "superlink_chan_con_node");
  rec->superlink_chan_con_link.alloc(d, "superlink_chan_con_link");
  rec->sjunc_chan_volume.alloc(d, "sjunc_chan_volume");
  rec->sjunc_surface_volume.alloc(d, "sjunc_surface_volume");
  // An outfall into a channel needs the channel network: without one its
  // water would leave the pipes for nowhere.
  if (!rec->chan_explic)
    for (int j = 1; j <= rec->n_sjunc; ++j)
      if (rec->inlet_type[0][j] == 999) {
        fail_input(4000,
                   "Error in the file %s: superjunction %d is an outfall into a channel (inlet type "
                   "999), but the project routes no channels (CHAN_EXPLIC).\n",
                   rec->storm_sewer_file.name.c_str(), j);
        return;
      }

  // Cells of the junctions (a channel outfall: the stream cell of its channel
  // link and node) and of the nodes.
  for (int j = 1; j <= rec->n_sjunc; ++j) {
    if (rec->inlet_type[0][j] != 999) {
      // Becomes 0 when the position is off the grid or outside the mask, and superlink_solver then
      // exchanges no water with the ground there.
      rec->superlink_junc_gnum[j] = cell_at(rec, rec->superjunct_i[j], rec->superjunct_j[j]);
      continue;
    }
    // For a channel outfall superjunct_i and superjunct_j are a link and a node, so the stream
    // table is searched for that pair. If several cells hold it the last one wins; if none does,
    // the number stays 0.
    int gnum = 0;
    for (int c = 1; c <= rec->num_stream_cells && rec->gst_ncellsingrid.data() != nullptr; ++c)
      for (int e = 1; e <= rec->gst_ncellsingrid[c]; ++e)
        if (rec->gst_link[c][e] == rec->superjunct_i[j] && rec->gst_node[c][e] == rec->superjunct_j[j])
          gnum = rec->gst_gnum[c][e];
    rec->superlink_junc_gnum[j] = gnum;
  }
  // Runs over the computational nodes, one more than the pipes, because the solver's node loop
  // uses that numbering.
  for (int l = 1; l <= rec->num_superlinks; ++l)
    for (int k = 1; k <= rec->superlink_cnodes[l] + 1; ++k)
      rec->superlink_node_gnum[k][l] =
          cell_at(rec, rec->superlink_node_i[k][l], rec->superlink_node_j[k][l]);
  publish_network(rec);
}

void connect_superlink_outlets(model_record* rec) {
  // Needs the arrays from setup_superlink and returns quietly if that did not get far enough. It
  // also needs the channel network's link and node counts for the range check.
  if (!rec->storm_sewer_flag || rec->superjunct_i.data() == nullptr ||
      rec->superlink_chan_con_node.data() == nullptr)
    return;
  for (int j = 1; j <= rec->n_sjunc; ++j) {
    if (rec->inlet_type[0][j] != 999) continue;
    std::printf("superjunct_j %d\n", rec->superjunct_j[j]);
    std::printf("n_sjunc %d\n", rec->n_sjunc);
    std::printf("junc_coord %f\n", 0.0);
    std::printf("grateside %f\n", rec->sjunc_grate_side[j]);
    const int link = rec->superjunct_i[j], node = rec->superjunct_j[j];
    // superlink_channel_inflow finds its outfalls by this pair, so it must use the channel's own
    // link and node numbering.
    rec->superlink_chan_con_node[j] = node;
    rec->superlink_chan_con_link[j] = link;
    // A zero gets its own message saying which number is missing, ahead of the general range
    // check.
    if (node == 0 || link == 0) {
      if (node == 0)
        echo_message("Superlink outlet channel node not found, at superjunction " +
                     std::to_string(j) + "\n");
      if (link == 0)
        echo_message("Superlink outlet channel link not found, at superjunction " +
                     std::to_string(j) + "\n");
      fail_input(4000,
                 "Check your superlink input file to insure that superlink outlets\n"
                 "terminate on stream arcs.\n");
      return;
    }
    // The order matters: the link must be known to be in range, and nx to be allocated, before
    // nx[link] is read.
    if (link < 1 || link > rec->num_links || node < 1 || rec->nx.data() == nullptr ||
        node > rec->nx[link]) {
      fail_input(4000,
                 "Error in the file %s: superjunction %d discharges into channel link %d, node "
                 "%d, which the channel network does not have.\n",
                 rec->storm_sewer_file.name.c_str(), j, link, node);
      return;
    }
  }
}
