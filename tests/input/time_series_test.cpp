// Time series: reading TORVA_TS blocks and the block form, the relative shift,
// name lookup, clamped linear interpolation and the index table.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "run/model_record.h"
#include "series_fixture.h"

namespace {

// Tests read through read_text, which overwrites console_ on each call, so a test that checks the
// printed text has to do it before the next read.
class TimeSeries : public InputListsTest {
 protected:
  // Reads text as a time-series file; keeps what the reader printed.
  int read_text(const std::string& text, const std::string& name = "series.ts") {
    const std::string path = write(name, text);
    // The test framework allows one stdout capture at a time, so read_text must not be called
    // while a test holds a capture of its own open.
    testing::internal::CaptureStdout();
    const int r = read_time_series_file(path);
    console_ = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string console_;
};

// Times are counted in days, so an hour is a fraction of one.
constexpr double hour = 1.0 / 24.0;

// Linear interpolation with clamping at both ends, written out from scratch
// over the last entry at or before t (so a repeated time gives its later value).
double brute_force(const std::vector<double>& times, const std::vector<double>& values,
                   double t) {
  if (t < times.front()) return values.front();
  // Using >= here does two jobs: a repeated last time gives its later value, and any t that gets
  // past this line has an entry after k that is strictly later than t. So times[k + 1] exists and
  // the divisor below is above zero.
  if (t >= times.back()) return values.back();
  // The scan keeps overwriting k, so the last entry not after t wins. With times 0, 1, 1, 2 and t
  // = 1, k ends at 2, w is 0 and the result is values[2].
  std::size_t k = 0;
  for (std::size_t i = 0; i < times.size(); ++i)
    if (times[i] <= t) k = i;
  const double w = (t - times[k]) / (times[k + 1] - times[k]);
  return values[k] + w * (values[k + 1] - values[k]);
}

TEST_F(TimeSeries, ReadsBlocksAndInterpolatesWithClamping) {
  // The first block mixes the accepted spellings: a quoted name with blanks around it, an empty
  // line between rows and commas as separators. The second has a bare name and a lower-case
  // keyword. The return value is the number of series read.
  ASSERT_EQ(read_text("comment line before the first block\n"
                      "TORVA_TS\n  \"head at the outlet\"  \nABSOLUTE\n"
                      "2004 6 1 0 0 0\n2004 6 1 1 0 10.0\n\n2004,6,1,2,0,20\nEND_TS\n"
                      "TORVA_TS\nsecond\nabsolute\n2004 6 1 0 0 1.5\nEND_TS\n"),
            2);
  EXPECT_EQ(console_, "Read time series head at the outlet\nRead time series second\n"
                      "2 time series read from file " + folder_ + "/series.ts\n");
  time_series* ts = find_time_series("head at the outlet");
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->count(), 3);
  EXPECT_EQ(ts->relative, 0);
  EXPECT_EQ(ts->next, find_time_series("second"));
  const double t0 = to_julian_date(2004, 6, 1, 0, 0, 0.0);
  // The slope is 10 per hour, so 1.75 hours gives 10 + 0.75 * 10 = 17.5. Times outside the rows
  // take the nearest end value.
  struct query {
    double t, expected;
  } queries[] = {{t0 + 0.5 * hour, 5.0}, {t0 - 1.0, 0.0},  {t0 + 3 * hour, 20.0},
                 {t0 + hour, 10.0},      {t0 + 2 * hour, 20.0}, {t0, 0.0},
                 {t0 + 1.75 * hour, 17.5}};
  // Near day 2453000 adjacent doubles lie about 5e-10 days apart. At 240 units per day that is
  // roughly 1e-7 in the value, hence the 1e-6 tolerance.
  for (const query& q : queries)
    EXPECT_NEAR(time_series_value(ts, q.t), q.expected, 1e-6) << (q.t - t0) / hour;
  // With a single row there is no interval to interpolate in, so both ends clamp to the same
  // value.
  EXPECT_DOUBLE_EQ(time_series_value(find_time_series("second"), t0 + 9.0), 1.5);
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(TimeSeries, CursoredLookupEqualsBruteForce) {
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 rng(20041);
  std::uniform_real_distribution<double> gap(0.0, 2.0);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  for (int trial = 0; trial < 40; ++trial) {
    // Every trial names its series q and lookup returns the first match, so the previous trial's
    // series has to be gone before the next is read.
    reset();
    const int n = 1 + static_cast<int>(rng() % 30);
    std::string text = "TORVA_TS\nq\nABSOLUTE\n";
    std::vector<double> times, values;
    int minutes = 0;
    for (int i = 0; i < n; ++i) {
      // Whole minutes, some of them repeated, so the times are exact.
      minutes += (trial % 3 == 0 && rng() % 4 == 0) ? 0 : 1 + static_cast<int>(rng() % 120);
      // Rounding to the three decimals that are printed below makes the parsed value equal to the
      // one kept in values.
      const double v = std::round(value(rng) * 1000.0) / 1000.0;
      char row[96];
      std::snprintf(row, sizeof row, "2010 1 1 0 %d %.3f\n", minutes, v);
      text += row;
      times.push_back(to_julian_date(2010, 1, 1, 0, minutes, 0.0));
      values.push_back(v);
    }
    ASSERT_EQ(read_text(text + "END_TS\n"), 1);
    time_series* ts = find_time_series("q");
    ASSERT_EQ(ts->count(), n);
    // This comparison is exact. The minute count may run far past 59 with the hour left at 0, and
    // the reader must turn it into the same date as to_julian_date does.
    ASSERT_EQ(ts->times, times);
    const double span = times.back() - times.front();
    std::vector<double> queries;
    // An ascending sweep from 0.01 day before the first time (k = 0) to 0.01 day after the last (k
    // = 59), so both clamps are reached.
    for (int k = 0; k < 60; ++k) queries.push_back(times.front() - 0.01 + (span + 0.02) * k / 59);
    // Random times inside the span jump back and forth on the same series, so a position
    // remembered from one call must not spoil the next.
    for (int k = 59; k >= 0; --k) queries.push_back(times.front() + span * gap(rng) / 2.0);
    // Exact entry times, repeats included, test the choice between equal neighbours.
    for (double t : times) queries.push_back(t);
    for (double t : queries)
      ASSERT_NEAR(time_series_value(ts, t), brute_force(times, values, t), 1e-9)
          << "trial " << trial << " t " << t - times.front();
  }
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(TimeSeries, RepeatedTimeGivesTheLaterValue) {
  ASSERT_EQ(read_text("TORVA_TS\ngate\nABSOLUTE\n2004 6 1 0 0 1\n2004 6 1 1 0 2\n"
                      "2004 6 1 1 0 7\n2004 6 1 2 0 9\nEND_TS\n"),
            1);
  time_series* ts = find_time_series("gate");
  const double t1 = to_julian_date(2004, 6, 1, 1, 0, 0.0);
  EXPECT_DOUBLE_EQ(time_series_value(ts, t1), 7.0);
  // Just before the repeated time the result must come from the interval that ends there. The two
  // equal times form an interval of zero length, and dividing by it would give an infinity or NaN.
  EXPECT_TRUE(std::isfinite(time_series_value(ts, t1 - 1e-9)));
  // The two sides use different values of the repeated time: halfway from 1 to 2 is 1.5, and
  // halfway from 7 to 9 is 8.
  EXPECT_NEAR(time_series_value(ts, t1 - 0.5 * hour), 1.5, 1e-6);
  EXPECT_NEAR(time_series_value(ts, t1 + 0.5 * hour), 8.0, 1e-6);
}

TEST_F(TimeSeries, RelativeSeriesIsShiftedToTheStart) {
  // In a relative block the date columns are an offset: year and month are 0, and 0 0 3 7 0 means
  // 3 days and 7 hours after the start.
  ASSERT_EQ(read_text("TORVA_TS\nrain\nRELATIVE\n0 0 0 0 30 1\n0 0 0 1 0 5.0\n"
                      "0 0 1 0 0 6\n0 0 3 7 0 8\nEND_TS\n"
                      "TORVA_TS\ndated\nABSOLUTE\n2004 6 1 6 0 3\nEND_TS\n"),
            2);
  const double start = to_julian_date(2004, 6, 1, 6, 0, 0.0);
  shift_relative_time_series(start);
  const time_series* ts = find_time_series("rain");
  // The flag is still set after the shift, so it tells how the series was written, not that a
  // shift is pending.
  EXPECT_EQ(ts->relative, 1);
  const double expected[] = {start + 30.0 / 1440.0, start + hour, start + 1.0,
                             start + 3.0 + 7.0 * hour};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(ts->times[i], expected[i], 1e-8) << i;
  EXPECT_NEAR(ts->times[1], to_julian_date(2004, 6, 1, 7, 0, 0.0), 1e-8);
  EXPECT_DOUBLE_EQ(find_time_series("dated")->times[0], start);  // absolute series untouched
}

TEST_F(TimeSeries, NamesAreFoundByPrefixInListOrder) {
  ASSERT_EQ(read_text("TORVA_TS\ninflow_2\nABSOLUTE\n2004 6 1 0 0 2\nEND_TS\n"
                      "TORVA_TS\ninflow\nABSOLUTE\n2004 6 1 0 0 1\nEND_TS\n"),
            2);
  // The requested text only has to begin the stored name, so inflow finds inflow_2 because that
  // block comes first in the file. The order of blocks decides between names that share a
  // beginning.
  EXPECT_EQ(find_time_series("inflow")->name, "inflow_2");
  EXPECT_EQ(find_time_series("inflow_2")->name, "inflow_2");
  EXPECT_EQ(find_time_series("inflow_3"), nullptr);
  free_time_series();
  ASSERT_EQ(read_text("TORVA_TS\ninflow\nABSOLUTE\n2004 6 1 0 0 1\nEND_TS\n"), 1);
  // The match works one way: a request longer than the stored name does not find it.
  EXPECT_EQ(find_time_series("inflow_2"), nullptr);
  EXPECT_EQ(find_time_series("inflo")->name, "inflow");
}

TEST_F(TimeSeries, BlockFormMakesOneSeriesPerColumn) {
  // The block form has no header, name or keyword line, just the five date columns followed by one
  // value per series.
  const std::string path =
      write("xy.txt", "2004 6 1 0 0 1 10 100\n2004 6 1 1 0 2 20 200\nEND_TS\nafter\n");
  file_handle h;
  std::string name = path;
  ASSERT_TRUE(file_open("r", h, name));
  time_series* first = read_time_series_block(h, 3, "xy");
  ASSERT_NE(first, nullptr);
  std::string rest;
  // Reading stops right after END_TS, leaving the handle at the next line for the caller.
  read_line(h, rest);
  EXPECT_EQ(rest, "after");
  file_close(h);
  const char* names[] = {"xy_0000", "xy_0001", "xy_0002"};
  const time_series* ts = first;
  for (int j = 0; j < 3; ++j, ts = ts->next) {
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->name, names[j]);
    EXPECT_EQ(ts->count(), 2);
    EXPECT_DOUBLE_EQ(ts->values[1], 2.0 * std::pow(10.0, j));
    EXPECT_DOUBLE_EQ(ts->times[1], to_julian_date(2004, 6, 1, 1, 0, 0.0));
  }
  EXPECT_EQ(ts, nullptr);
  // Series from a block join the same list that the name lookup searches.
  EXPECT_EQ(find_time_series("xy_0001"), first->next);
}

TEST_F(TimeSeries, MalformedRowsAreRefusedNamingFileAndLine) {
  struct example {
    std::string text, reason;
    int line;
  } cases[] = {
      {"TORVA_TS\nq\nABSOLUTE\n2004 6 1 0 0 1\n2004 6 1 0 0\nEND_TS\n",
       "a row needs year, month, day, hour, minute and a value", 5},
      {"TORVA_TS\nq\nABSOLUTE\n2004 6 1 2 0 1\n2004 6 1 1 0 1\nEND_TS\n",
       "the time is earlier than the time of the row before it", 5},
      {"x\nTORVA_TS\nq\nABSOLUTE\n2004 6 1 2 0 1\n2004 6 x 3 0 1", "a row needs", 6},
      {"TORVA_TS\nq\nABSOLUTE\n2004 6 1 2 0 nan\n", "a row needs", 4},
  };
  for (const example& c : cases) {
    reset();
    // A good series from another file is loaded first, to show that a refused file removes only
    // its own series.
    EXPECT_EQ(read_text("TORVA_TS\nkept\nABSOLUTE\n2004 6 1 0 0 1\nEND_TS\n", "good.ts"), 1);
    EXPECT_EQ(read_text(c.text), -1) << c.text;
    const std::string where =
        "Error: time series [q] in file " + folder_ + "/series.ts, line " + std::to_string(c.line);
    EXPECT_NE(console_.find(where + ": " + c.reason), std::string::npos) << console_;
    EXPECT_EQ(status.fatal, 1);
    EXPECT_EQ(find_time_series("q"), nullptr);  // the refused series is not kept
    ASSERT_NE(find_time_series("kept"), nullptr);
    EXPECT_EQ(find_time_series("kept")->next, nullptr);
  }
  reset();
  const std::string path = write("block.txt", "2004 6 1 0 0 1 2\n2004 6 1 1 0 1\nEND_TS\n");
  file_handle h;
  std::string name = path;
  ASSERT_TRUE(file_open("r", h, name));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_time_series_block(h, 2, "xy"), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  file_close(h);
  EXPECT_NE(out.find("line 2: a row needs year, month, day, hour, minute and 2 values"),
            std::string::npos)
      << out;
  EXPECT_EQ(status.fatal, 1);
  // Lookup goes by prefix, so this one check covers xy_0000 and xy_0001 alike.
  EXPECT_EQ(find_time_series("xy"), nullptr);
}

TEST_F(TimeSeries, MissingFileOrSeriesIsReported) {
  EXPECT_EQ(read_text("", "empty.ts"), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_time_series_file(folder_ + "/none.ts"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: Time series file not found [" + folder_ + "/none.ts]\n"),
            std::string::npos);
  EXPECT_EQ(status.fatal, 0);  // a missing file alone does not stop the run

  // A block without rows still counts as a series; the error comes only when a value is asked of
  // it.
  ASSERT_EQ(read_text("TORVA_TS\nhollow\nABSOLUTE\nEND_TS\n"), 1);
  struct example {
    time_series* ts;
    std::string message;
  } cases[] = {
      {nullptr, "Error: attempting to extract a value from a time series that does not exist.\n"},
      {find_time_series("hollow"),
       "Error: attempting to extract a value from a time series [hollow] with no entries.\n"},
  };
  for (const example& c : cases) {
    // Clearing the status makes each case raise the fatal flag itself rather than inherit it from
    // the one before.
    status = status_record{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(time_series_value(c.ts, 2453000.0), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message + "\n");
    EXPECT_EQ(status.fatal, 1);
  }
}

TEST_F(TimeSeries, IndexTableTakesTheLaterRegistration) {
  ASSERT_EQ(read_text("TORVA_TS\nlow\nABSOLUTE\n2004 6 1 0 0 1\nEND_TS\n"
                      "TORVA_TS\nhigh\nABSOLUTE\n2004 6 1 0 0 9\nEND_TS\n"),
            2);
  testing::internal::CaptureStdout();
  add_time_series_index("low", 4);
  add_time_series_index("high", 4);
  // A failed registration prints a message but is not fatal. Index 5 then reports a series that
  // does not exist, while index 6, which was not registered at all, gets the unknown-index
  // message.
  add_time_series_index("absent", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Adding table to list: low... Success!\nAdding table to list: high... Success!\n"
            "Adding table to list: absent... Failure, table not found.\n");
  EXPECT_DOUBLE_EQ(time_series_index_value(4, 2453000.0), 9.0);
  EXPECT_EQ(status.fatal, 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(time_series_index_value(5, 2453000.0), 0.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("does not exist"), std::string::npos);
  EXPECT_EQ(status.fatal, 1);

  status = status_record{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(time_series_index_value(6, 2453000.0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: attempting to extract a value from an unknown time series in the time series "
            "table.    Check the mapping table file (.cmt). The specified time series index is 6, "
            "but the \nindex is not found in the time series index table.\n\n");
  EXPECT_EQ(status.fatal, 1);
}

// A batch or calibration runs projects one after another in one process.
TEST_F(TimeSeries, EveryRunStartsFromEmptyLists) {
  // The checks stand at the top of the loop, so the second pass sees whatever the first one left
  // behind.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(find_time_series(""), nullptr) << run;
    EXPECT_EQ(find_elev_series(""), nullptr) << run;
    EXPECT_TRUE(replace_list.empty()) << run;
    EXPECT_FALSE(time_series_index_read()) << run;

    ASSERT_EQ(read_text("TORVA_TS\nq\nABSOLUTE\n2004 6 1 0 0 1\nEND_TS\n"), 1);
    const std::string es = write("rating.es", "TORVA_ES\nweir\n0 0\n1 1\nEND_ES\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(read_elev_series_file(es), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(parse_replace_line("[A] %d"), 0);
    mark_time_series_index_read();
    testing::internal::CaptureStdout();
    add_time_series_index("q", 1);
    testing::internal::GetCapturedStdout();

    auto rec = std::make_unique<model_record>();
    model_record_release(model_record_init(rec.get()));  // the end of the run
    testing::internal::CaptureStdout();
    EXPECT_EQ(time_series_index_value(1, 0.0), 0.0);  // the table went with the series
    testing::internal::GetCapturedStdout();
    // The failed lookup above raises the fatal flag, which would otherwise carry over into the
    // next pass.
    status = status_record{};
  }
}

}  // namespace
