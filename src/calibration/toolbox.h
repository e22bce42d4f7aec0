// The records of the parameter-estimation toolbox: its control file (PEST
// format with six items of its own), the template, instruction, case, restart
// and stop files, and the engine items that a restart saves. Used by the
// toolbox modes of this folder.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/base.h"

// Longest texts of the control file's fields: most names 99 characters, the
// fields of 104 characters 103, prior-information labels 23.
constexpr std::size_t toolbox_name_chars = 99;
constexpr std::size_t toolbox_long_name_chars = 103;
constexpr std::size_t prior_label_chars = 23;
// Open-file slots of the template and instruction files.
constexpr int toolbox_file_slots = 25;

struct param_group {
  std::string name;
  std::string inctyp;
  double derinc = 0.0;
  double derinclb = 0.0;
  std::string forcen;  // "always_2", "always_3" or "switch"
  double derincmul = 0.0;
  std::string dermthd;  // "parabolic", "outside_pts" or "best_fit"
};

struct param_data {
  std::string name;
  std::string partrans;  // "log", "fixed", "tied" or any other word (none)
  std::string parchglim;
  double value = 0.0;  // log10 of the value for a "log" parameter, as are the bounds
  double previous_value = 0.0;
  double perturbed_first = 0.0;
  double perturbed_second = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  std::string group;
  double scale = 0.0;
  double offset = 0.0;
  int dercom = 0;
  std::string tied_name;
  std::string tie_parent_name;
  int tie_parent = 0;
  double tie_ratio = 1.0;
  int at_upper = 0;
  int at_lower = 0;
  int frozen = 0;
  int no_effect = 0;
  double sensitivity = 0.0;
  int iw_flag = 0;
  std::string iw_name;
};

struct obs_group {
  std::string name;
  double phi_contribution = 0.0;
};

struct obs_data {
  std::string name;
  double obsval = 0.0;
  double simulated = 0.0;
  double simulated_first = 0.0;
  double simulated_second = 0.0;
  double weight = 0.0;
  std::string group;
};

struct prior_info {
  std::string label;
  std::vector<double> factors;     // 1..n_terms
  std::vector<std::string> terms;  // 1..n_terms: parameter names (log(...) unwrapped)
  int n_terms = 0;
  double pival = 0.0;
  double weight = 0.0;
  std::string group;
};

struct template_file {
  std::string tempfle;
  std::string infle;
};

struct instruction_file {
  std::string insfle;
  std::string outfle;
};

// All arrays 1-based; element 0 is present and unused.
struct toolbox_control {
  std::string header_line;
  std::string control_line;
  std::string rstfle;
  std::string pestmode;
  int n_adjustable = 0;
  int n_fixed = 0;
  int n_tied = 0;
  int n_frozen = 0;
  int n_no_effect = 0;
  int npar = 0, nobs = 0, npargp = 0, nprior = 0, nobsgp = 0, ntplfle = 0, ninsfle = 0;
  std::string precis;
  std::string dpoint;
  int numcom = 0, jacfile = 0, messfile = 0;
  double rlambda1 = 0.0;
  double rlamfac = 0.0, phiratsuf = 0.0, phiredlam = 0.0;
  int numlam = 0;
  double relparmax = 0.0, facparmax = 0.0, facorig = 0.0;
  int spare_switch = 0;
  double phiredswh = 0.0;
  std::string spare_word;
  int noptmax = 0;
  double phiredstp = 0.0;
  int nphistp = 0, nphinored = 0;
  double relparstp = 0.0;
  int nrelpar = 0;
  int icov = 0, icor = 0, ieig = 0;
  int slm_switch = 0;
  int full_update_switch = 0;
  double full_update_ratio = 0.0;
  int cyclic_columns = 0;
  double min_start_distance = 0.0;
  int sample_size = 0;
  double reduction = 0.0, sigma = 0.0, skip_distance = 0.0;
  std::string model_project;
  double phi_ratio = 0.0;
  int svdmode = 0, maxsing = 0;
  double eigthresh = 0.0;
  int eigwrite = 0;
  std::vector<param_group> param_groups;
  std::vector<param_data> params;
  std::vector<obs_group> obs_groups;
  std::vector<obs_data> observations;
  std::string pre_command;
  std::string post_command;
  std::vector<template_file> templates;
  std::vector<instruction_file> instructions;
  std::vector<prior_info> priors;
  double phimlim = 0.0, phimaccept = 0.0, fracphim = 0.0;
  double weight_factor = 0.0;
  double wfinit = 0.0;
  double wfmin = 0.0, wfmax = 0.0, wffac = 0.0, wftol = 0.0;
  int n_iw = 0;
};

