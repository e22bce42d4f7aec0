// Surface set-up internals shared by the set-up readers and their tests: the
// progress lines, the card words of the overland lake and low-spot files,
// the two file readers, the neighbour walk and the low-spot checks.
#pragma once

#include <string>
#include <vector>

struct file_handle;
struct lowspot_record;
struct model_record;
struct oland_lake_record;

// A set-up progress line: on standard output unless the run is quiet
// (SUPER_QUIET, a toolbox run or a secondary process), and into the summary file.
void announce_setup(model_record* rec, const std::string& text);
// The same test of quietness for lines that go to the console only.
bool setup_console_on(const model_record* rec);

// The first word of a card line (blank, tab or newline separated), lower-cased
// and cut off the line so that the values behind it can be read.
std::string cut_card_word(std::string& line);
// Header test of a card file: the first word of the first line, lower-cased,
// must equal the lower-case header word or be a leading part of it (a line
// without any word passes).
bool header_word_passes(const std::string& first_line, const std::string& header_lower);
// Cut the first word off the line and tell whether it is "lake" / "spot" in any case.
bool is_lake_card(std::string& line);
bool is_spot_card(std::string& line);

// Overland lake file (kind 1) into records[1..expected_count], indexed by lake id.
// Failures print their lines and leave status 4000 reported.
void read_lake_file(oland_lake_record* records, file_handle& f, int kind, int expected_count);
// Low-spot file into lowspots[1..num_lowspots] (element 0 unused).
void read_lowspot_file(std::vector<lowspot_record>& lowspots, const std::string& file_name,
                       file_handle& f, int& num_lowspots);

// Neighbour cell numbers of every active cell from the cell-number grid
// [1..grid_rows][1..grid_cols]; at most num_cells cells are written.
void set_neighbor_links(int** mask, int grid_rows, int grid_cols, int num_cells, int* rightcon,
                        int* belowcon, int* abovecon, int* leftcon);
// Checks the low spots in file order against the dikes and elevations; the
// first bad one prints its lines, reports status 4000 and gives false.
bool check_low_spots(model_record* rec);
