// The results holder of a calibration run: sized during set-up from the
// events of the precipitation input and the result locations, filled with
// every event's simulated peak and volume at the outlet and the locations by
// the event finish, and released with the run.
#include <sys/stat.h>

#include <new>

#include "base/base.h"
#include "calibration/calibration.h"
#include "meteo/meteo.h"
#include "run/model_record.h"

void calib_results_free_buffers(calib_results& res) {
  double1d_free(res.sim_peaks);
  double1d_free(res.sim_volumes);
}

// Set-up step (only for an optimising run).
void alloc_calib_results(model_record* rec) {
  if (!rec->optimize_flag) return;
  if (rec->results_out == nullptr) {
    rec->results_out = new (std::nothrow) calib_results();
    if (rec->results_out == nullptr) {
      alloc_report_failure("calibration results");
      return;
    }
    rec->results_owned = 1;
  }
  calib_results* res = rec->results_out;
  // A holder handed over again keeps nothing of an earlier run.
  calib_results_free_buffers(*res);
  double1d_free(res->loc_peaks);
  double1d_free(res->loc_volumes);

  int locations = 0;
  if (!rec->optimize_sed) {
    if (rec->in_hyd_location_flag == 1) locations = rec->num_hyd_locations;
  } else if (rec->in_sed_loc_flag == 1) {
    locations = rec->num_sed_locations;
  }
  if (locations < 0) locations = 0;
  if (locations > max_hyd_locations) locations = max_hyd_locations;
  res->values_per_event = locations + 1;
  // A single-event run without a precipitation file (uniform rain) still has
  // its one event.
  res->event_count = rec->num_events < 1 ? 1 : rec->num_events;

  double1d_alloc(res->loc_peaks, res->values_per_event, "calibration location peaks");
  double1d_alloc(res->loc_volumes, res->values_per_event, "calibration location volumes");
  const long long entries = static_cast<long long>(res->event_count) * res->values_per_event + 1;
  if (entries > 100000000LL) {
    alloc_report_failure("calibration results");
    return;
  }
  const int size = static_cast<int>(entries);  // indices 0 .. events x values + 1
  double1d_alloc(res->sim_peaks, size, "calibration peaks");
  double1d_alloc(res->sim_volumes, size, "calibration volumes");
  // An event that never ends must not look like a good one.
  for (int i = 0; i <= size; ++i) {
    if (res->sim_peaks) res->sim_peaks[i] = calib_unfilled_value;
    if (res->sim_volumes) res->sim_volumes[i] = calib_unfilled_value;
  }
}

void release_calib_results(model_record* rec) {
  calib_results* res = rec->results_out;
  if (res == nullptr) return;
  double1d_free(res->loc_peaks);
  double1d_free(res->loc_volumes);
  if (rec->results_owned) {
    calib_results_free_buffers(*res);
    delete res;
    rec->results_out = nullptr;
    rec->results_owned = 0;
  }
}

bool calib_file_exists(const std::string& resolved_path) {
  struct stat st {};
  return stat(resolved_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