// Reads the control file named by arguments[2] (".pst" added when its file
// part has no ".") into control and writes torva.in; 0, or 1 after a message
// ("Cannot open <name> \n" on standard error, "<file>, line <n>: ..." for
// the refusals).
int read_toolbox_control(toolbox_control& control, char** arguments, int argument_count);
// The same from a control-file name.
int read_toolbox_control(toolbox_control& control, const std::string& control_name);
// Adjustable, fixed and tied counts, iw_ flags and names; n_frozen zeroed.
int count_param_kinds(toolbox_control& control);
// kind: 1 "fixed", 2 "tied", 0 otherwise.
int param_kind(int index, const toolbox_control& control, int& kind);
// Parent index and ratio (plain tied value / plain parent value) of every
// tied parameter.
int compute_tie_ratios(toolbox_control& control);

// Open template and instruction files, slot i for file i.
struct template_streams {
  file_handle slot[toolbox_file_slots + 1];
};
struct instruction_streams {
  file_handle slot[toolbox_file_slots + 1];
};

int open_template_files(template_streams& streams, const toolbox_control& control);
// Tests the header of every open template ("ptf" or "jtf").
int read_template_files(const toolbox_control& control, template_streams& streams);
int close_template_files(template_streams& streams, const toolbox_control& control);
// values.in from value (0), perturbed_first (1) or perturbed_second (2).
int write_values_in(const toolbox_control& control, int selector);

int open_instruction_files(instruction_streams& streams, const toolbox_control& control);
int close_instruction_files(instruction_streams& streams, const toolbox_control& control);
// Reads the model output of instruction file file_number (1..25) into slot
// 0 (simulated), 1 (simulated_first) or 2 (simulated_second) of the
// observations it names; 0, or 1 after a message naming file and observation.
int read_instruction_file(int file_number, toolbox_control& control, int slot,
                          instruction_streams& streams);

// Names of the files of a case, from the control-file name.
struct toolbox_file_names {
  std::string case_name;
  std::string rec_name;
  std::string sen_name;
  std::string mtt_name;
  std::string par_name;
  std::string rst_name;
};
int FilesNamesForWrite(toolbox_file_names& names, char** arguments);
int FilesNamesForWrite(toolbox_file_names& names, const std::string& control_name);

// The items of the Levenberg-Marquardt engine that a restart file keeps
// (1-based vectors and matrices; m = nobs + nprior rows, n = n_adjustable
// columns). The engine owns and fills them.
struct lm_restart_items {
  std::vector<std::vector<double>> jacobian;       // [1..m][1..n]
  std::vector<std::vector<double>> best_jacobian;  // [1..m][1..n]
  int optimisation_iteration = 0;
  double phi = 0.0;
  double previous_phi = 0.0;
  std::vector<double> phi_history;     // 1..optimisation_iteration at least
  std::vector<double> best_values;     // 1..npar
  std::vector<double> best_simulated;  // 1..nobs
  double best_phi = 0.0;
  int best_iteration = 0;
  int central_switch = 0;
  double max_relative_change = 0.0;
  int relpar_count = 0;
  double last_relative_change = 0.0;
  std::vector<double> start_values;  // 1..n_adjustable
  int model_calls = 0;
  int secant_cursor = 0;
};

int write_restart_file(const toolbox_control& control, const lm_restart_items& engine,
                       const std::string& restart_name);
