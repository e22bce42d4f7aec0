// Logical operators of the event analyzers: every node of every channel link
// is compared with a threshold (stage minus bed for a depth analyzer), one
// flag per node is kept, and the report lists the passing nodes or the values.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "output/analyzer.h"

namespace {

// The default case covers analyzer_equal as well as any unlisted kind, just as in compare, so the
// printed sign and the comparison made agree.
const char* comparison_sign(int kind) {
  switch (kind) {
    case analyzer_less: return "<";
    case analyzer_less_equal: return "<=";
    case analyzer_greater: return ">";
    case analyzer_greater_equal: return ">=";
    default: return "==";
  }
}

// Equality is exact, without a tolerance: a computed 0.30000000000000004 does not equal a
// threshold of 0.3. A NaN value fails under all five kinds.
bool compare(int kind, double v, double x) {
  switch (kind) {
    case analyzer_less: return v < x;
    case analyzer_less_equal: return v <= x;
    case analyzer_greater: return v > x;
    case analyzer_greater_equal: return v >= x;
    default: return v == x;
  }
}

// Writes the text to each chosen destination.
struct report_sink {
  std::FILE* file;
  bool console;
  // Formats into a fixed buffer, so output beyond 511 characters is cut off. Strings of open
  // length, such as array names, go through text instead.
  __attribute__((format(printf, 2, 3))) void put(const char* fmt, ...) const {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (file != nullptr) std::fputs(buf, file);
    if (console) std::fputs(buf, stdout);
  }
  void text(const std::string& s) const {
    if (file != nullptr) std::fputs(s.c_str(), file);
    if (console) std::fputs(s.c_str(), stdout);
  }
};

}  // namespace

// Keeps the nx pointer without copying the counts, so that array must stay in place while the
// operator is in use. A negative link count becomes 0, which leaves the loops of test and report
// empty.
void logical_OP::bind_network(int links, const int* nx, int nx_size, int stride,
                              const std::string& name) {
  links_ = links > 0 ? links : 0;
  nx_ = nx;
  nx_size_ = nx_size;
  stride_ = stride;
  name_ = name;
}

// Links count from 1. A link without an entry in nx_ has 0 nodes, so the node loops pass over it
// instead of reading outside the array.
int logical_OP::nodes_of(int link) const {
  if (nx_ == nullptr || link < 1 || link > nx_size_) return 0;
  return nx_[link] > 0 ? nx_[link] : 0;
}

bool logical_OP::flag(int link, int node) const {
  const int k = flag_index(link, node);
  return k >= 0 && k < static_cast<int>(flags_.size()) && flags_[k] != 0;
}

// Goes through all nodes even after one has passed, because report later reads the flag of every
// held node and must not find one from an earlier test.
bool logical_OP::test(int comparison_kind, double threshold, double now) {
  bool any = false;
  for (int i = 1; i <= links_; ++i)
    for (int j = 1; j <= nodes_of(i); ++j) {
      if (!holds(i, j)) continue;  // a node beyond the bound arrays is left out
      // For a two-dimensional array this call also stores the compared value, which report prints
      // later.
      const bool f = compare(comparison_kind, tested_value(i, j), threshold);
      flags_[flag_index(i, j)] = f ? 1 : 0;
      any = any || f;
    }
  char buf[128];
  // Kept for the heading of a logic report: kind 1 with threshold 1.5 gives "> 1.500000".
  std::snprintf(buf, sizeof buf, "%s %4.6lf", comparison_sign(comparison_kind), threshold);
  test_text_ = buf;
  last_test_time_ = now;
  return any;
}

