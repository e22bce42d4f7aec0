// The Marquardt lambda search of one optimisation iteration (when to stop
// trying lambdas, which trial to take, the next lambda) and the tests that end
// the optimisation. Used by the Levenberg-Marquardt engine.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

#include "calibration/toolbox.h"

namespace {

// Console first, then the record file.
__attribute__((format(printf, 2, 3))) void both(FILE* record, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // vprintf uses up the argument list it is given, so the record file needs its own copy, taken
  // before the first print.
  va_copy(copy, args);
  std::vprintf(format, args);
  if (record != nullptr) std::vfprintf(record, format, copy);
  va_end(copy);
  va_end(args);
}

// The lowest trial; the later of equal lowest wins.
int lowest_trial(int c, const std::vector<double>& phi) {
  // Starting from infinity, a NaN phi is never chosen, because its comparison is false. The result
  // is 0 if no trial qualifies. For phi of 5, 3, 3, 4 it is 3.
  double lowest = std::numeric_limits<double>::infinity();
  int chosen = 0;
  for (int j = 1; j <= c; ++j) {
    if (phi[static_cast<std::size_t>(j)] <= lowest) {
      lowest = phi[static_cast<std::size_t>(j)];
      chosen = j;
    }
  }
  return chosen;
}

}  // namespace

// Called with c trials done and phi filled from slot 1. chosen = 0 means that the search goes on;
// any other value is the trial to take. The first test that applies decides, and the return value
// is always 0.
int end_lambda_search(const toolbox_control& control, int& chosen, FILE* record, int c,
                      const std::vector<double>& phi, double start_phi) {
  chosen = 0;
  auto f = [&](int j) { return phi[static_cast<std::size_t>(j)]; };
  // Tested by equality, so c has to grow one at a time to meet the limit.
  if (c == control.numlam) {
    both(record, "No more lambdas: allowed lambdas per iteration =  %d\n\n", control.numlam);
    chosen = lowest_trial(c, phi);
    return 0;
  }
  for (int j = 1; j <= c; ++j) {
    // Takes the first trial that is good enough, not the lowest: with phiratsuf 0.3 and a starting
    // phi of 100, a phi of 28 ends the search.
    if (f(j) <= control.phiratsuf * start_phi) {
      both(record, "No more lambdas: phi is less than %lf of starting phi\n\n", control.phiratsuf);
      chosen = j;
      return 0;
    }
  }
  if (c >= 2 && f(c - 1) < f(c)) {
    // A rise at the second trial does not end the search, since adjust_lambda can still turn to
    // lambdas above the starting one.
    if (c == 2) return 0;
    both(record, "No more lambdas: phi rising\n\n");
    chosen = lowest_trial(c, phi);
    return 0;
  }
  // A fall from 100 to 98 is a relative reduction of 0.02, which ends the search if phiredlam is
  // 0.03.
  if (c >= 2 && 1.0 - f(c) / f(c - 1) <= control.phiredlam) {
    both(record, "No more lambdas: relative phi reduction between lambdas less than %lf\n\n",
         control.phiredlam);
    chosen = lowest_trial(c, phi);
  }
  return 0;
}

int adjust_lambda(int c, double& previous_lambda, toolbox_control& control, int& reversed,
                  const std::vector<double>& phi, double start_lambda, double last_phi) {
  // A reference, so the new lambda goes straight into control, where the next solve reads it.
  double& lambda = control.rlambda1;
  const double factor = control.rlamfac;
  auto keep_direction = [&]() {
    const double p_old = previous_lambda;
    previous_lambda = lambda;
    // The last two lambdas give the direction: 10 then 5 with factor 2 leads to 2.5, while 5 then
    // 20 leads to 40.
    lambda = p_old <= lambda ? lambda * factor : lambda / factor;
  };
  // After the first trial there is no direction yet, and lambda goes down.
  if (c <= 1) {
    previous_lambda = lambda;
    lambda /= factor;
  } else if (phi[static_cast<std::size_t>(c - 1)] > last_phi) {
    keep_direction();
  } else if (start_lambda >= previous_lambda && start_lambda > lambda) {
    // Lowering lambda from the start brought no lower phi, so the search turns upwards from the
    // starting lambda. With start 10 and factor 2 the trials are 10, 5, 20. Storing 5 as the
    // previous lambda makes the next call see a rising direction.
    previous_lambda = lambda;
    reversed = 1;
    lambda = start_lambda * factor;
  } else {
    keep_direction();
  }
  return 0;
}

// The tests run in order and the later ones are skipped once stop is 1, so only one reason is
// printed. The outcome is in stop; the return value is always 0.
int check_termination(const toolbox_control& control, int model_calls, FILE* record, int iteration,
                      int best_iteration, int relpar_count, const std::vector<double>& phi_history,
                      int& stop, double best_phi, double phi) {
  stop = 0;
  if (std::fabs(phi) <= 1e-30) {
    both(record, "Optimization complete: the objective function equals zero\n");
    stop = 1;
  }
  if (stop == 0) {
    int close = 0;
    for (int j = 1; j <= iteration && j < static_cast<int>(phi_history.size()); ++j) {
      const double h = phi_history[static_cast<std::size_t>(j)];
      // The lowest phi counts itself, with distance 0. With a best phi of 10 and phiredstp 0.005,
      // a phi of 10.05 also counts, as 0.05 / 10.05 is about 0.00498.
      if ((h - best_phi) / h <= control.phiredstp) ++close;
    }
    if (close >= control.nphistp) {
      both(record,
           "Optimization complete: the  %d lowest phi's are within a relative distance\n",
           control.nphistp);
      both(record, "                       of each other of %lf\n", control.phiredstp);
      stop = 1;
    }
  }
  // The comparison is strict: with the best phi at iteration 3 and nphinored 4, iteration 8 is the
  // first to stop.
  if (stop == 0 && iteration - best_iteration > control.nphinored) {
    both(record,
         "Optimization complete:   %d optimization iterations have elapsed since lowest\n",
         control.nphinored);
    both(record, "                       phi was achieved.\n");
    stop = 1;
  }
  if (stop == 0 && relpar_count >= control.nrelpar) {
    both(record, "Optimization complete: relative parameter change less than %lf\n",
         control.relparstp);
    both(record, "                       over %d successive iterations.\n", control.nrelpar);
    stop = 1;
  }
  if (stop == 1) both(record, "Total Model Calls:\t%d\n", model_calls);
  return 0;
}
