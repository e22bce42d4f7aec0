#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/base.h"

namespace {

// Runs `steps` steps of the choice for a full team of 4 on a clock that
// advances by each step's cost (s per unit, from cost(step, on_team)) times
// its work; returns the team of each step.
std::vector<int> simulate(int steps, const std::function<double(int, bool)>& cost,
                          double work = 2.0) {
  team_choice choice;
  std::vector<int> teams;
  double now = 100.0;
  for (int k = 0; k < steps; ++k) {
    const int team = choice.next(4, now);
    choice.done(work);
    teams.push_back(team);
    now += cost(k, team > 1) * work;
  }
  return teams;
}

// Share of the steps from..to-1 that ran on the full team.
double on_team(const std::vector<int>& teams, int from, int to) {
  int n = 0;
  for (int k = from; k < to; ++k) n += teams[static_cast<std::size_t>(k)] > 1 ? 1 : 0;
  return static_cast<double>(n) / (to - from);
}

TEST(TeamChoice, TakesTheFasterWayAndKeepsTimingTheOther) {
  struct {
    const char* what;
    double one, team;  // s per unit of work
    bool team_wins;
  } cases[] = {
      {"quiet machine: the team three times faster", 3e-3, 1e-3, true},
      {"every core busy: the team twice as slow", 1e-3, 2e-3, false},
      {"the team a little faster", 1.1e-3, 1e-3, true},
  };
  // A way far slower takes its turns seldom: they cost about 2 % of the run.
  {
    const std::vector<int> teams = simulate(3000, [](int, bool team) { return team ? 1e-3 : 5e-3; });
    EXPECT_GT(on_team(teams, 100, 3000), 0.985);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> teams =
        simulate(2000, [&](int, bool team) { return team ? c.team : c.one; });
    EXPECT_EQ(teams[0], 4);  // the first step wakes the team
    const double share = on_team(teams, 100, 2000);
    if (c.team_wins) {
      EXPECT_GT(share, 0.9);
      EXPECT_LT(share, 1.0);  // one thread is still timed now and then
    } else {
      EXPECT_LT(share, 0.1);
      EXPECT_GT(share, 0.0);
    }
  }
}

TEST(TeamChoice, FollowsTheMachineAndIgnoresSpikes) {
  // The team is three times faster, except from step 500 to 1500, when every
  // core is busy and it is twice as slow as one thread; every 40th step takes
  // fifty times its cost (an output written, a spell of the machine).
  const auto cost = [](int k, bool team) {
    const bool busy = k >= 500 && k < 1500;
    double c = team ? (busy ? 4e-3 : 1e-3) : (busy ? 2e-3 : 3e-3);
    if (k % 40 == 0) c *= 50.0;
    return c;
  };
  const std::vector<int> teams = simulate(3000, cost);
  EXPECT_GT(on_team(teams, 100, 500), 0.9);
  EXPECT_LT(on_team(teams, 520, 1500), 0.1);  // within a few steps of the load
  // The team is timed again seldom while it is slower, so coming back to it
  // takes a few of those timings.
  EXPECT_GT(on_team(teams, 1800, 3000), 0.9);
}

TEST(TeamChoice, OneThreadTeamsAndFixedTeamsAreLeftAlone) {
  team_choice choice;
  for (int k = 0; k < 20; ++k) EXPECT_EQ(choice.next(1, 1.0 + k), 1);
  const bool saved = process_info.team_by_timing;
  process_info.team_by_timing = false;
  const std::vector<int> fixed = simulate(200, [](int, bool team) { return team ? 9.0 : 1.0; });
  process_info.team_by_timing = saved;
  EXPECT_EQ(on_team(fixed, 0, 200), 1.0);
  // A new full team starts the choice again with the team.
  team_choice again;
  double now = 0.0;
  for (int k = 0; k < 50; ++k) {
    const int t = again.next(4, now);
    again.done(1.0);
    now += t > 1 ? 5.0 : 1.0;
  }
  EXPECT_EQ(again.next(6, now), 6);
}

}  // namespace
