// What moves with a grid cell or a channel node when a channel lake takes it
// or gives it back: its water, its sediment and its constituents. Private to
// the channel lake code.
#pragma once

struct model_record;

// Cell c joins lake `lake`: its overland water deeper than wet_above (m) goes
// into the lake's volume and lake_ov_capture, its suspended fines into the
// lake's pending overland sediment, its suspended sand onto its own bed (the
// lake's edge), its dissolved and sorbed constituents into the lake's pending
// overland masses. Gives the water moved, m3; the cell is left dry and clean.
double cell_into_lake(model_record* rec, int lake, int c, double wet_above);
// Cell c leaves lake `lake`: it comes back dry and clean (the water stays in the
// lake, and with it the suspended sediment and the constituents); its bed was
// never moved.
void cell_out_of_lake(model_record* rec, int lake, int c);

// Node j of link l goes under lake `lake`: its water, its fines in
// suspension and its constituents join the lake (the bed sand stays with the
// node). The node is left empty.
void node_into_lake(model_record* rec, int lake, int j, int l);
// Node j of link l comes out of lake `lake` holding the area its new stage
// gives: that water leaves the lake and takes the lake's fines and
// constituents at the lake's concentrations, never more than the lake holds.
void node_out_of_lake(model_record* rec, int lake, int j, int l);