// Restores the items into engine and control; 1 (the mode ends with exit code
// 1) when the file is missing or does not fit the control file.
int read_restart_file(lm_restart_items& engine, toolbox_control& control,
                      const std::string& restart_name);
// 0 to go on; 1, 2 or 3 when pest.stp asks the estimation to end (the mode
// then ends with exit code 0 after the lines printed here).
int check_stop_file();
void print_no_memory();

// ---- Levenberg-Marquardt kernels ----
// Vectors are std::vector<double> of size count + 1 (element 0 unused);
// matrices are 1-based double** from the matrix kit: J has nobs + nprior rows
// and one column per adjustable parameter (the observation rows first, then
// the prior equations), P (the prior matrix) nprior rows of the equations'
// factors by adjustable parameter, Q the (nobs + nprior) square weight
// matrix with the squared weights on its diagonal.

// Indices (1..npar) of the parameters neither fixed nor tied, in control-file
// order, 1-based.
int list_adjustable(const toolbox_control& control, std::vector<int>& list);
// The first position of index among the n_adjustable entries; position is
// left as it is when the index is not adjustable.
int position_in_list(const toolbox_control& control, const std::vector<int>& list, int index,
                     int& position);
// phi of the observations from slot 0 (simulated) or 1 (simulated_first),
// with every group's phi_contribution set afresh.
int compute_obs_phi(toolbox_control& control, int slot, double& phi);
// phi of the prior equations at the current values, added to the groups'
// contributions.
int compute_prior_phi(toolbox_control& control, double** prior_matrix, double& prior_phi);
// The upgrade u scaled to the minimum of the linearised phi along it: over
// all adjustable columns, or over the columns of a reduced matrix (n_adjustable
// - n_no_effect columns, or that less n_frozen) with the caller's prior values
// g. A zero denominator (u has no effect) leaves u as it is.
int length_factor_all(const toolbox_control& control, double** jacobian, double** prior_matrix,
                      std::vector<double>& u);
int length_factor_active(const toolbox_control& control, double** reduced,
                         const std::vector<double>& g, std::vector<double>& u);
int length_factor_free(const toolbox_control& control, double** reduced,
                       const std::vector<double>& g, std::vector<double>& u);
// Every tied parameter's value: its ratio times the plain value of its parent.
void recompute_tied_values(toolbox_control& control);
// A start value drawn uniformly between the bounds (in natural units for log
// parameters) for every adjustable parameter.
int draw_random_start(toolbox_control& control, int& seed, random_state& state);

// Marquardt-scaled upgrade of all adjustable parameters at lambda rlambda1.
int compute_upgrade_vector(const toolbox_control& control, double** jacobian,
                           double** prior_matrix, double** weight_matrix, std::vector<double>& u);
// The same on the n_cols columns of reduced with the caller's prior values g.
int compute_reduced_upgrade(int n_cols, double** reduced, const std::vector<double>& g, int rows,
                            double** weight_matrix, const toolbox_control& control,
                            std::vector<double>& u);
// Adds the upgrade to the adjustable values inside their bounds: clipping,
// freezing at a bound and solving again without the frozen columns; u returns
// the upgrade applied. Tied values follow their parents.
int apply_upgrade(toolbox_control& control, double** jacobian, double** prior_matrix,
                  double** weight_matrix, std::vector<double>& u, const std::vector<int>& list,
                  FILE* record);

// Broyden's rank-one secant update of J along the step value - previous_value;
// a zero step leaves J as it is.
int broyden_update(const toolbox_control& control, double** jacobian, double** prior_matrix);

// chosen: the trial to take (1..c), or 0 to go on; phi 1..c.
int end_lambda_search(const toolbox_control& control, int& chosen, FILE* record, int c,
                      const std::vector<double>& phi, double start_phi);
// The next lambda into rlambda1.
int adjust_lambda(int c, double& previous_lambda, toolbox_control& control, int& reversed,
                  const std::vector<double>& phi, double start_lambda, double last_phi);
