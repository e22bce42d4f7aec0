// What other parts of the program may call in the calibration code.
#pragma once

struct model_record;

// Simulated per-event peaks and volumes that a run hands to the objective
// functions. The calibration driver owns the record and its two flat buffers;
// the run's teardown frees the two per-location vectors.
struct calib_results {
  int event_count = 0;
  int values_per_event = 0;  // result locations + 1 (slot 1 is the outlet)
  double* sim_peaks = nullptr;    // [(event - 1) * values_per_event + slot], from 1
  double* sim_volumes = nullptr;  // same layout
  double* loc_peaks = nullptr;    // [1..values_per_event], current event
  double* loc_volumes = nullptr;  // [1..values_per_event], current event
};

// Set-up step: sizes the results holder when optimize_flag is set.
void alloc_calib_results(model_record* rec);

// Event-start part (a row of the event-start table): clears the optimisation
// tables of the output locations.
void reset_optimisation_tables(model_record* rec);
// Event-finish part (a row of the event-finish table): writes the event's
// optimisation row and hands its peaks and volumes to the calibration results.
void optimisation_row(model_record* rec);

// Families of runs started from the command line.
int run_sce(const char* input_path);  // -c: 1 when the search could not run, else 0
// -slm: 1 when the estimation refused its input or failed, else 0.
int run_slm(char** argv, int argc);
// -ms, -tr, -mlsl: 1 when the search refused its input, could evaluate no
// start point or failed to run, else 0 (failed points and local searches are
// reported in the search's record file).
int run_ms(char** argv, int argc);
int run_tr(char** argv, int argc);
int run_mlsl(char** argv, int argc);

// ---- Calibration trials and the families of runs that score them: observed
// events and objective functions, the results holder of a run, one trial,
// batch runs, Monte Carlo and sensitivity runs.
#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"

// Value a measure takes when the trial cannot be scored (a missing buffer, a
// negative or non-finite simulated value, a logarithm of a value <= 0).
constexpr double calib_reject_score = 999999.99;
// Value a simulated buffer entry holds until its event has ended.
constexpr double calib_unfilled_value = -999.99;

// The scores of one trial and its parameter values (params[1..n]).
struct calib_run_record {
  double cost = 0.0;
  double hmle = 0.0;
  double rmse = 0.0;
  double max_peak = 0.0;
  double max_volume = 0.0;
  double log_error = 0.0;
  int param_count = 0;
  std::vector<double> params;  // [0..n], element 0 unused
};

// Observed event peaks and volumes with their weights, the scores of the last
// trial, and the trials not yet written to results_all.out.
struct calib_objective {
  double hmle = 0.0;
  double rmse = 0.0;
  double log_error = 0.0;
  double max_peak = 0.0;
  double max_volume = 0.0;
  double cost = 0.0;
  std::vector<double> obs_peaks;       // [1..N]
  std::vector<double> peak_weights;    // [1..N]
  std::vector<double> obs_volumes;     // [1..N]
  std::vector<double> volume_weights;  // [1..N]
  int entry_count = 0;
  double scale = 0.0;  // largest observed peak / largest observed volume
  std::vector<calib_run_record> run_list;
};

// Reads the observation file: 1, or -1 (a short or unreadable file; a line
// that does not hold four numbers also leaves status code 135).
int read_observations(const std::string& path, calib_objective& obj);
// Scores the simulated buffers (1-based, event by event) against the
// observations: all six scores, a run record, the cost and observation logs.
double evaluate_objectives(calib_objective& obj, const double* peaks, const double* volumes,
                           int process_number, int n, const double* x);
// Writes the run list to results_all.out and empties it.
void finish_calib_trial(calib_objective& obj, int process_number);
void calib_objective_free(calib_objective& obj);

// The single measures (buffers may be null).
double observation_scale(const calib_objective& obj);
double calc_rmse(const calib_objective& obj, const double* peaks, const double* volumes);
double calc_log_error(const calib_objective& obj, const double* peaks, const double* volumes);
double calc_cost(const calib_objective& obj, const double* peaks, const double* volumes,
                 int process_number);
double calc_hmle(const calib_objective& obj, const double* peaks, const double* volumes,
                 double* lambda_out = nullptr);
double max_sim_peak(const calib_objective& obj, const double* peaks);
double max_sim_volume(const calib_objective& obj, const double* volumes);
// Heteroscedastic maximum-likelihood score of observed flows f and errors e
// (observed minus simulated); the exponent found goes to lambda_out.
double hmle_solve(const std::vector<double>& f, const std::vector<double>& e, double* lambda_out);
void write_obs_log(const calib_objective& obj, const double* peaks, const double* volumes,
                   int process_number);
void write_results_all(const std::vector<calib_run_record>& runs);

// Whether a resolved file name names an existing file (the logs that get
// their header only when they are created).
bool calib_file_exists(const std::string& resolved_path);
// Frees the two flat buffers of a results holder.
void calib_results_free_buffers(calib_results& res);
// Teardown part: frees the per-location vectors of the run's holder, and the
// whole holder when the run made it itself.
void release_calib_results(model_record* rec);

// One calibration trial: the replacement list reloaded, x[1..n] put into it in
// list order, the project run with a results holder, the run scored. Returns
// the cost (999999.99 without a run when the list cannot be used).
double run_calib_trial(const std::string& list_file, const std::string& project_file,
                       const double* x, calib_objective& obj, int n, const std::string& mode);

