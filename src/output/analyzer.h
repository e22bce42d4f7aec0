// Event analyzers: each watches one channel array, compares every node of
// every link with a threshold at chosen moments of the run (timed, event
// start or end, start or end of the simulation, a stopped run) and reports
// the passing nodes or the values on the console and/or into its own file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/base.h"

struct model_record;

// Comparison kinds of the analyzer line; kinds 5..9 never evaluate.
constexpr int analyzer_less = 0;
constexpr int analyzer_greater = 1;
constexpr int analyzer_equal = 2;
constexpr int analyzer_less_equal = 3;
constexpr int analyzer_greater_equal = 4;
constexpr int analyzer_no_comparison = 9;
// Operation codes of a second operand (two-dimensional arrays).
constexpr int analyzer_add = 5;
constexpr int analyzer_subtract = 6;
constexpr int analyzer_multiply = 7;
constexpr int analyzer_divide = 8;
constexpr int analyzer_no_operation = 9;

// Output flags: t passing nodes, v a row per link, s console, f file,
// c logic-test report, d values.
constexpr int analyzer_out_passing = 1;
constexpr int analyzer_out_rows = 2;
constexpr int analyzer_out_console = 4;
constexpr int analyzer_out_file = 8;
constexpr int analyzer_out_logic = 16;
constexpr int analyzer_out_values = 32;

// Token readers of the analyzer line.
int analyzer_kind(const std::string& token);             // 0 2DG, 1 1DS, 2 2DS, 3..5 NSM_*, -1
int analyzer_comparison_kind(const std::string& token);  // "<=" 3, ">=" 4, "==" 2, "<" 0, ...
int analyzer_when_flags(const std::string& token);       // t E e S s c -> 1 2 4 8 16 32
int analyzer_output_flags(const std::string& token);     // t v s f c d; t and v: the later wins
// The moment of a report: the date "%02d-%02d-%4d, %d:%d:%2.0lf" (month, day,
// year, hour, minute, second) alone or in the sentence of the event code.
std::string analyzer_moment_text(int event_code, double julian_time);

// A logical operator bound to one channel array: tests every node of links
// 1..L against a threshold, keeps a flag per node and reports.
class logical_OP {
 public:
  virtual ~logical_OP() = default;
  // Sets every node's flag by comparison kind 0..4; true when any node passes.
  bool test(int comparison_kind, double threshold, double now);
  void report(int output_flags, int event_code, std::FILE* file, double now) const;
  const std::string& name() const { return name_; }
  const std::string& test_text() const { return test_text_; }
  double last_test_time() const { return last_test_time_; }
  bool flag(int link, int node) const;
  int links() const { return links_; }

 protected:
  void bind_network(int links, const int* nx, int nx_size, int stride, const std::string& name);
  int nodes_of(int link) const;                    // nodes of a link that the arrays hold
  virtual bool holds(int link, int node) const = 0;
  virtual double tested_value(int link, int node) = 0;    // value the test compares
  virtual double reported_value(int link, int node) const = 0;
  virtual int flag_index(int link, int node) const = 0;

  int links_ = 0;
  const int* nx_ = nullptr;
  int nx_size_ = 0;
  int stride_ = 0;
  double last_test_time_ = 0.0;
  std::string test_text_;
  std::string name_;
  std::vector<unsigned char> flags_;
};

// Flat constituent array of the network: value of node j of link i at j + i * S.
class st1d_logical_OP : public logical_OP {
 public:
  void bind(const double* values, int value_count, int links, const int* nx, int nx_size,
            int stride, const std::string& name);

 protected:
  bool holds(int link, int node) const override;
  double tested_value(int link, int node) override;
  double reported_value(int link, int node) const override;
  int flag_index(int link, int node) const override { return node + link * stride_; }

 private:
  const double* values_ = nullptr;
  int value_count_ = 0;  // elements 0..value_count_ - 1
};

// Two-dimensional channel array [node][link], optionally combined with a
// second one (add, subtract, multiply, divide; 9999.99 for a zero divisor).
class st2d_logical_OP : public logical_OP {
 public:
  void bind(const double* const* values, int node_rows, int link_cols, int links, const int* nx,
            int nx_size, int stride, const std::string& name);
  void second_operand(int operation, const double* const* operand, int node_rows, int link_cols);

 protected:
  bool holds(int link, int node) const override;
  double tested_value(int link, int node) override;
  double reported_value(int link, int node) const override;
  int flag_index(int link, int node) const override { return node * (links_ + 1) + link; }

 private:
  const double* const* values_ = nullptr;
  int node_rows_ = 0, link_cols_ = 0;
  const double* const* operand_ = nullptr;
  int operand_rows_ = 0, operand_cols_ = 0;
  int operation_ = analyzer_no_operation;
  std::vector<double> tested_;  // [node][link] values of the last test
};

// The record's list entry: told of every event of the run.
struct analyzer {
  std::unique_ptr<analyzer> next;  // next analyzer of the record's list (owned)
  virtual void notify(model_record* rec, int event_code) = 0;
  virtual ~analyzer() = default;
};

// The shared part of the stream analyzers: when and how to test and report.
class stream_analyzer : public analyzer {
 public:
  int when_flags = 0;
  int output_flags = 0;
  int comparison = analyzer_less;
  double threshold = 0.0;
  file_handle out_file;
  std::string out_name;
  double interval_days = 0.0;
  double last_time = 0.0;
  double next_time = 0.0;
  double time_tolerance = 0.0;
  int evaluations = 0;  // tests run (for a run's own checks)

  void notify(model_record* rec, int event_code) override { trigger(rec, event_code); }
  void trigger(model_record* rec, int event_code);
  void evaluate(model_record* rec, int event_code);
  // Reads the rest of the analyzer's line (after the kind token).
  void parse(model_record* rec, std::string& line);
  bool open_output();
  void close_output();
  // Selects the array and binds the operator; without an array the analyzer
  // is never tested or reported.
  virtual void set_up(model_record* rec, const std::string& array_token) = 0;
  const logical_OP* op() const { return op_.get(); }
  bool has_array() const { return op_ != nullptr; }
  ~stream_analyzer() override { close_output(); }

 protected:
  std::unique_ptr<logical_OP> op_;
};

class stanalyzer_1dst : public stream_analyzer {
 public:
  void set_up(model_record* rec, const std::string& array_token) override;
};

class stanalyzer_2dst : public stream_analyzer {
 public:
  void set_up(model_record* rec, const std::string& array_token) override;
};