int check_termination(const toolbox_control& control, int model_calls, FILE* record, int iteration,
                      int best_iteration, int relpar_count, const std::vector<double>& phi_history,
                      int& stop, double best_phi, double phi);

// Composite sensitivities of the adjustable parameters into their sensitivity
// fields; those below 1e-8 are marked as having no effect.
int check_no_effect(toolbox_control& control, double** jacobian, double** prior_matrix,
                    FILE* record);
// Form 0: the block of one optimisation iteration; form 1: the completion
// tables by observation group and for all observations.
int write_sensitivities(int iteration, toolbox_control& control, double** jacobian,
                        double** prior_matrix, FILE* sen, int form,
                        const toolbox_file_names& names);

// One model evaluation of the estimation: parameters from value (selector 0),
// perturbed_first (1) or perturbed_second (2), simulated values into slot 0,
// 1 or 2. Returns 0, 1 when the estimation must stop on a failure; stop gets
// the code of pest.stp (0 to go on).
using toolbox_evaluate = std::function<int(toolbox_control&, int selector, int slot, int& stop)>;
// The toolbox's own model run: values.in written, the project run in this
// process (mode word as its option), post_command handed to the shell, the
// instruction files read, the stop file tested. A project run that ends on a
// fatal status prints "Model run %d failed; the estimation stops.\n" (with the
// number of this run) on the console and in record, and returns 1.
struct toolbox_model_run {
  std::string mode_word;
  instruction_streams* streams = nullptr;
  FILE* record = nullptr;
  int* model_calls = nullptr;
  // Injectable pieces (defaults: run_project and std::system).
  std::function<int(const std::string& mode, const std::string& project)> run_project_fn;
  std::function<int(const std::string& command)> run_command_fn;
  int evaluate(toolbox_control& control, int selector, int slot, int& stop) const;
};

// Runs announced for the derivatives of one iteration (cyclic: the refresh
// list, 1..cyclic_columns).
int count_jacobian_runs(const toolbox_control& control, int central_switch,
                        const std::vector<int>& cyclic, int iteration, int& count);
// Observation rows of the sensitivity matrix by forward or three-point
// differences (all columns, or in secant mode the columns of the refresh list
// after the first iteration); model_calls counts the runs. 0, or 1 after the
// "best_fit" message or a failed run; stop gets a pest.stp code.
int compute_jacobian(toolbox_control& control, const std::vector<int>& list, double** jacobian,
                     int& model_calls, int central_switch, const toolbox_evaluate& model,
                     int iteration, int& secant_cursor, int& stop);
// ---- end of the Levenberg-Marquardt kernels ----

// ---- Parameter statistics, reports and the estimation engine ----
// Observations and prior equations of positive weight.
int covariance_observation_count(const toolbox_control& control);
// Covariance of the adjustable parameters from J and the diagonal weights Q
// (observation rows, plus the prior rows in estimation mode), scaled by
// phi / (m - n) with m the positive-weight count. singular: 0 when filled, 1
// when the normal matrix cannot be inverted or gives a variance that is not
// positive and finite, 2 when m <= n; the matrix is untouched unless 0.
int compute_covariance(const toolbox_control& control, double** jacobian, double** weight_matrix,
                       double** covariance, int& singular, double phi);
int compute_correlation(const toolbox_control& control, double** correlation,
                        double** covariance);
// The two-sided 95 % t value for nu degrees of freedom; t unchanged outside
// 1..9,999,999.
int student_t_95(int nu, double& t);

int write_record_header(const toolbox_control& control, FILE* record, const char* control_name);
int print_run_record(const toolbox_control& control, double measurement_phi,
                     double regularisation_phi, double phi, const std::string& case_name);
// The plain parameter values (of values when given, 1..npar stored form)
// written afresh from the start of the parameter-value file.
int write_parameter_values(const toolbox_control& control, FILE* par,
                           const std::vector<double>* values);
int write_optimisation_start(const toolbox_control& control, FILE* record, FILE* par,
                             double measurement_phi, double regularisation_phi, double phi);
int print_iteration_header(int model_calls, const toolbox_control& control, int iteration,
                           double measurement_phi, double regularisation_phi, double phi);
