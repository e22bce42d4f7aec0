// Construction and teardown of the model record of one project run. The
// record's arrays are owning arrays and go with it; the release here drops
// what the record refers to beyond its own members.
#include "run/model_record.h"

#include "calibration/calibration.h"
#include "input/input.h"
#include "output/output.h"
#include "base/base.h"
#include "subsurface/subsurface.h"

// The record is value-initialised by its constructor: every field zero, empty
// or null except the defaults its field blocks declare.
model_record* model_record_init(model_record* rec) { return rec; }

void model_record_release(model_record* rec) {
  if (rec == nullptr) return;
  // No report may write into this run's summary file once the record goes.
  set_summary_target(nullptr);

  // The calibration driver keeps its results record and the two flat buffers;
  // the per-location vectors belong to the run, and so does a holder the run
  // made itself.
  release_calib_results(rec);

  // The event analyzers live exactly as long as the run that built them.
  rec->analyzer_list.reset();
  // The Q3 segment record goes with the run; its flux file closes with it.
  rec->q3_data.reset();

  // The lists read from this run's inputs and its replacement state go with it.
  input_reset_run_state();
  free_active_wells();
}
