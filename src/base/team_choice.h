// The team of the parallel loops of a run's time steps, chosen step by step
// between the full team and one thread from the wall time each took per unit
// of work. With every core of the machine busy with other programs, a team
// whose threads meet at barriers many times a step waits at each for the
// time slices of its slowest thread, and its waiting workers take time
// slices from the rest, so that it runs slower than one thread would; on a
// quiet machine the team is faster. Only for steps whose results do not
// depend on the team.
#pragma once

class team_choice {
 public:
  // At the start of a step, `now` s on a steady clock: the team for the step
  // (the full team `team` or 1). The time since the start of the step
  // before is that step's cost, per unit of the work it reported (done). A
  // change of the full team starts the choice again.
  int next(int team, double now);
  // The step in progress does `work` (> 0) units.
  void done(double work);
  // The full team of the choice (0 before a team was first offered).
  int full_team() const { return full_; }

 private:
  static constexpr int kept = 5;  // latest costs of each way (their median rates it)
  double median_cost(int way) const;
  double cost_[2][kept] = {};     // [0] one thread, [1] the full team: s per unit
  int count_[2] = {0, 0};         // costs recorded of each way
  int full_ = 0;                  // the full team of the costs
  int steps_ = 0;                 // steps since the choice started
  int since_other_ = 0;           // steps since the other way was last timed
  int way_ = -1;                  // the way of the step in progress (-1: none)
  bool timed_ = false;            // whether that step is timed
  int turn_left_ = 0;             // steps left of the other way's turn
  double started_ = 0.0;          // its start
  double work_ = 0.0;             // its work
};

// At the start of a step whose loops would take `team` threads: the team
// chosen by `choice`, handed to the runtime for the step's other loops as
// well. The first team of more than one thread offered stays the full team
// (a step on one thread leaves the runtime's team at one for the next).
// Leaves the team as it is and returns `team` where the team is not chosen
// by time (a full team of one, or tests that keep their team).
int choose_step_team(team_choice& choice, int team);