// The 15-bit generator of the Monte Carlo sampler: the C standard's example
// generator, 32,768 equally likely values, the same sequence everywhere.
class rand15 {
 public:
  explicit rand15(std::uint32_t seed = 1) : state_(seed) {}
  void seed(std::uint32_t s) { state_ = s; }
  int next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 32767u);
  }

 private:
  std::uint32_t state_;
};

// The Monte Carlo and sensitivity sampler: reads its input file, draws every
// parameter uniformly in its bounds, runs and scores the trials and keeps the
// best parameter set.
class montecarlo {
 public:
  using trial_fn = double (*)(const std::string& list_file, const std::string& project_file,
                              const double* x, calib_objective& obj, int n,
                              const std::string& mode);
  // Reads the input file; the generator is seeded with the calendar time plus
  // the process number, or with `seed` when given.
  montecarlo(const std::string& input_path, int runs);
  montecarlo(const std::string& input_path, int runs, std::uint32_t seed);
  virtual ~montecarlo();
  montecarlo(const montecarlo&) = delete;
  montecarlo& operator=(const montecarlo&) = delete;

  virtual int read_input(const std::string& input_path);
  virtual void draw_sample();
  // The trial loop: 1, or 0 when no trial could be made.
  int run_trials();
  void write_best();

  trial_fn trial = run_calib_trial;
  int log_number = 0;
  calib_objective objective;
  file_handle trial_log;
  std::string project_file;
  std::string list_file;
  std::string observation_file;
  int runs = 0;
  int param_count = 0;
  int input_read = 0;
  int observations_read = 0;
  std::vector<double> minimum;  // [1..n]
  std::vector<double> maximum;  // [1..n]
  std::vector<double> sample;   // [0..n], element 0 is 0
  std::vector<double> best;     // [1..n]
  double best_cost = 0.0;
  std::vector<std::string> keys;  // keys of the replacement list, in list order
  rand15 generator;

 private:
  void set_up(const std::string& input_path, std::uint32_t seed);
  void log_trial(double cost);
};

// -b: the project run run_count times, run i on row i of its value file with
// its files prefixed "%04d_" of i. Returns 1 when a run ended on a fatal
// status, else 0.
int run_batch(const char* mode, int run_count, const char* project_path);
// -m (and -s with 500 runs): 0 after the trials, 1 when no trial could run.
int run_montecarlo(int run_count, const char* input_path);
int run_montecarlo(int run_count, const char* input_path, std::uint32_t seed);
// ---- end of the calibration trials block

// ---- SCE-UA calibration: the shuffled complex evolution search over a box of
// parameter bounds, its input file and controls, and the -c mode around it.
#include <functional>

// One SCE-UA calibration: the input, the controls, the search's random state
// and its result. Vectors are [1..nopt], element 0 unused.
struct sce_record {
  // Criterion of a point x[1..n]; the search minimises its absolute value.
  using criterion_fn = std::function<double(const double* x, int n)>;

  file_handle sim_log;  // sce_log_file.txt, opened at the first log line
  int log_failed = 0;
  std::string project_file;
  std::string list_file;
  std::string observation_file;
  int output_open = 0;
  file_handle output;  // sce_output.out
  int setup_complete = 0;
  criterion_fn criterion;
  int nopt = 0;
  int maxn = 0;
  int kstop = 0;
  int iseed = 0;
  int ngs = 0;
  int npg = 0;
  int nps = 0;
  int nspl = 0;
  int mings = 0;
  int iniflg = 0;
  int iprint = 0;
  int ideflt = 0;
  double pcento = 0.0;
  std::vector<double> initial;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<double> best;
  calib_objective objective;
  std::vector<double> xmax;
  std::vector<double> xmin;
  std::vector<double> xmean;
  // Uniform generator state and table, and the second value of the last
  // Gaussian pair, kept for the next Gaussian draw.
  int random_seed = 0;
  random_state random_table;
  int gauss_kept = 0;
  double gauss_value = 0.0;

  sce_record() = default;
  ~sce_record();
  sce_record(const sce_record&) = delete;
  sce_record& operator=(const sce_record&) = delete;
};

// Reads and checks the input file and opens the output file; the set-up is
// complete only when all three succeed.
void sce_setup(const std::string& input_path, sce_record& sce, const std::string& output_name);
// Reads the input from the open file: 0, or -1 (message naming the file and
// line).
int SCEIN(file_handle& in, const std::string& input_path, sce_record& sce);
// Completes the controls: the number of warnings, or -1 for an invalid ngs.
int sce_check_controls(sce_record& sce);
// Reads the observation file named by the input: 1, or -1.
int sce_read_observations(sce_record& sce);
// Simulation log: the initial population (the running minimum lowered to its
// smallest value first), then one simulation. Each line advances the counter.
void sce_log_population(sce_record& sce, double& running_min, int npt, int nopt,
                        const std::vector<double>& f, const std::vector<double>& points,
                        int& counter);
void sce_log_simulation(int& counter, sce_record& sce, const double* x, double value,
                        double running_min);
// The search: the simulation counter (one more than the simulations run), or
// -1 when it cannot start.
int SCEUA(sce_record& sce);
// ---- end of the SCE-UA calibration block
