// Choice between the full team and one thread by the time each takes.
#include "base/team_choice.h"

#include <algorithm>
#include <chrono>

#include <omp.h>

#include "base/process_info.h"

namespace {

// Costs of each way before the faster one is chosen: the ways take turns
// until both have this many.
constexpr int first_costs = 3;
// Steps of a turn of the way not chosen. The first step after a change of
// way is not timed: it finds the grid in the other threads' caches.
constexpr int turn_steps = 2;
// The way not chosen takes a turn once in steps_per_excess steps times the
// excess of its cost over the chosen way's (each of its steps costs that
// excess), so that the turns cost about 2 % of the run: no more seldom than
// once in most_between steps, nor more often than once in fewest_between.
constexpr double steps_per_excess = 100.0;
constexpr double fewest_between = 32.0;
constexpr double most_between = 1024.0;

}  // namespace

double team_choice::median_cost(int way) const {
  const int n = std::min(count_[way], kept);
  double c[kept];
  for (int k = 0; k < n; ++k) {  // in order, by insertion
    int at = k;
    for (; at > 0 && c[at - 1] > cost_[way][k]; --at) c[at] = c[at - 1];
    c[at] = cost_[way][k];
  }
  return c[n / 2];
}

int team_choice::next(int team, double now) {
  if (team <= 1 || !process_info.team_by_timing) {
    way_ = -1;
    return team < 1 ? 1 : team;
  }
  if (team != full_) {
    *this = team_choice();
    full_ = team;
  }
  if (way_ >= 0 && timed_ && work_ > 0.0 && now >= started_) {
    cost_[way_][count_[way_] % kept] = (now - started_) / work_;
    ++count_[way_];
  }
  started_ = now;
  work_ = 0.0;
  const int last = way_;
  // The first step wakes the team and fills the caches: it is not timed.
  if (++steps_ == 1) {
    way_ = 1;
    timed_ = false;
    return team;
  }
  if (count_[0] < first_costs || count_[1] < first_costs) {
    // Turns of two steps each, the way with fewer costs first.
    way_ = last >= 0 && !timed_ ? last : (count_[1] <= count_[0] ? 1 : 0);
  } else if (turn_left_ > 0) {
    --turn_left_;  // the rest of the other way's turn
  } else {
    const double one = median_cost(0), all = median_cost(1);
    const int best = all <= one ? 1 : 0;
    const double ratio = best == 1 ? one / all : all / one;
    const double between =
        std::min(most_between, std::max(fewest_between, steps_per_excess * (ratio - 1.0)));
    if (++since_other_ >= between) {
      since_other_ = 0;
      way_ = 1 - best;
      turn_left_ = turn_steps - 1;
    } else {
      way_ = best;
    }
  }
  timed_ = way_ == last;
  return way_ == 1 ? team : 1;
}

void team_choice::done(double work) {
  if (work > 0.0) work_ = work;
}

int choose_step_team(team_choice& choice, int team) {
  const int full = choice.full_team() > 0 ? choice.full_team() : team;
  if (full <= 1 || !process_info.team_by_timing) return team;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const int chosen = choice.next(full, now);
  omp_set_num_threads(chosen);
  return chosen;
}
