/*
 * Checks the order in which setup_input_data runs its steps and where a failing step ends the
 * sequence. A hook hands each step's name to record_step, which appends it to the active recorder,
 * sets the active cell count at the mask step and can raise a status code at one chosen step. The
 * fixture installs the hook and points active at its recorder before a run, and the tests compare
 * the recorded names with expected lists. Status, recorder and record carry state from run to run,
 * so tests that run the setup more than once replace all three in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "output/output.h"
#include "transport/nsm_data.h"
#include "run/model_record.h"
#include "run/run.h"
#include "run/test_seams.h"

namespace {

// What the recording readers saw, and where one of them is to fail.
struct recorder {
  std::vector<std::string> steps;
  std::string fail_at;
  bool pending_only = false;  // leave a code pending instead of reporting it
};
// The hook is a plain function without a context argument, so it reaches the current recorder
// through this pointer. SetUp sets it and TearDown clears it.
recorder* active = nullptr;

void record_step(const char* step, model_record* rec) {
  // The name is stored before the failure is raised, so a failing step is itself in the recorded
  // list.
  active->steps.push_back(step);
  // Stands in for the mask reader's count. Four active cells let the tests read element 4 of the
  // cell arrays and expect a cell_count of 4.
  if (std::string(step) == "read_watershed_mask") rec->num_active_cells = 4;
  if (active->fail_at != step) return;
  status.code = 4000;
  if (!active->pending_only) status.fatal = 1;
}

const std::vector<std::string> plain_order = {
    "read_watershed_mask",   "read_elevation_map",     "alloc_cell_arrays",
    "read_dike_and_lowspot", "setup_wetlands",         "read_ov_boundary",
    "read_infiltration_maps", "read_groundwater_maps", "setup_sacramento",
    "setup_congw",           "read_link_map",          "read_nwsrfs_elev_snow",
    "set_orographic_hmet_params", "read_interception_maps", "read_overland_lakes",
    "read_retention_map",    "read_roughness_map",     "setup_snow_flow_option",
    "setup_sediments",       "setup_contaminants",     "read_theta_locations",
    "read_swe_ov_hotstart",  "read_soil_moisture_hotstart", "setup_channels",
    "setup_superlink",       "check_pipe_locations"};

// Drops the last three plain steps, the channels, superlink and pipe check, because the nutrient
// steps come before them, then appends them again in their later place.
std::vector<std::string> with_everything() {
  std::vector<std::string> s(plain_order.begin(), plain_order.end() - 3);
  for (const char* n : {"read_aq_env", "nsm_ov_alloc", "add_constituents", "assign_ov_nsm_params",
                        "read_gw_nsm_tables", "nsm_ov_setup", "setup_channels", "setup_superlink",
                        "check_pipe_locations", "connect_superlink_outlets", "assign_soil_nsm_params",
                        "setup_q3_data"})
    s.push_back(n);
  return s;
}

// Gives the steps up to and including last; if last is not in the order, the whole list comes
// back.
std::vector<std::string> upto(const std::vector<std::string>& order, const std::string& last) {
  std::vector<std::string> s;
  for (const auto& n : order) {
    s.push_back(n);
    if (n == last) break;
  }
  return s;
}

}  // namespace

class InputSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    status = status_record{};
    active = &rec_steps_;
    set_input_setup_hook(record_step);
    rec_ = std::make_unique<model_record>();
    rec_->rows = 3;
    rec_->cols = 4;
  }
  void TearDown() override {
    // The hook goes first: record_step dereferences active, so it must not be callable once that
    // pointer is null.
    set_input_setup_hook(nullptr);
    active = nullptr;
    rec_.reset();
    status = status_record{};
  }
  // The record receives addresses of the fixture's own nsm_ and options_, which must live as long
  // as the record uses them; TearDown drops the record while both still exist.
  void everything_on() {
    rec_->nutrients = 1;
    rec_->nsm_object = &nsm_;
    rec_->chan_explic = 1;
    rec_->soil_con_trans = 1;
    options_.q3_fluxes = 1;
    rec_->q3_settings = &options_;
  }
  // Returns the steps gathered since the recorder was last replaced, so a second run on the same
  // recorder would append to the first.
  std::vector<std::string> run() {
    setup_input_data(rec_.get());
    return rec_steps_.steps;
  }

  recorder rec_steps_;
  std::unique_ptr<model_record> rec_;
  nsm_data nsm_;
  project_options options_;
};

TEST_F(InputSetupTest, PlainProjectRunsEveryReaderInOrder) {
  EXPECT_EQ(run(), plain_order);
  EXPECT_EQ(status.fatal, 0);
  ASSERT_NE(rec_->mask, nullptr);
  ASSERT_NE(rec_->data, nullptr);
  EXPECT_EQ(rec_->mask[4][5], 0);  // rows + 1, cols + 1 exist and are zero
  EXPECT_EQ(rec_->data[4][5], 0);
  ASSERT_NE(rec_->cell_elevation, nullptr);
  EXPECT_EQ(rec_->cell_elevation[4], 0.0);
  EXPECT_EQ(rec_->setup_work, nullptr);
  EXPECT_EQ(rec_->q3_data, nullptr);
  EXPECT_EQ(rec_->con_trans_any, 0);
}

TEST_F(InputSetupTest, NutrientsChannelsAndQ3AddTheirSteps) {
  everything_on();
  rec_->chan_sediment_flag = 1;
  EXPECT_EQ(run(), with_everything());
  EXPECT_EQ(nsm_.cell_count, 4);
  // The test sets neither ov_con_trans nor con_trans_any; the setup has to derive them from the
  // options that are on.
  EXPECT_EQ(rec_->ov_con_trans, 1);
  EXPECT_EQ(rec_->con_trans_any, 1);
  EXPECT_EQ(rec_->chan_sediment_keep, 1);
  EXPECT_NE(rec_->q3_data, nullptr);
  ASSERT_NE(rec_->setup_work, nullptr);  // work array with explicit channel routing
  EXPECT_EQ(rec_->setup_work[4], 0.0);
}

TEST_F(InputSetupTest, StopsWhereAFatalStatusIsTested) {
  struct stop_case {
    const char* fails;
    const char* last_run;  // the last step that still runs
  };
  const stop_case cases[] = {
      {"read_watershed_mask", "read_watershed_mask"},  // nothing is read into an empty grid
      {"read_elevation_map", "read_elevation_map"},
      {"alloc_cell_arrays", "alloc_cell_arrays"},
      {"read_dike_and_lowspot", "read_dike_and_lowspot"},
      {"setup_congw", "setup_congw"},
      {"read_link_map", "read_nwsrfs_elev_snow"},  // no test after the link map
      {"read_theta_locations", "read_theta_locations"},
      {"read_swe_ov_hotstart", "read_swe_ov_hotstart"},
      {"read_soil_moisture_hotstart", "read_soil_moisture_hotstart"},
      {"assign_ov_nsm_params", "assign_ov_nsm_params"},
      {"read_gw_nsm_tables", "setup_channels"},  // tested again after the channels
      {"setup_channels", "setup_channels"},
      {"setup_superlink", "setup_superlink"},
      {"check_pipe_locations", "check_pipe_locations"},
      {"connect_superlink_outlets", "setup_q3_data"},  // no later test
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fails);
    status = status_record{};
    rec_steps_ = recorder{};
    rec_steps_.fail_at = c.fails;
    rec_ = std::make_unique<model_record>();
    rec_->rows = 3;
    rec_->cols = 4;
    everything_on();
    EXPECT_EQ(run(), upto(with_everything(), c.last_run));
  }

  // Every step: a fatal status stops the sequence after the first step at or
  // after the failing one that is followed by a test.
  const std::vector<std::string> untested = {
      "read_link_map",       "nsm_ov_alloc",           "add_constituents",
      "read_gw_nsm_tables",  "nsm_ov_setup",           "connect_superlink_outlets",
      "assign_soil_nsm_params", "setup_q3_data"};
  const std::vector<std::string> order = with_everything();
  // Finds the expected stop by moving forward from the failing step while the current one has no
  // status test after it. A failure at read_link_map moves one step to read_nwsrfs_elev_snow; one
  // at connect_superlink_outlets runs on to setup_q3_data, where the list ends.
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    std::size_t last = i;
    while (last + 1 < order.size() &&
           std::find(untested.begin(), untested.end(), order[last]) != untested.end())
      ++last;
    status = status_record{};
    rec_steps_ = recorder{};
    rec_steps_.fail_at = order[i];
    rec_ = std::make_unique<model_record>();
    rec_->rows = 3;
    rec_->cols = 4;
    everything_on();
    EXPECT_EQ(run(), upto(order, order[last]));
  }
}

TEST_F(InputSetupTest, PendingCodeGoesOnExceptAfterTheAquaticEnvironment) {
  // A pending code without the fatal flag lets the sequence go on ...
  rec_steps_.fail_at = "setup_contaminants";
  rec_steps_.pending_only = true;
  EXPECT_EQ(run(), plain_order);
  EXPECT_EQ(status.code, 4000);

  // ... but the aquatic-environment reader's code is tested at once.
  status = status_record{};
  rec_steps_ = recorder{};
  rec_steps_.fail_at = "read_aq_env";
  rec_steps_.pending_only = true;
  rec_ = std::make_unique<model_record>();
  rec_->rows = 3;
  rec_->cols = 4;
  everything_on();
  EXPECT_EQ(run(), upto(with_everything(), "read_aq_env"));
  EXPECT_EQ(status.fatal, 0);
  EXPECT_EQ(status.code, 4000);
  // A full run with the same options ends with 1 here, so 0 shows that the sequence stopped before
  // the flag was derived.
  EXPECT_EQ(rec_->con_trans_any, 0);
}
