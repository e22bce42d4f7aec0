// Elevation series: TORVA_ES blocks, name lookup, linear and step lookups.
#include <random>
#include <string>
#include <vector>

#include "series_fixture.h"

namespace {

class ElevationSeries : public InputListsTest {
 protected:
  // Writes the text to a file, reads it and returns the reader's result: the number of series
  // read, or -1 for a bad table. What was printed is kept in console_ until the next call.
  int read_text(const std::string& text, const std::string& name = "tables.es") {
    const std::string path = write(name, text);
    testing::internal::CaptureStdout();
    const int r = read_elev_series_file(path);
    console_ = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string console_;
};

TEST_F(ElevationSeries, LinearAndStepLookups) {
  // The first block also tests the layout: the quoted name keeps its blank, the words after it are
  // ignored, and the row "2,20" uses a comma instead of a blank.
  ASSERT_EQ(read_text("TORVA_ES\n\"rating curve\" other words\n0 0\n1 5\n2,20\nEND_ES\n"
                      "TORVA_ES\nsingle\n3 7\nEND_ES\n"),
            2);
  EXPECT_EQ(console_, "2 elevation series read from file " + folder_ + "/tables.es\n");
  elevation_series* es = find_elev_series("rating curve");
  ASSERT_NE(es, nullptr);
  // Series are chained in the order in which they stand in the file.
  EXPECT_EQ(es->next, find_elev_series("single"));
  // At x = 1.5 the linear value is 5 + 0.5 * (20 - 5) = 12.5 and the step value is 5. At x = 1.0
  // the step value is 0, because the interval from 0 to 1 is found first. At the last x, 2.0, it
  // is 20 and not 5, since the upper clamp applies there.
  struct query {
    double x, linear, step;
  } queries[] = {{1.5, 12.5, 5.0}, {1.0, 5.0, 0.0}, {0.0, 0.0, 0.0}, {3.0, 20.0, 20.0},
                 {-1.0, 0.0, 0.0}, {0.5, 2.5, 0.0}, {2.0, 20.0, 20.0}};
  for (const query& q : queries) {
    EXPECT_DOUBLE_EQ(elev_series_value(es, q.x), q.linear) << q.x;
    EXPECT_DOUBLE_EQ(elev_series_step_value(es, q.x), q.step) << q.x;
  }
  // A table with one row has no interval, so its only y is returned for every x.
  for (double x : {-10.0, 3.0, 99.0}) {
    EXPECT_DOUBLE_EQ(elev_series_value(find_elev_series("single"), x), 7.0);
    EXPECT_DOUBLE_EQ(elev_series_step_value(find_elev_series("single"), x), 7.0);
  }
  EXPECT_EQ(status.fatal, 0);
}

// The step value is y[i] of the first interval x[i] <= x <= x[i+1], clamped at both ends.
TEST_F(ElevationSeries, StepAndLinearMatchTheirDefinitions) {
  // The fixed seed makes each run use the same tables, so a failing trial can be repeated.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 30; ++trial) {
    // Each trial uses the name stage again, and a lookup returns the first match, so the series of
    // the trial before has to be gone.
    reset();
    // Between 2 and 13 rows, so there is at least one interval.
    const int n = 2 + static_cast<int>(rng() % 12);
    std::vector<double> x, y;
    std::string text = "TORVA_ES\nstage\n";
    int xi = 0;
    for (int i = 0; i < n; ++i) {
      // After the first row, about one row in five repeats the abscissa before it. The others move
      // on by 1 to 4, so x never falls, which the reader would reject.
      xi += (i > 0 && rng() % 5 == 0) ? 0 : 1 + static_cast<int>(rng() % 4);
      // Multiples of 0.25 and 0.125 are exact in binary and fit into the six decimals of
      // std::to_string. The numbers read back are therefore identical to those kept here.
      x.push_back(xi * 0.25);
      y.push_back(static_cast<double>(rng() % 1000) / 8.0);
      text += std::to_string(x.back()) + " " + std::to_string(y.back()) + "\n";
    }
    ASSERT_EQ(read_text(text + "END_ES\n"), 1);
    elevation_series* es = find_elev_series("stage");
    // The step of 0.125 is exact too, so the queries hit the abscissas themselves as well as
    // points between them, and run 0.5 past both ends.
    for (double q = x.front() - 0.5; q <= x.back() + 0.5; q += 0.125) {
      double step = y.back();
      if (q <= x.front()) step = y.front();
      else if (q < x.back())
        for (int i = 0; i + 1 < n; ++i)
          if (x[i] <= q && q <= x[i + 1]) {
            step = y[i];
            break;
          }
      EXPECT_DOUBLE_EQ(elev_series_step_value(es, q), step) << trial << " x " << q;

      double linear = y.back();
      if (q < x.front()) linear = y.front();
      else if (q < x.back()) {
        int k = 0;  // last abscissa at or below q: a repeated abscissa gives the later y
        for (int i = 0; i < n; ++i)
          if (x[i] <= q) k = i;
        // Here q is below the last x and k is the last row at or below q. Row k + 1 therefore
        // exists and its x is greater than x[k], so the divisor is not zero even with repeated
        // abscissas.
        linear = y[k] + (q - x[k]) / (x[k + 1] - x[k]) * (y[k + 1] - y[k]);
      }
      EXPECT_NEAR(elev_series_value(es, q), linear, 1e-9) << trial << " x " << q;
    }
  }
  EXPECT_EQ(status.fatal, 0);
}

TEST_F(ElevationSeries, NamesAcrossFilesAndPrefixes) {
  ASSERT_EQ(read_text("TORVA_ES\nweir_A\n0 1\nEND_ES\nTORVA_ES\nweir\n0 2\nEND_ES\n", "a.es"), 2);
  ASSERT_EQ(read_text("TORVA_ES\n\"pump curve\"\n0 3\nEND_ES\nTORVA_ES\nweir_A\n0 4\nEND_ES\n",
                      "b.es"),
            2);
  // A lookup name also matches a longer series name that begins with it, and the first match in
  // the list wins. The exact name weir comes second and is not reached.
  EXPECT_EQ(find_elev_series("weir")->name, "weir_A");
  EXPECT_DOUBLE_EQ(elev_series_value(find_elev_series("weir_A"), 0.0), 1.0);  // the first weir_A
  EXPECT_DOUBLE_EQ(elev_series_value(find_elev_series("pump curve"), 0.0), 3.0);
  // The prefix rule works in one direction only: the stored name weir is shorter than weir_B and
  // does not match.
  EXPECT_EQ(find_elev_series("weir_B"), nullptr);
}

TEST_F(ElevationSeries, BadTablesAndLookupsAreReported) {
  struct example {
    std::string text, message;
  } cases[] = {
      {"TORVA_ES\nq\n0 1\n2\nEND_ES\n", "Error: elevation series [q] in file " + folder_ +
                                            "/tables.es, line 4: a row needs x and y\n"},
      {"TORVA_ES\nq\n2 1\n1 2\nEND_ES\n", "Error: elevation series [q] in file " + folder_ +
                                              "/tables.es, line 4: x is below the x of the row "
                                              "before it\n"},
  };
  for (const example& c : cases) {
    reset();
    EXPECT_EQ(read_text(c.text), -1);
    EXPECT_NE(console_.find(c.message), std::string::npos) << console_;
    EXPECT_EQ(status.fatal, 1);
    // A block with an error must not leave a half-read series in the list.
    EXPECT_EQ(find_elev_series("q"), nullptr);
  }

  reset();
  testing::internal::CaptureStdout();
  // A missing file prints an error and gives 0, but is not fatal, unlike the bad tables above,
  // which give -1.
  EXPECT_EQ(read_elev_series_file(folder_ + "/none.es"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: Elevation series file not found [" + folder_ + "/none.es]\n"),
            std::string::npos);
  EXPECT_EQ(status.fatal, 0);

  // A block without rows is read and counted as a series; only a lookup in it fails.
  ASSERT_EQ(read_text("TORVA_ES\nhollow\nEND_ES\n"), 1);
  struct lookup {
    elevation_series* es;
    std::string message;
  } lookups[] = {
      {nullptr,
       "Error: attempting to extract a value from an elevation series that does not exist.\n"},
      {find_elev_series("hollow"),
       "Error: attempting to extract a value from an elevation series [hollow] with no "
       "entries.\n"},
  };
  for (const lookup& l : lookups) {
    // Form 0 is the linear lookup and form 1 the step lookup; both must give the same message and
    // the value 0.
    for (int form = 0; form < 2; ++form) {
      // Clearing the status before each lookup makes every call set the fatal mark itself.
      status = status_record{};
      testing::internal::CaptureStdout();
      EXPECT_EQ(form == 0 ? elev_series_value(l.es, 1.0) : elev_series_step_value(l.es, 1.0), 0.0);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), l.message + "\n");
      EXPECT_EQ(status.fatal, 1);
    }
  }
}

}  // namespace