int write_iteration_header(const toolbox_control& control, FILE* record, int iteration,
                           int model_calls, double measurement_phi, double regularisation_phi,
                           double phi);
// singular as compute_covariance gives it; the limits use the t value of
// degrees_of_freedom.
int write_optimisation_results(const toolbox_control& control, FILE* record, double** covariance,
                               double** correlation, double** eigenvectors,
                               const double* eigenvalues, int singular, int degrees_of_freedom,
                               double** prior_matrix, double phi);

// A case of the estimation modes opened for a run: its control record, open
// template and instruction files, file names and open case files (closed
// with it). restart: "/r" followed the control-file name.
struct toolbox_case {
  toolbox_control control;
  template_streams templates;
  instruction_streams instructions;
  toolbox_file_names names;
  bool restart = false;
  FILE* record = nullptr;
  FILE* sensitivity = nullptr;
  FILE* mtt = nullptr;
  FILE* parameters = nullptr;
  toolbox_case() = default;
  toolbox_case(const toolbox_case&) = delete;
  toolbox_case& operator=(const toolbox_case&) = delete;
  ~toolbox_case();
};
// Reads and checks the case of arguments[2] (prediction_refusal is printed
// for a control file in prediction mode) and opens its files (appending to
// the record and sensitivity files under "/r"); 0, or 1 after a message.
int open_toolbox_case(toolbox_case& tc, char** arguments, int argument_count,
                      const std::string& prediction_refusal);

// What one Levenberg-Marquardt estimation writes to and runs. The open files
// belong to the caller; names gives the case and restart-file names.
struct lm_engine_io {
  FILE* record = nullptr;       // the case's .rec
  FILE* sensitivity = nullptr;  // the case's .sen
  FILE* parameters = nullptr;   // the case's .par (best values)
  const toolbox_file_names* names = nullptr;
  bool restart = false;          // resume from the restart file ("/r")
  std::string jac_name = "jac.txt";
  toolbox_evaluate model;        // one model run (values -> simulated slot)
};
// How the estimation ended.
struct lm_engine_outcome {
  int stop_code = 0;    // non-zero: pest.stp asked the estimation to end
  int model_calls = 0;  // runs counted (the final run after the limit not)
  double phi = 0.0;     // phi of the final run
  std::vector<double> best_values;  // 1..npar, stored form
  double max_relative_change = 0.0;  // of the last iteration's upgrade
};
// One estimation from the control record's current values to the final run
// and the results report; the parameters end at the best values. Everything
// but rlambda1 is set up afresh on each call, so a global search may call it
// repeatedly on one record (resetting rlambda1 itself). 0, or 1 on a failed
// allocation, model run, instruction read or derivative step (no final run,
// no report then); a stop from pest.stp returns 0 with outcome.stop_code set.
int lm_engine(toolbox_control& control, const lm_engine_io& io, lm_engine_outcome& outcome);

// ---- Global searches ----
// The paths of the local searches of one global search: column c (1..count)
// holds the parameter values (1..npar, stored form) of traced point c and
// phi[c] the objective there (when the search keeps it).
struct trajectory_store {
  std::vector<std::vector<double>> columns;
  std::vector<double> phi;
  int count = 0;
  // The whole current point as the next column: the start of a local search.
  void add_start(const toolbox_control& control);
  // The adjustable values of the current point as the next column.
  void append(const toolbox_control& control, const std::vector<int>& list, double point_phi);
  void set_phi(int column, double point_phi);
};
// near = 1 when the current values lie at a normalised distance d with
// 1e-10 < d < min_start_distance of one of the columns 1..s, else 0.
int proximity_test(const trajectory_store& store, int s, const toolbox_control& control,
                   int& near);
// The engine traced into store (whose count names the column of this search's
// start on entry and the last traced column on return) and ended early when
// a later iteration comes near a column of an earlier search. No jac.txt.
int tr_local_search(toolbox_control& control, const lm_engine_io& io, trajectory_store& store,
                    lm_engine_outcome& outcome);
