// Sediment output files of a run and the switches that go with them: the
// suspended-volume and flux map series, the outlet sediment hydrograph and
// suspended solids, and the located sediment series of the channels.
#include <cstring>
#include <string>

#include "base/base.h"
#include "input/input.h"
#include "run/model_record.h"
#include "transport/transport.h"

namespace {

void copy_name(char* to, const std::string& from) {
  std::strncpy(to, from.c_str(), record_name_size - 1);
  to[record_name_size - 1] = '\0';
}

// Opens one file; false after a stop with the file's role and name.
bool open_or_stop(file_handle& h, const std::string& name, const char* mode, const char* role) {
  if (!name.empty() && file_open(mode, h, name)) return true;
  status_set(4, role, name);
  status.fatal = 1;
  report_status(status);
  return false;
}

}  // namespace

void open_sediment_files(model_record* rec) {
  sed_options_record& so = rec->sed_options;
  if (!so.soil_erosion_flag) return;
  const project_options& po = rec->project_options;
  so.vol_sed_susp_flag = po.vol_sed_susp_flag;
  so.max_sed_flux_flag = po.max_sed_flux_flag;
  so.net_sed_volume_flag = po.net_sed_volume_flag;
  copy_name(so.vol_sed_susp_name, po.vol_sed_susp);
  copy_name(so.max_sed_flux_name, po.max_sed_flux);
  copy_name(so.net_sed_volume_name, po.net_sed_volume);
  copy_name(so.outlet_sed_flux_name, po.outlet_sed_flux);
  copy_name(so.outlet_sed_tss_name, po.outlet_sed_tss);
  copy_name(so.out_tss_loc_name, po.out_tss_loc);
  rec->in_sed_loc_flag = po.in_sed_loc_flag;
  rec->outlet_sed_tss_flag = po.outlet_sed_tss_flag;
  rec->out_tss_loc_flag = po.out_tss_loc_flag;

  if (so.vol_sed_susp_flag &&
      !open_or_stop(so.vol_sed_susp_file, po.vol_sed_susp, "w", "output suspended sediment"))
    return;
  if (so.max_sed_flux_flag && rec->run_parameters.map_type != 0 &&
      !open_or_stop(so.max_sed_flux_file, po.max_sed_flux, "w", "output sediment flux"))
    return;
  if (!open_or_stop(so.outlet_sed_file, po.outlet_sed_flux, "w", "outlet sediment hydrograph")) return;
  if (rec->outlet_sed_tss_flag &&
      !open_or_stop(so.outlet_tss_file, po.outlet_sed_tss, "w", "outlet sediment tss file"))
    return;
  if (!(rec->in_sed_loc_flag && rec->chan_sediment_flag)) return;
  if (!open_or_stop(rec->sed_location_file, po.in_sed_loc, "r", "input sed. hydrograph locations")) return;
  if (!open_or_stop(rec->out_sed_file, po.out_sed_loc, "w", "output sed. hydrograph locations")) return;
  if (rec->out_tss_loc_flag)
    open_or_stop(so.tss_loc_out_file, po.out_tss_loc, "w", "output sediment tss hydrograph locations");
}