void logical_OP::report(int flags, int event_code, std::FILE* file, double now) const {
  // The file counts as a destination only if its flag is set and a stream was given; with neither
  // file nor console the report ends before any text is built.
  const report_sink out{(flags & analyzer_out_file) ? file : nullptr,
                        (flags & analyzer_out_console) != 0};
  if (out.file == nullptr && !out.console) return;
  const std::string moment = analyzer_moment_text(event_code, now);
  if (flags & analyzer_out_logic)
    out.text("\n\nResults for logic test of the 2D stream array " + name_ + " at " + moment +
             ".  Nodes with values " + test_text_ + ":\n");
  else
    out.text("\n\nValues in the 2D stream array " + name_ + " at " + moment + ": \n");
  int passed = 0;
  int total = 0;
  for (int i = 1; i <= links_; ++i) {
    if (flags & analyzer_out_rows) out.put("%4d:", i);
    for (int j = 1; j <= nodes_of(i); ++j) {
      if (!holds(i, j)) continue;
      ++total;
      const bool f = flag(i, j);
      if (flags & analyzer_out_passing) {
        // In passing mode a failing node prints nothing, though it has already been counted in
        // total.
        if (!f) continue;
        ++passed;
        out.put("Link %3d, Node %3d", i, j);
        if (flags & analyzer_out_values)
          out.put(":  %14.6lf\n", reported_value(i, j));
        else
          out.put("\n");
      } else if (flags & (analyzer_out_logic | analyzer_out_values)) {
        out.put(f ? "[T, %6.4lf]" : "[F, %6.4lf]", reported_value(i, j));
      } else {
        out.put(f ? "T" : "F");
      }
    }
    if (flags & analyzer_out_rows) out.put("\n");
  }
  if (flags & analyzer_out_logic)
    out.put("====> %d out of %d nodes passed the logic test.\n", passed, total);
}

void st1d_logical_OP::bind(const double* values, int value_count, int links, const int* nx,
                           int nx_size, int stride, const std::string& name) {
  bind_network(links, nx, nx_size, stride, name);
  values_ = values;
  value_count_ = value_count;
  // Indexes run to links_ * stride + stride - 1, since row 0 is unused but present. With 3 links
  // and a stride of 10 that makes 40 flags.
  const long long size = static_cast<long long>(stride > 0 ? stride : 0) * (links_ + 1);
  flags_.assign(static_cast<std::size_t>(size), 0);
}

// The node must stay below the stride, or its index would fall into the next link's row: with a
// stride of 10, node 10 of link 1 would be node 0 of link 2.
bool st1d_logical_OP::holds(int link, int node) const {
  const long long k = node + static_cast<long long>(link) * stride_;
  return values_ != nullptr && node < stride_ && k < value_count_ &&
         k < static_cast<long long>(flags_.size());
}

double st1d_logical_OP::tested_value(int link, int node) { return values_[node + link * stride_]; }
double st1d_logical_OP::reported_value(int link, int node) const {
  return values_[node + link * stride_];
}

void st2d_logical_OP::bind(const double* const* values, int node_rows, int link_cols, int links,
                           const int* nx, int nx_size, int stride, const std::string& name) {
  bind_network(links, nx, nx_size, stride, name);
  values_ = values;
  node_rows_ = node_rows;
  link_cols_ = link_cols;
  // Room for nodes 0..stride and links 0..links_. With 4 links, node 3 of link 2 has index 3 * 5 +
  // 2 = 17. The flags and the tested values share this index.
  const std::size_t size =
      static_cast<std::size_t>(stride > 0 ? stride + 1 : 0) * static_cast<std::size_t>(links_ + 1);
  flags_.assign(size, 0);
  tested_.assign(size, 0.0);
}

void st2d_logical_OP::second_operand(int operation, const double* const* operand, int node_rows,
                                     int link_cols) {
  operation_ = operation;
  operand_ = operand;
  operand_rows_ = node_rows;
  operand_cols_ = link_cols;
}

// With a second operand both arrays must hold the node, since tested_value reads the two at the
// same place.
bool st2d_logical_OP::holds(int link, int node) const {
  if (values_ == nullptr || node > stride_ || node > node_rows_ || link > link_cols_) return false;
  if (operand_ != nullptr && operation_ != analyzer_no_operation &&
      (node > operand_rows_ || link > operand_cols_))
    return false;
  return true;
}

// Stores the combined value as it compares it, so test must run before report.
double st2d_logical_OP::tested_value(int link, int node) {
  double v = values_[node][link];
  if (operand_ != nullptr) {
    const double w = operand_[node][link];
    switch (operation_) {
      case analyzer_add: v += w; break;
      case analyzer_subtract: v -= w; break;
      case analyzer_multiply: v *= w; break;
      case analyzer_divide: v = w == 0.0 ? 9999.99 : v / w; break;
      default: break;
    }
  }
  tested_[flag_index(link, node)] = v;
  return v;
}

// Returns the value of the last test, even if the channel arrays have changed since.
double st2d_logical_OP::reported_value(int link, int node) const {
  return tested_[flag_index(link, node)];
}