// The same with phi kept in the store and the relative parameter change of
// log parameters taken on their logarithms.
int mlsl_local_search(toolbox_control& control, const lm_engine_io& io, trajectory_store& store,
                      lm_engine_outcome& outcome);

// Options of the three global searches (ms.in, tr.in, mlsl.in).
struct ms_options {
  unsigned seed = 0;
  int pre_inversion_runs = 0;
};
struct tr_options {
  std::string seed_answer;  // "Y" writes the run seeds, "N" reads them back
  unsigned seed = 0;
  int pre_inversion_runs = 0;
  int max_inversions = 0;
  int max_searches_no_gain = 0;
  double negligible_fraction = 0.0;
};
struct mlsl_options {
  int sample_size = 0;
  double reduction = 0.0;
  double sigma = 0.0;
  double skip_distance = 0.0;
  std::string seed_answer;
  unsigned seed = 0;
  int max_iterations = 0;
  int max_local_searches = 0;
  int max_searches_no_gain = 0;
  int max_iterations_no_gain = 0;
  double negligible_fraction = 0.0;
};
// 0, or 1 after a message naming the file and the option missing, malformed
// or out of range.
int read_ms_options(const std::string& path, ms_options& options);
int read_tr_options(const std::string& path, tr_options& options);
int read_mlsl_options(const std::string& path, mlsl_options& options);

// Where a global search writes and what it runs: the engine's files and model
// for every evaluation and local search, and the search's own record file.
struct global_search_io {
  lm_engine_io engine;
  FILE* search_record = nullptr;
};
struct local_search_result {
  int start_point = 0;          // sample point it started from (1-based)
  std::vector<double> start;    // 1..npar, stored form
  std::vector<double> end;      // 1..npar, stored form
  double end_phi = 0.0;
  bool failed = false;
  int model_calls = 0;
};
// What a global search did: every sample point (1-based; failed ones marked)
// and every local search in order.
struct global_search_outcome {
  std::vector<std::vector<double>> points;
  std::vector<double> point_phi;
  std::vector<bool> point_failed;
  std::vector<local_search_result> searches;
  bool has_best = false;
  double best_phi = 0.0;
  int best_search = 0;
  int stop_reason = 0;      // MLSL: 1..5
  int iterations = 0;       // MLSL iterations made
  int minima_found = 0;     // MLSL distinct minima
  int model_call_total = 0;
  int stop_code = 0;        // pest.stp asked the search to end
};
// The run seeds of the start points: a 32-bit congruential generator from
// the user's seed, each state halved and negated; with "N" the numbers of
// RandomNumberSeeds.prn replace them while it has any.
struct seed_sequence {
  unsigned state = 0;
  int next_run_seed();
};
// The searches; 0 when the search ran to its end (failed points and local
// searches are reported in the record file), 1 when the parameters cannot be
// searched, a file cannot be had or no start point could be evaluated.
int ms_search(toolbox_control& control, const ms_options& options, const global_search_io& io,
              global_search_outcome& outcome);
int tr_search(toolbox_control& control, const tr_options& options, const global_search_io& io,
              global_search_outcome& outcome);
int mlsl_search(toolbox_control& control, const mlsl_options& options,
                const global_search_io& io, global_search_outcome& outcome);
// The ranking position of the next trajectory-repulsion start: candidates
// holds sample point numbers in ranking order (1-based, 0 for one already
// used); the pick is the candidate of the largest normalised squared distance
// to any single stored column, the best-ranked open one when no candidate
// lies off every column, 0 when none is open.
int tr_choose_start(const toolbox_control& control, const std::vector<std::vector<double>>& points,
                    const std::vector<int>& candidates, const trajectory_store& store);
// ln Gamma(x) for x > 0 (six-term Lanczos series).
double log_gamma(double x);
// The MLSL critical distance for a sample of k points (sigma from control).
double mlsl_critical_distance(const toolbox_control& control, int k);
// The Bayesian stopping rule with w minima from a reduced sample of n points.
bool mlsl_bayes_stop(int w, double n);
