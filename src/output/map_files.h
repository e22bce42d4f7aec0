// Helpers shared by the map, dataset and series writers of the output code:
// file naming of numbered maps, dataset opening, and the per-cell depth and
// discharge that the depth and discharge maps and the cell series show.
#pragma once

#include <string>

#include "base/base.h"

struct model_record;

// folder + "/" + file part; no separator after an empty folder or one that
// already ends with "/" or "\".
std::string map_file_path(const std::string& folder, const std::string& file_part);
// Opens a dataset file with its header (nothing in ASCII-grid mode); false
// (status 59 with the file name, fatal) when it cannot be opened.
bool open_dataset_file(file_handle& f, const std::string& file_name, model_record* rec,
                       const std::string& name, int objid);
void open_map_kind(int kind, model_record* rec);
// Last element of a link-major node table (link x maxnodes_plus1 + node)
// that the network's nodes reach.
int flat_nodes_needed(const model_record* rec);
// Output name of constituent j (empty when the contaminant set-up gave none).
std::string contam_output_name(const model_record* rec, int j);

// Water depth of a cell as the depth map shows it: the overland depth, and in
// a cell under a channel lake the lake surface above the ground (m).
double cell_map_depth(const model_record* rec, int c);
// Discharge of a cell, m3/s: the magnitude of the face flows, which are
// already discharges.
double cell_discharge(const model_record* rec, int c);
