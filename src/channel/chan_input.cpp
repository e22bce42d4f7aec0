// The channel input file: links and their connections, computational nodes,
// bed elevations, trapezoidal and break-point sections, hydraulic structures,
// point sources, pumps and river beds. The file is read in passes, each from
// its first line; the lake cards and the grid-stream file have passes of their
// own.
#include "channel/chan_input.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "channel/channel.h"
#include "input/input.h"
#include "run/model_record.h"

// The table below spells its codes as plain numbers while the switches use the cc_ names, so the
// two can drift apart. Adding or removing a name in the middle of the cc_ list shifts the later
// values, and these anchors, spread along the range, stop the build when that happens.
static_assert(cc_numstructs == 46 && cc_inlet_disch == 50 && cc_diameter == 58 &&
                  cc_minwse == 62 && cc_pumpto == 75 && cc_unknown == 76,
              "card codes follow the card table");

namespace {

// Entries of the dense link-node tables, LINKS + 2 by MAXNODES + 2: some
// thirty tables of doubles are held at once, so 2 million take half a
// gigabyte. The section tables' count is bounded alike.
constexpr long long max_link_node_entries = 2000000LL;
// Section points of the erodible break-point links, x and y of every point of
// every node.
constexpr long long max_section_points = 5000000LL;
// Rows by tables of each of the four break-point property tables.
constexpr long long max_section_table_entries = 20000000LL;

// One keyword of the channel input file with the code the passes switch on. The word has to be in
// lower case here, because chan_card_lookup lowers the word from the file before it compares.
struct card_name {
  const char* word;
  int code;
};

// Synonyms are separate rows with one code, as with trap_erode and trapezoid_erode. The lookup
// compares whole words, so the order of rows has no effect. The codes 10 to 17 have to stay
// consecutive: two passes use the distance from cc_trapezoid as an index into an array of link
// types.
const card_name card_names[] = {
    {"alpha", 1},
    {"beta", 2},
    {"theta", 3},
    {"dx", 4},
    {"links", 5},
    {"maxnodes", 6},
    {"connect", 7},
    {"link", 8},
    {"nodes", 9},
    {"trapezoid", 10},
    {"subsurface_trapezoid", 11},
    {"trapezoid_subsurface", 11},
    {"trap_erode", 12},
    {"trapezoid_erode", 12},
    {"trapezoid_subsurface_erode", 13},
    {"trapezoid_erode_subsurface", 13},
    {"subsurface_trap_erode", 13},
    {"breakpoint", 14},
    {"break_erode", 15},
    {"breakpoint_erode", 15},
    {"subsurface_breakpoint", 16},
    {"breakpoint_subsurface", 16},
    {"breakpoint_subsurface_erode", 17},
    {"breakpoint_erode_subsurface", 17},
    {"erodible", 18},
    {"erode", 18},
    {"subsurface", 19},
    {"lake", 20},
    {"mlake", 21},
    {"structure", 22},
    {"structtype", 23},
    {"mannings_n", 24},
    {"max_erosion", 25},
    {"gw_bed_conductivity", 26},
    {"k_river", 26},
    {"gw_bed_thickness", 27},
    {"m_river", 27},
    {"dispersion_coeff", 28},
    {"decay_coeff", 29},
    {"num_outlets", 30},
    {"static", 31},
    {"numrate", 32},
    {"node", 33},
    {"elev", 34},
    {"xsec", 35},
    {"bottom_width", 36},
    {"bankfull_depth", 37},
    {"side_slope", 38},
    {"x1", 39},
    {"x_y", 40},
    {"npairs", 41},
    {"streamcells", 42},
    {"cellij", 43},
    {"numnodes", 44},
    {"linknode", 45},
    {"numstructs", 46},
    {"upinvert", 47},
    {"downinvert", 48},
    {"inlet_disch_coeff", 50},
    {"rev_flow_disch_coeff", 52},
    {"slope", 53},
    {"length", 54},
    {"width", 55},
    {"height", 56},
    {"diameter", 58},
    {"rough_coeff", 59},
    {"a_value", 60},
    {"b_value", 61},
    {"minwse", 62},
    {"initwse", 63},
    {"maxwse", 64},
    {"numpts", 65},
    {"crest_length", 66},
    {"crest_low_elev", 67},
    {"crest_low_loc", 68},
    {"discharge_coeff_forward", 69},
    {"discharge_coeff_reverse", 70},
    {"steep_slope", 71},
    {"shallow_slope", 72},
    {"pointsource", 73},
    {"num_interp", 74},
    {"pumpto", 75},
};

// The position in this list is the structure type less one: weir is 1, rect_culvert 5,
// rating_curve 6, scheduled_release 7, rule_curve 8. struct_card and structures_are_sound test
// these numbers directly, so reordering the names changes what those tests mean.
const char* const struct_type_names[] = {
    "weir",         "sag_weir",     "round_culvert",     "oval_culvert",
    "rect_culvert", "rating_curve", "scheduled_release", "rule_curve"};

// The structure type of a STRUCTTYPE value: the first name the value begins
// with (1..8), 0 for none.
int struct_type_of(std::string word) {
  // The comparison is by prefix, so trailing characters after a known name do no harm. None of the
  // names begins with another one, so the first match is also the sole match.
  lower_case(word);
  for (int t = 0; t < 8; ++t)
    if (word.compare(0, std::strlen(struct_type_names[t]), struct_type_names[t]) == 0) return t + 1;
  return 0;
}

// Governs the console output of the summary and the section progress dots. Errors do not pass
// through here.
bool quiet_setup(const model_record* rec) {
  return rec->super_quiet || rec->toolbox_mode || process_info.process_number != 0;
}

// Counts of the counting pass.
struct chan_counts {
  int connect_cards = 0;
  // Largest count of upstream links on a CONNECT card; it sets the column count of uslinks.
  int max_ndep = 0;
  int trap = 0, trap_sub = 0, trap_erode = 0;
  int bp = 0, bp_sub = 0, bp_erode = 0;
  int lakes = 0;
  int struct_links = 0;
  // STRUCTTYPE cards whose name struct_type_of recognises. after_counting demands that this equals
  // numstructs_sum before it sizes the element table.
  int known_struct_cards = 0;
  int numstructs_sum = 0;
  // Counts bed conductivity cards. The thickness cards are not counted, so a link that gives both
  // adds one.
  int gw_links = 0;
  int max_numpts = 0;
  int max_numrate = 0;
  int pointsource_cards = 0;
  int pumpto_cards = 0;
  int max_xsec = 0;
  // Break-point links with more than one section. When it stays 0, table_pass can skip its walk
  // through the file.
  int multi_xsec_links = 0;
  bool structure_card = false;
};

// Reads the channel file into the model record in passes that depend on one another. The header
// gives the dimensions, the counting pass fixes link types and table sizes, and the later passes
// fill arrays allocated from those counts. The bool methods return false to stop the read, having
// reported the reason through the status. Order matters throughout: run() is the one place that
// sets it.
class chan_reader {
 public:
  chan_reader(model_record* rec, file_handle& h) : rec_(rec), in_(h) {}
  int run();

 private:
  bool header_block();
  void alloc_links();
  bool counting_pass();
  bool after_counting();
  bool lakes_drain_through_structures();
  bool structures_are_sound();
  void print_summary();
  void table_pass();
  void alloc_nodes();
  bool connectivity_pass();
  bool main_pass();
  bool main_card(int code, std::string& args);
  bool struct_card(std::string& args);
  bool river_beds_and_sections();
  bool breakpoint_pass();
  bool hand_over(bp_link_sections& s);
  void node_counts_and_beds();
  bool link_number(std::string& args, int& link, const char* card);
  elevation_series* elev_series_named(std::string& args, int missing, int unknown);

  model_record* rec_;
  chan_lines in_;
  chan_counts c_;
  // Becomes 1 when the counting pass meets an MLAKE card, and run() returns it on success.
  int result_ = 0;
  // The per-link vectors are indexed by link number. Entry 0 collects cards that come before the
  // first LINK card, and the loops over links start at 1, so they pass it by.
  std::vector<double> manning_;
  std::vector<char> has_manning_;
  std::vector<double> k_bed_, m_bed_;
  std::vector<int> struct_count_;
  // Indexed by node, then link: the link type in force when an XSEC card was read there, 0 where
  // there was none.
  std::vector<std::vector<int>> got_xsec_;
  // 1 for a break-point link with more than one section, whose tables are counted by a span of
  // nodes.
  std::vector<int> interp_list_;
  std::vector<int> type_so_far_;  // link types as the main pass has read them so far
  // Link and node that the current card belongs to. Both start at 0 and stay there until a LINK or
  // NODE card is read.
  int cur_link_ = 0;
  int cur_node_ = 0;
  // Number of the latest STRUCTTYPE card in the main pass, counted from 1 through the whole file
  // and not per link.
  int element_ = 0;
  int erode_ordinal_ = 0;
  long long file_size_ = 0;  // bytes of the file: bounds counts of lines that must follow
};

// Takes the next value off args, so repeated calls walk along a card. A true return guarantees
// link is in 1..num_links and can be used as an index.
bool chan_reader::link_number(std::string& args, int& link, const char* card) {
  if (!card_int(args, link)) return in_.refuse("%s needs a link number", card);
  if (link < 1 || link > rec_->num_links)
    return in_.refuse("link %d of %s is outside 1..%d", link, card, rec_->num_links);
  return true;
}

// The header block: ALPHA, BETA, THETA, LINKS and MAXNODES, five cards in all.
bool chan_reader::header_block() {
  std::string line;
  int seen = 0;
  bool got_links = false;
  bool got_maxnodes = false;
  // The loop counts cards, not distinct names. ALPHA twice with BETA, THETA and LINKS also makes
  // five, which is why LINKS and MAXNODES have flags of their own that are tested after the loop.
  while (seen < 5) {
    if (!in_.next(line)) {
      fail_input(4000,
                 "Premature end-of-file in the channel input file.\n"
                 "The channel input file does not contain all the required parameter cards.\n"
                 "These include: ALPHA, BETA, THETA, DX, LINKS, and MAXNODES.\n"
                 "Repair your channel input file and try again.  These cards must appear at\n"
                 "The beginning of the file before and COORD or LINK cards.\n"
                 "Program terminated in read_chan_input.\n");
      return false;
    }
    const int code = chan_card_lookup(line);
    switch (code) {
      case cc_alpha:
        next_double(line, rec_->chan_alpha);
        break;
      case cc_beta:
        next_double(line, rec_->chan_beta);
        break;
      case cc_theta:
        next_double(line, rec_->chan_theta);
        break;
      case cc_links:
        if (!card_int(line, rec_->num_links)) return in_.refuse("LINKS needs a whole number");
        if (rec_->num_links < 1) return in_.refuse("LINKS must be at least 1");
        got_links = true;
        break;
      case cc_maxnodes:
        if (!card_int(line, rec_->maxnodes)) return in_.refuse("MAXNODES needs a whole number");
        if (rec_->maxnodes < 1) return in_.refuse("MAXNODES must be at least 1");
        got_maxnodes = true;
        break;
      default:
        // Cards of other kinds are passed over without being counted. The counting pass goes on
        // from the end of this block and does not see them, but the passes that rewind do, so
        // those must cope with cards that were never counted.
        continue;
    }
    ++seen;
  }
  if (!got_links || !got_maxnodes)
    return in_.refuse("the header block needs both LINKS and MAXNODES");
  // Every link needs a CONNECT line, so the file bounds the link count. The
  // node blocks are dense, LINKS by MAXNODES, and some twenty of them are
  // held at once, so their size is bounded too.
  const long long left = file_bytes_left(in_.h);
  // Worked in 64 bits so that the product can be compared with the limit. LINKS 100 and MAXNODES
  // 500 give 102 * 502 = 51204 and pass; LINKS 2000 and MAXNODES 1000 give 2002 * 1002 = 2006004
  // and are refused.
  const long long cells = static_cast<long long>(rec_->num_links + 2) * (rec_->maxnodes + 2);
  if (rec_->num_links > left)
    return in_.refuse("LINKS %d and MAXNODES %d are more than the file can describe",
                      rec_->num_links, rec_->maxnodes);
  if (cells > max_link_node_entries)
    return in_.refuse(
        "LINKS %d and MAXNODES %d make %lld link-node entries, more than the %lld the channel "
        "tables hold; MAXNODES need be no larger than the largest NODES of any link",
        rec_->num_links, rec_->maxnodes, cells, max_link_node_entries);
  // The bytes still to be read plus the current position make the size of the whole file. The
  // counting pass uses it as a ceiling for counts that have to be backed by lines of the file.
  file_size_ = left + (in_.h.stream ? std::ftell(in_.h.stream) : 0);
  // The extra node row holds the point beyond a link's last node, which the bed averaging in
  // node_counts_and_beds reads as k + 1.
  rec_->maxnodes_plus1 = rec_->maxnodes + 1;
  rec_->num_links_alloc = rec_->num_links + 1;
  // With LINKS 3 and MAXNODES 10 this is 4 * 11 = 44. The limit on cells above keeps the product
  // within an int.
  rec_->link_node_size = rec_->num_links_alloc * rec_->maxnodes_plus1;
  return true;
}

// Needs the sizes from the header block and has to come before the counting pass, which writes
// into these arrays from its first card on.
void chan_reader::alloc_links() {
  const int n = rec_->num_links_alloc;
  rec_->ltype.alloc(n, "ltype");
  rec_->ldex.alloc(n, "ldex");
  rec_->dslink.alloc(n, "dslink");
  rec_->ndep.alloc(n, "ndep");
  rec_->nx1.alloc(n, "nx1");
  rec_->nx.alloc(n, "nx");
  rec_->og_nx1.alloc(n, "og_nx1");
  rec_->link_dx.alloc(n, "link_dx");
  rec_->inv_mannings_n.alloc(n, "inv_mannings_n");
  rec_->num_xsec_per_bp_link.alloc(n, "num_xsec_per_bp_link");
  rec_->bplink.alloc(n, "bplink");
  manning_.assign(n + 1, 0.0);
  has_manning_.assign(n + 1, 0);
  k_bed_.assign(n + 1, 0.0);
  m_bed_.assign(n + 1, 0.0);
  struct_count_.assign(n + 1, 0);
  interp_list_.assign(n + 1, 0);
}

// Goes on from where the header block ended, without a rewind. It settles the final type and node
// count of each link and measures the rest of the file, so that the allocations made afterwards
// are large enough for the passes that store the values.
bool chan_reader::counting_pass() {
  std::string line;
  while (in_.next(line)) {
    const int code = chan_card_lookup(line);
    // Taken afresh for each line because a LINK card changes cur_link_. While a LINK card itself
    // is handled, it still points at the previous link.
    int* lt = &rec_->ltype[cur_link_];
    int value = 0;
    double real = 0.0;
    switch (code) {
      // The numbers are checked and counted here but not kept, since uslinks cannot be sized until
      // the largest upstream count is known. connectivity_pass stores them.
      case cc_connect: {
        int link = 0, down = 0, n = 0;
        if (!link_number(line, link, "CONNECT")) return false;
        if (!card_int(line, down)) return in_.refuse("CONNECT needs a downstream link");
        // A downstream link of 0 is allowed and marks an outlet of the network.
        if (down < 0 || down > rec_->num_links)
          return in_.refuse("downstream link %d of CONNECT is outside 0..%d", down,
                            rec_->num_links);
        if (!card_int(line, n) || n < 0)
          return in_.refuse("CONNECT needs a count of upstream links");
        for (int k = 0; k < n; ++k) {
          int up = 0;
          if (!card_int(line, up))
            return in_.refuse("CONNECT counts %d upstream links but gives %d", n, k);
          if (up < 1 || up > rec_->num_links)
            return in_.refuse("upstream link %d of CONNECT is outside 1..%d", up, rec_->num_links);
        }
        ++c_.connect_cards;
        if (n > c_.max_ndep) c_.max_ndep = n;
        break;
      }
      case cc_link:
        if (!link_number(line, cur_link_, "LINK")) return false;
        break;
      case cc_dx:
        next_double(line, rec_->link_dx[cur_link_]);
        break;
      case cc_nodes:
        if (!card_int(line, value)) return in_.refuse("NODES needs a whole number");
        if (value < 1 || value > rec_->maxnodes)
          return in_.refuse("NODES %d is outside 1..MAXNODES (%d)", value, rec_->maxnodes);
        // This catches a NODES card after STRUCTURE. One that comes before it is simply replaced,
        // since the STRUCTURE card sets the count to 2.
        if (*lt == 64 && value != 2)
          return in_.refuse("NODES %d under structure link %d, which has two nodes", value,
                            cur_link_);
        rec_->nx1[cur_link_] = value;
        break;
      case cc_trapezoid:
      case cc_trap_sub:
      case cc_trap_erode:
      case cc_trap_sub_erode:
      case cc_breakpoint:
      case cc_bp_erode:
      case cc_bp_sub:
      case cc_bp_sub_erode: {
        // The type is a set of bits: 1 subsurface, 2 erodible, 4 trapezoid, 8 break-point; a lake
        // is 32 and a structure 64. The array follows the order of the card codes, where erodible
        // comes before subsurface for break-points. BREAK_ERODE is code 15, so index 5 gives 10,
        // which is 8 + 2.
        const int types[] = {4, 5, 6, 7, 8, 10, 9, 11};
        *lt = types[code - cc_trapezoid];
        rec_->ldex[cur_link_] = cur_link_;
        if (*lt & 4) {
          ++c_.trap;
          if (*lt & 1) ++c_.trap_sub;
          if (*lt & 2) ++c_.trap_erode;
        } else {
          ++c_.bp;
          if (*lt & 1) ++c_.bp_sub;
          if (*lt & 2) {
            ++c_.bp_erode;
            // Erodible break-point links get their own numbers 1, 2, 3 and so on, in file order.
            // The section-point tables are allocated with that count as their first extent, which
            // keeps them small when few links erode.
            rec_->bplink[cur_link_] = ++erode_ordinal_;
          }
        }
        break;
      }
      case cc_erodible:
        // The bit is tested first so that a link declared with TRAP_ERODE and then given ERODIBLE
        // is counted once. The attribute has to follow the type card, because a type card assigns
        // the whole value and drops bits set before it.
        if (!(*lt & 2)) {
          *lt |= 2;
          if (*lt & 4) ++c_.trap_erode;
          if (*lt & 8) {
            ++c_.bp_erode;
            rec_->bplink[cur_link_] = ++erode_ordinal_;
          }
        }
        break;
      case cc_subsurface:
        if (!(*lt & 1)) {
          *lt |= 1;
          if (*lt & 4) ++c_.trap_sub;
          if (*lt & 8) ++c_.bp_sub;
        }
        break;
      case cc_lake:
        *lt = 32;
        // For a lake, ldex holds its running number among the lakes, while the trapezoid and
        // break-point cards store the link number itself.
        rec_->ldex[cur_link_] = ++c_.lakes;
        rec_->chan_lake_flag = 1;
        break;
      case cc_mlake:
        result_ = 1;
        break;
      case cc_structure:
        // A structure link has two nodes whatever a NODES card before it said.
        rec_->nx1[cur_link_] = 2;
        *lt = 64;
        ++c_.struct_links;
        c_.structure_card = true;
        break;
      case cc_structtype: {
        std::string word;
        next_token(word, line);
        // An unrecognised name is left out of the count, so it shows up later as a mismatch with
        // the sum of NUMSTRUCTS or as a surplus element in struct_card.
        if (struct_type_of(word) != 0) ++c_.known_struct_cards;
        break;
      }
      case cc_mannings_n:
        next_double(line, real);
        manning_[cur_link_] = real;
        has_manning_[cur_link_] = 1;
        // The inverse of this value is taken later, so zero, tiny and negative roughness is
        // refused here, before any division.
        if (real < 1e-8) {
          fail_input(4000,
                     "Error encountered when reading the channel input file, link %d:\n"
                     "    Manning's Roughness is 0.000\n",
                     cur_link_);
          return false;
        }
        break;
      case cc_gw_bed_k:
        next_double(line, k_bed_[cur_link_]);
        ++c_.gw_links;
        break;
      case cc_gw_bed_m:
        next_double(line, m_bed_[cur_link_]);
        break;
      case cc_npairs:
        if (!card_int(line, value)) return in_.refuse("NPAIRS needs a whole number");
        // The type is read as it stands at this card, so the break-point card has to come before
        // NPAIRS in the link's block.
        if (!(*lt & 8))
          return in_.refuse("NPAIRS under link %d, which is not a break-point link", cur_link_);
        if (value < 1) return in_.refuse("NPAIRS must be at least 1");
        // Every pair needs an X1 line, so a count above the number of bytes in the file cannot be
        // met. Refusing it here keeps a mistyped number from driving the allocations.
        if (value > file_size_) return in_.refuse("NPAIRS %d is more than the file holds", value);
        if (value > rec_->max_npairs) rec_->max_npairs = value;
        // One NPAIRS card opens one section, so this is the number of sections given for the link.
        ++rec_->num_xsec_per_bp_link[cur_link_];
        break;
      case cc_x1:
        // The pass checks the placement of the card and nothing more; breakpoint_pass reads the
        // coordinates.
        if (!(*lt & 8))
          return in_.refuse("X1 under link %d, which is not a break-point link", cur_link_);
        break;
      case cc_num_interp:
        if (!card_int(line, value)) return in_.refuse("NUM_INTERP needs a whole number");
        // No lines of the file correspond to this number, so the file size cannot bound it and a
        // fixed ceiling is used. breakpoint_pass also bounds its product with the table count.
        if (value > 1000000) return in_.refuse("NUM_INTERP %d is above 1000000", value);
        if (value > rec_->max_num_interp) rec_->max_num_interp = value;
        break;
      case cc_numstructs:
        if (!card_int(line, value) || value < 0)
          return in_.refuse("NUMSTRUCTS needs a whole number");
        // The sum over the file has to match the STRUCTTYPE cards; the per-link value is kept for
        // main_card, which copies it into link_structs.
        c_.numstructs_sum += value;
        struct_count_[cur_link_] = value;
        break;
      case cc_numpts:
        if (!card_int(line, value) || value < 0) return in_.refuse("NUMPTS needs a whole number");
        if (value > file_size_) return in_.refuse("NUMPTS %d is more than the file holds", value);
        if (value > c_.max_numpts) c_.max_numpts = value;
        break;
      case cc_numrate:
        if (!card_int(line, value) || value < 0) return in_.refuse("NUMRATE needs a whole number");
        if (value > file_size_) return in_.refuse("NUMRATE %d is more than the file holds", value);
        if (value > c_.max_numrate) c_.max_numrate = value;
        break;
      case cc_pointsource:
        ++c_.pointsource_cards;
        break;
      case cc_pumpto:
        ++c_.pumpto_cards;
        break;
      default:
        break;
    }
  }
  return true;
}

void chan_reader::print_summary() {
  std::printf("\n\nChannel input data:\n");
  std::printf("  max. number of u.s. dependencies:      %d\n", c_.max_ndep);
  std::printf("  number of trapezoidal links:           %d\n", c_.trap);
  std::printf("    num w/ subsurface attribute:           %d\n", c_.trap_sub);
  std::printf("    num w/ erodible attribute:             %d\n", c_.trap_erode);
  std::printf("  number of breakpoint links:            %d\n", c_.bp);
  std::printf("    num w/ subsurface attribute:           %d\n", c_.bp_sub);
  std::printf("    num w/ erodible attribute:             %d\n", c_.bp_erode);
  std::printf("    max number of xsec in any bp link:     %d\n", c_.max_xsec);
  std::printf("    max number of xsec pairs:              %d\n", rec_->max_npairs);
  std::printf("  number of lake links:                  %d\n", c_.lakes);
  std::printf("  number of hydraulic structure links:   %d\n", c_.struct_links);
  std::printf("    total no. of hydr. structure elements: %d\n", rec_->num_struct_elements);
  std::printf("  number of groundwater links:           %d\n", c_.gw_links);
  // Printed as a notice along with the summary. It sets no status, so the read goes on, and a
  // quiet run does not show it.
  if (c_.trap_sub + c_.bp_sub != c_.gw_links)
    std::printf(
        " ===> Error: the number of specified subsurface links does not match the number of "
        "subsurface parameters. Check your subsurface links to ensure that they specify the "
        "bed concuctivity and thickness\n");
}

bool chan_reader::after_counting() {
  // Equality here is what lets the rest of the reader use either number as the size of the element
  // table.
  if (c_.numstructs_sum != c_.known_struct_cards) {
    fail_input(4000,
               "\nThe sum of NUMSTRUCTS arguments is %d, while the total number\n"
               "of hydraulic structure element cards (e.g. WEIR, ROUND_CULVERT,\n"
               "etc.) is %d.  This inconstency is intolerable.  Check your channel\n"
               "input file.  Program terminated.\n",
               c_.numstructs_sum, c_.known_struct_cards);
    return false;
  }
  rec_->num_struct_elements = c_.known_struct_cards;
  if (c_.structure_card || c_.numstructs_sum > 0) {
    rec_->link_structs.assign(rec_->num_links_alloc + 1, link_struct_info{});
    for (int l = 0; l <= rec_->num_links_alloc; ++l) {
      // A high starting value for a running minimum. As struct_card meets the link's elements it
      // lowers this: elements 3 and 4 give first_struct 3 and last_struct 4.
      if (c_.numstructs_sum > 0) rec_->link_structs[l].first_struct = 10000;
    }
  }
  if (rec_->num_struct_elements > 0)
    rec_->struct_elements.assign(static_cast<std::size_t>(c_.numstructs_sum) + 1, struct_element{});
  rec_->num_erode_bp_links = c_.bp_erode;
  if (c_.bp_erode > 0) {
    // At least 1, so that the tables keep a usable extent when no NPAIRS card was read.
    const int points = rec_->max_npairs > 0 ? rec_->max_npairs : 1;
    // The break-point points of every erodible node are kept, x and y.
    const long long entries =
        static_cast<long long>(c_.bp_erode + 1) * (rec_->maxnodes_plus1 + 1) * (points + 1);
    // Two erodible links, MAXNODES 100 and NPAIRS up to 20 give 3 * 102 * 21 = 6426 entries. The
    // test has to come before the allocations below, which use the same three extents.
    if (entries > max_section_points) {
      fail_input(4000,
                 "Error in the channel input file %s: %d erodible break-point links of up to "
                 "%d nodes with up to %d points (NPAIRS) make %lld section points, more than "
                 "the %lld the channel tables hold.\n",
                 in_.h.name.c_str(), c_.bp_erode, rec_->maxnodes, points, entries,
                 max_section_points);
      return false;
    }
    rec_->xbp_lnn.alloc(c_.bp_erode, rec_->maxnodes_plus1, points, "xbp_lnn");
    rec_->ybp_lnn.alloc(c_.bp_erode, rec_->maxnodes_plus1, points, "ybp_lnn");
    rec_->max_yp.alloc(c_.bp_erode, rec_->maxnodes_plus1, "max_yp");
    rec_->ch_sand_vol0.alloc(c_.bp_erode, rec_->maxnodes_plus1, "ch_sand_vol0");
  }
  for (int l = 1; l <= rec_->num_links; ++l) {
    if (!(rec_->ltype[l] & 8)) continue;
    const int n = rec_->num_xsec_per_bp_link[l];
    if (n > c_.max_xsec) c_.max_xsec = n;
    interp_list_[l] = n > 1 ? 1 : 0;
    if (n > 1) ++c_.multi_xsec_links;
  }
  // Printed ahead of the checks that follow, so the counts are on the console even when one of
  // those checks ends the read.
  if (!quiet_setup(rec_)) print_summary();
  if (c_.max_ndep > 20) {
    fail_input(4000,
               "Whoa there pardner!  You mean to tell me that you have more than 20\n"
               "channels flowing into one point?  How can that be?  I reckon that you\n"
               "or that new-fangled interface your a usin' have made a serious mistake.\n"
               "OR maybe you are trying to use this here model to simulate the runoff\n"
               "into the Great Lakes!.  In either case, I ain't gonna let you do it.\n"
               "Program terminated because the maximum number of upstream dependencies\n"
               "in the read_chan_input subroutine was equal to %d, which is, frankly, a\n"
               "reediculous number.  Fifteen yard penalty from the spot of the foul.\n",
               c_.max_ndep);
    return false;
  }
  // connectivity_pass searches until it has found num_links CONNECT cards, and this check makes
  // sure the file has that many after the header block.
  if (c_.connect_cards != rec_->num_links) {
    fail_input(4000,
               "Your channel input file contains %d links, and %d CONNECT cards\n"
               "These two numbers must be equal.  Therefore, you have a major \n"
               "problem with your channel input file.  TORVA cannot proceed.\n"
               "Fifteen yard penalty from the line of scrimmage.\n"
               "program terminated.\n",
               rec_->num_links, c_.connect_cards);
    return false;
  }
  for (int l = 1; l <= rec_->num_links; ++l) {
    const int t = rec_->ltype[l];
    // Trapezoids and break-points carry routed flow and need a roughness. Lakes and structures may
    // do without one.
    if ((t & (4 | 8)) && !has_manning_[l]) {
      fail_input(4000, "Error in the channel input file %s: link %d has no MANNINGS_N card.\n",
                 in_.h.name.c_str(), l);
      return false;
    }
    // NODES was already held to MAXNODES when it was read, but a STRUCTURE card sets two nodes
    // without looking, so MAXNODES 1 with a structure link is caught here. The later passes rely
    // on this bound for their node indexes.
    if (rec_->nx1[l] > rec_->maxnodes) {
      fail_input(
          4000,
          "Error in the channel input file %s: link %d has %d nodes, more than MAXNODES (%d).\n",
          in_.h.name.c_str(), l, rec_->nx1[l], rec_->maxnodes);
      return false;
    }
  }
  return true;
}

// Which nodes of a multi-section break-point link carry a given section, and
// how many property tables the sections make.
void chan_reader::table_pass() {
  // Marks are stored as table_num[node][link].
  rec_->table_num.alloc(rec_->maxnodes_plus1, rec_->num_links_alloc, "table_num");
  // With one section per link at most, each break-point link needs one table and there are no node
  // spans to work out.
  if (c_.multi_xsec_links == 0) {
    rec_->num_xsec_tables = c_.bp;
    return;
  }
  in_.rewind();
  std::string line;
  int link = 0, node = 0;
  while (in_.next(line)) {
    const int code = chan_card_lookup(line);
    if (code == cc_link) {
      card_int(line, link);
    } else if (code == cc_node) {
      card_int(line, node);
      // A node outside the rows is sent to row 0, which keeps the write below in bounds and out of
      // the count, since that loop starts at node 1.
      if (node < 0 || node > rec_->maxnodes_plus1) node = 0;
    } else if (code == cc_npairs && link >= 1 && link <= rec_->num_links) {
      rec_->table_num[node][link] = 1;
    }
  }
  int tables = 0;
  for (int l = 1; l <= rec_->num_links; ++l) {
    if (!(rec_->ltype[l] & 8)) continue;
    if (!interp_list_[l]) {
      ++tables;
      continue;
    }
    // Sections at nodes 2 and 7 of a ten-node link give first 2 and last 7, hence 6 tables: one
    // for each node of the span. If the link is erodible, its nodes change separately and it gets
    // 10, one per node.
    int first = 0, last = 0, marked = 0;
    for (int k = 1; k <= rec_->nx1[l]; ++k) {
      if (rec_->table_num[k][l] != 1) continue;
      if (first == 0) first = k;
      // The last section is recognised by the count of marks reaching the link's number of
      // sections, so nodes are walked in rising order.
      if (++marked == rec_->num_xsec_per_bp_link[l]) last = k;
    }
    tables += (rec_->ltype[l] & 2) ? rec_->nx1[l] : last - first + 1;
  }
  rec_->num_xsec_tables = tables;
}

void chan_reader::alloc_nodes() {
  const int rows = rec_->maxnodes_plus1, cols = rec_->num_links_alloc;
  // At least one column is allocated, so uslinks[l][1] can be addressed even in a network without
  // upstream links.
  rec_->uslinks.alloc(cols, c_.max_ndep > 0 ? c_.max_ndep : 1, "uslinks");
  got_xsec_.assign(rows + 1, std::vector<int>(cols + 1, 0));
  // These blocks share one shape, node by link, and are therefore allocated in one loop.
  owning_array2d<double>* blocks[] = {
      &rec_->yp,     &rec_->stream_flow,  &rec_->Fr,       &rec_->qp_vol,     &rec_->qp_vol_sed,
      &rec_->bottom, &rec_->bankfull_dep, &rec_->bel,      &rec_->lnx,        &rec_->lny,
      &rec_->sslope, &rec_->sslope2,      &rec_->max_eros, &rec_->stream_area,
      &rec_->chan_depth, &rec_->conv};
  for (auto* b : blocks) b->alloc(rows, cols);
  // Left unallocated when neither condition holds. river_beds_and_sections tests Krb to decide
  // whether there is anything to fill.
  if (c_.gw_links > 0 || rec_->stream_loss == 1) {
    rec_->Krb.alloc(rows, cols, "Krb");
    rec_->Mrb.alloc(rows, cols, "Mrb");
  }
  // Stays empty when the counting pass saw no such cards. main_card tests for that before it
  // stores a source, because a card inside the header block was not counted.
  if (c_.pointsource_cards > 0)
    rec_->stream_pointsource.assign(rows + 1, std::vector<time_series*>(cols + 1, nullptr));
  if (c_.pumpto_cards > 0)
    rec_->stream_pumps.assign(rows + 1, std::vector<chan_pump*>(cols + 1, nullptr));
}

bool chan_reader::connectivity_pass() {
  in_.rewind();
  std::string line;
  int found = 0;
  // Stops as soon as enough cards are found; the rest of the file is not read in this pass.
  while (found < rec_->num_links) {
    if (!in_.next(line)) {
      fail_input(4000,
                 "Premature end-of-file in the channel input file.\n"
                 "While searching for %d CONNECT cards\n"
                 "Program terminated in read_chan_input.\n",
                 rec_->num_links);
      return false;
    }
    if (chan_card_lookup(line) != cc_connect) continue;
    // The pass reads from line 1, so a CONNECT card inside the header block
    // is met here for the first time: every value is checked again.
    int link = 0, down = 0, n = 0;
    if (!link_number(line, link, "CONNECT")) return false;
    if (!card_int(line, down) || down < 0 || down > rec_->num_links)
      return in_.refuse("CONNECT needs a downstream link in 0..%d", rec_->num_links);
    // The column count came from the largest number seen by the counting pass. A card inside the
    // header block had no part in that, so a larger count has to be refused before the loop writes
    // past the row.
    if (!card_int(line, n) || n < 0 || n > rec_->uslinks.cols())
      return in_.refuse("CONNECT needs a count of upstream links in 0..%d", rec_->uslinks.cols());
    rec_->dslink[link] = down;
    rec_->ndep[link] = n;
    for (int k = 1; k <= n; ++k) {
      // Upstream links occupy columns 1..n, and link_number has checked each before the row is
      // used as a list of indexes.
      if (!link_number(line, rec_->uslinks[link][k], "CONNECT")) return false;
    }
    ++found;
  }
  return true;
}

// Reads a quoted or bare series name and finds the series. The two codes let each structure type
// report its own status for a missing name and for an unknown one; nullptr means that one of them
// has been set.
elevation_series* chan_reader::elev_series_named(std::string& args, int missing, int unknown) {
  std::string name;
  if (!next_token(name, args)) {
    status_set(missing);
    status.fatal = 1;
    return nullptr;
  }
  strip_quotes(name);
  elevation_series* es = find_elev_series(name);
  if (es == nullptr) {
    status_set(unknown);
    status.fatal = 1;
  }
  return es;
}

// A STRUCTTYPE card and the cards that fill its element.
bool chan_reader::struct_card(std::string& args) {
  ++element_;
  // Recognised cards equal the sum of NUMSTRUCTS by now, so a surplus comes from a name that is
  // not recognised or from a card inside the header block. Passing this test also means the sum is
  // above 0, so link_structs and struct_elements have been allocated.
  if (element_ > c_.numstructs_sum)
    return in_.refuse("STRUCTTYPE card %d is beyond the sum of NUMSTRUCTS (%d)", element_,
                      c_.numstructs_sum);
  link_struct_info& ls = rec_->link_structs[cur_link_];
  // Elements of one link are kept as a range of numbers, first to last, so its STRUCTTYPE cards
  // belong together in the file.
  if (element_ < ls.first_struct) ls.first_struct = element_;
  if (element_ > ls.last_struct) ls.last_struct = element_;
  std::string word;
  next_token(word, args);
  struct_element& e = rec_->struct_elements[element_];
  e.struct_type = struct_type_of(word);
  // Rating curves (6) and rule curves (8) take their discharge data from a named elevation series,
  // and a scheduled release (7) names a time series. Types 1 to 5 get their sizes from the cards
  // that follow.
  if (e.struct_type == 6) {
    e.struct_series = elev_series_named(args, 85, 86);
    return e.struct_series != nullptr;
  }
  if (e.struct_type == 8) {
    e.struct_series = elev_series_named(args, 89, 90);
    return e.struct_series != nullptr;
  }
  if (e.struct_type == 7) {
    std::string name;
    if (!next_token(name, args)) {
      status_set(87);
      status.fatal = 1;
      return false;
    }
    strip_quotes(name);
    e.struct_time_series = find_time_series(name);
    if (e.struct_time_series == nullptr) {
      status_set(88);
      status.fatal = 1;
      return false;
    }
  }
  return true;
}

// Stores one card in the arrays, at the link and node set by the latest LINK and NODE cards. A
// false return ends the main pass.
bool chan_reader::main_card(int code, std::string& args) {
  // Copies taken before the switch: a LINK or NODE card changes the members, and the new values
  // apply from the next card on.
  const int l = cur_link_;
  const int k = cur_node_;
  // Size cards fill the element opened by the latest STRUCTTYPE card. Null means none has been
  // opened yet.
  struct_element* e = element_ > 0 ? &rec_->struct_elements[element_] : nullptr;
  double v = 0.0;
  switch (code) {
    case cc_link:
      return link_number(args, cur_link_, "LINK");
    case cc_node: {
      int node = 0;
      if (!card_int(args, node)) return in_.refuse("NODE needs a whole number");
      // One node past the link's count is accepted, so an elevation can be given for the far end.
      // The count is at most MAXNODES, so the index is at most MAXNODES + 1, the last row.
      if (node < 1 || node > rec_->nx1[l] + 1)
        return in_.refuse("NODE %d is outside 1..%d of link %d", node, rec_->nx1[l] + 1, l);
      cur_node_ = node;
      return true;
    }
    case cc_max_erosion:
      next_double(args, rec_->max_eros[k][l]);
      return true;
    case cc_elev:
      next_double(args, rec_->bel[k][l]);
      return true;
    case cc_trapezoid:
    case cc_trap_sub:
    case cc_trap_erode:
    case cc_trap_sub_erode:
    case cc_breakpoint:
    case cc_bp_erode:
    case cc_bp_sub:
    case cc_bp_sub_erode: {
      // Has to stay identical to the array in counting_pass: the types rebuilt here are compared
      // with the final ones in ltype.
      const int types[] = {4, 5, 6, 7, 8, 10, 9, 11};
      // ltype already holds the final type from the counting pass. This separate copy grows card
      // by card, so that XSEC can record the type as of its own position.
      type_so_far_[l] = types[code - cc_trapezoid];
      return true;
    }
    case cc_erodible:
      type_so_far_[l] |= 2;
      return true;
    case cc_subsurface:
      type_so_far_[l] |= 1;
      return true;
    case cc_lake:
      type_so_far_[l] = 32;
      return true;
    case cc_structure:
      type_so_far_[l] = 64;
      return true;
    // The section node carries the type the link has at this card: a type or
    // attribute card after XSEC leaves the link without a section node.
    case cc_xsec:
      // With TRAPEZOID, XSEC and then ERODIBLE, this stores 4 while the final type is 6, and
      // river_beds_and_sections then finds no section for the link.
      got_xsec_[k][l] = type_so_far_[l];
      return true;
    case cc_bottom_width:
      next_double(args, rec_->bottom[k][l]);
      return true;
    case cc_bankfull_depth:
      next_double(args, rec_->bankfull_dep[k][l]);
      return true;
    case cc_side_slope:
      next_double(args, rec_->sslope[k][l]);
      return true;
    case cc_x_y:
      next_double(args, rec_->lnx[k][l]);
      next_double(args, rec_->lny[k][l]);
      return true;
    case cc_numstructs:
      // link_structs is empty in a network without structures, where a NUMSTRUCTS 0 card may still
      // occur.
      if (!rec_->link_structs.empty()) rec_->link_structs[l].struct_count = struct_count_[l];
      return true;
    case cc_structtype:
      return struct_card(args);
    case cc_pointsource: {
      std::string name;
      next_token(name, args);
      strip_quotes(name);
      time_series* ts = find_time_series(name);
      if (ts == nullptr)
        return in_.refuse("the POINTSOURCE time series \"%s\" is not defined", name.c_str());
      if (rec_->stream_pointsource.empty())  // a card inside the header block
        rec_->stream_pointsource.assign(
            rec_->maxnodes_plus1 + 1,
            std::vector<time_series*>(rec_->num_links_alloc + 1, nullptr));
      if (rec_->ltype[l] & 64)
        return in_.refuse(
            "POINTSOURCE under structure link %d, which holds no water; give the source at a "
            "node of the link or lake above or below it",
            l);
      const int node = rec_->ltype[l] == 32 ? 1 : k;
      // A lake has its source at node 1 whatever NODE card came before, and the cards that follow
      // under this link are stored at node 1 too.
      if (rec_->ltype[l] == 32) cur_node_ = 1;
      rec_->stream_pointsource[node][l] = ts;
      return true;
    }
    case cc_pumpto: {
      // link_number takes the value off the string it is given. The check therefore works on a
      // copy, and read_chan_pump still finds the target link at the front of args.
      std::string copy = args;
      int to_link = 0;
      if (!link_number(copy, to_link, "PUMPTO")) return false;
      chan_pump* p = read_chan_pump(rec_, args, l, rec_->ltype[l]);
      if (rec_->stream_pumps.empty())
        rec_->stream_pumps.assign(rec_->maxnodes_plus1 + 1,
                                  std::vector<chan_pump*>(rec_->num_links_alloc + 1, nullptr));
      if (p != nullptr) rec_->stream_pumps[k][l] = p;
      return true;  // a bad flow type lets the pass go on; the status stops the run
    }
    default:
      break;
  }
  // What passes this test is a numeric size of a structure element. The codes singled out fall to
  // other passes and are ignored here, so they must not reach the element check below.
  if (code < cc_upinvert || code > cc_shallow_slope || code == cc_minwse || code == cc_initwse ||
      code == cc_maxwse || code == cc_numpts || code == cc_streamcells)
    return true;
  if (e == nullptr) return in_.refuse("a structure card comes before any STRUCTTYPE card");
  next_double(args, v);
  // Several cards share a field, and struct_type decides how it is read. The lowest crest
  // elevation goes into up_invert. width takes a width, a diameter, an A_VALUE or the steep slope;
  // height takes a height, a B_VALUE or the shallow slope. A new card that reuses a field needs
  // its rule in structures_are_sound to match.
  switch (code) {
    case cc_upinvert:
    case cc_crest_low_elev:
      e->up_invert = v;
      break;
    case cc_downinvert:
      e->down_invert = v;
      break;
    case cc_inlet_disch:
    case cc_disch_forward:
      e->disch_coeff_forward = v;
      break;
    case cc_rev_disch:
    case cc_disch_reverse:
      e->disch_coeff_reverse = v;
      break;
    case cc_slope:
      e->slope = v;
      break;
    case cc_length:
    case cc_crest_length:
      e->length = v;
      break;
    case cc_width:
    case cc_diameter:
    case cc_a_value:
    case cc_steep_slope:
      e->width = v;
      break;
    case cc_height:
    case cc_b_value:
    case cc_shallow_slope:
      e->height = v;
      break;
    case cc_rough:
      e->rough_coeff = v;
      break;
    case cc_crest_low_loc:
      e->crest_low_loc = v;
      break;
    default:
      break;
  }
  return true;
}

bool chan_reader::main_pass() {
  in_.rewind();
  std::string line;
  // The counting pass left cur_link_ at the last link of the file. Without the reset, cards ahead
  // of the first LINK card would overwrite that link's values.
  cur_link_ = cur_node_ = element_ = 0;
  type_so_far_.assign(rec_->num_links_alloc + 1, 0);
  while (in_.next(line)) {
    const int code = chan_card_lookup(line);
    if (!main_card(code, line)) return false;
  }
  // Some failures set the status and let the pass go on, such as a pump with a bad flow type. They
  // are caught here once the file has been read through.
  return status.code == 0;
}

bool chan_reader::river_beds_and_sections() {
  const int L = rec_->num_links;
  if (rec_->Krb) {
    for (int l = 1; l <= L; ++l) {
      const int t = rec_->ltype[l];
      // A routed link with the subsurface bit uses the conductivity and thickness of its own
      // cards; other links take the values set for the whole model.
      const bool own = (t & (4 | 8)) && (t & 1);
      for (int k = 1; k <= rec_->nx1[l]; ++k) {
        rec_->Krb[k][l] = own ? k_bed_[l] : rec_->k_river;
        rec_->Mrb[k][l] = own ? m_bed_[l] : rec_->m_river;
      }
    }
  }
  // A link without a roughness gets infinity, the limit of the inverse for zero roughness. The
  // division is sound for the others because the counting pass refused values below 1e-8.
  for (int l = 1; l <= L; ++l)
    rec_->inv_mannings_n[l] = has_manning_[l] ? 1.0 / manning_[l] : HUGE_VAL;
  for (int l = 1; l <= L; ++l) {
    const int t = rec_->ltype[l];
    if (!(t & 4)) continue;
    // The type stored at XSEC must equal the final type. Where several nodes qualify, the last one
    // supplies the section for the whole link.
    int node = 0;
    for (int k = 1; k <= rec_->nx1[l]; ++k)
      if (got_xsec_[k][l] == t) node = k;
    if (node == 0) {
      fail_input(4000, "Error: Cross section parameters not found for link %d.\n", l);
      return false;
    }
    const double b = rec_->bottom[node][l], z = rec_->sslope[node][l];
    // One of the two may be 0: a bottom width of 0 with a side slope of 2 is a triangle. With both
    // at 0 the section would have no width at any depth.
    if (b < 0.0 || z < 0.0 || (b == 0.0 && z == 0.0)) {
      fail_input(4000,
                 "Error in the channel input file %s: the trapezoid of link %d has bottom width "
                 "%g and side slope %g; neither may be negative and not both 0.\n",
                 in_.h.name.c_str(), l, b, z);
      return false;
    }
    // A trapezoid is uniform along its link, so the section node's values replace whatever the
    // other nodes were given. The erosion limit is spread in this way for erodible links alone.
    for (int k = 1; k <= rec_->nx1[l]; ++k) {
      rec_->sslope[k][l] = rec_->sslope[node][l];
      rec_->bottom[k][l] = rec_->bottom[node][l];
      rec_->bankfull_dep[k][l] = rec_->bankfull_dep[node][l];
      if (t & 2) rec_->max_eros[k][l] = rec_->max_eros[node][l];
    }
  }
  return true;
}

// Passes the sections gathered for one link on to be interpolated, then empties s for the next
// link. breakpoint_pass calls it at each LINK card and once more at the end of the file.
bool chan_reader::hand_over(bp_link_sections& s) {
  // Nothing has been gathered at the first LINK card or after a link without break-point sections,
  // and that is not an error.
  if (s.link == 0 || s.node.empty()) return true;
  for (std::size_t j = 0; j < s.node.size(); ++j) {
    // In practice this finds sections with too few points, since a surplus X1 card is refused as
    // it is read.
    if (static_cast<int>(s.x[j].size()) != s.npairs[j]) {
      fail_input(
          4000,
          "Error in the channel input file %s: section %d of link %d has %d X1 cards, NPAIRS "
          "is %d.\n",
          in_.h.name.c_str(), static_cast<int>(j) + 1, s.link, static_cast<int>(s.x[j].size()),
          s.npairs[j]);
      return false;
    }
  }
  s.mannings_n = manning_[s.link];
  interp_bp_xsecs(rec_, s);
  if (!quiet_setup(rec_)) std::printf(".");
  // Without the reset, the next LINK card would hand the same sections over a second time.
  s = bp_link_sections{};
  // interp_bp_xsecs is called for its effect on the record and the status, so its failures are
  // picked up here.
  return status.code == 0;
}

bool chan_reader::breakpoint_pass() {
  rec_->xsec_table_count = 0;
  // table_pass counted tables; here that count is multiplied by the node rows to give the number
  // of tables to allocate. Three tables with MAXNODES 10 become 33. The limit that follows also
  // makes the cast back to int safe from overflow.
  const long long all_tables =
      static_cast<long long>(rec_->num_xsec_tables) * rec_->maxnodes_plus1;
  if (all_tables > max_link_node_entries) {
    fail_input(4000,
               "Error in the channel input file %s: %d section tables over MAXNODES %d make "
               "%lld tables, more than the %lld the channel tables hold.\n",
               in_.h.name.c_str(), rec_->num_xsec_tables, rec_->maxnodes, all_tables,
               max_link_node_entries);
    return false;
  }
  rec_->num_xsec_tables = static_cast<int>(all_tables);
  // The largest NUM_INTERP is the row count of the tables below, so with none given there would be
  // nothing to allocate.
  if (rec_->max_num_interp < 1) {
    fail_input(
        4000,
        "Error: the number of interpolation points has not been specifiedfor any table. Each "
        "break-point cross-section table should have a NUM_INTERP ### card below the NPAIRS "
        "card\n");
    return false;
  }
  const int rows = rec_->max_num_interp, tables = rec_->num_xsec_tables;
  // NUM_INTERP 100 over 33 tables is 101 * 34 = 3434 entries. Four arrays of this size are
  // allocated next, so the product is bounded first.
  if (static_cast<long long>(rows + 1) * (tables + 1) > max_section_table_entries) {
    fail_input(
        4000,
        "Error in the channel input file %s: NUM_INTERP %d over %d section tables is too large.\n",
        in_.h.name.c_str(), rows, tables);
    return false;
  }
  rec_->xarea.alloc(rows, tables, "xarea");
  rec_->xtw.alloc(rows, tables, "xtw");
  rec_->xk.alloc(rows, tables, "xk");
  rec_->xp.alloc(rows, tables, "xp");
  rec_->numpairs.alloc(tables, "numpairs");
  rec_->numhts.alloc(tables, "numhts");
  rec_->xsec_dh.alloc(tables, "xsec_dh");
  const bool quiet = quiet_setup(rec_);
  if (!quiet) std::printf("Reading and interpolating break-point cross-sections ");
  in_.rewind();
  std::string line;
  bp_link_sections s;
  int link = 0, node = 0;
  while (in_.next(line)) {
    const int code = chan_card_lookup(line);
    if (code == cc_link) {
      // A LINK card closes the block of the link before it. The hand-over comes first, while s
      // still holds that link's sections alone.
      if (!hand_over(s)) return false;
      card_int(line, link);
    } else if (code == cc_node) {
      card_int(line, node);
    } else if (code == cc_npairs && (rec_->ltype[link] & 8)) {
      int n = 0;
      card_int(line, n);
      // Each NPAIRS card opens a section by adding one entry to each list in s. The lists have to
      // grow together, because hand_over and the X1 cards address them by the same position.
      s.link = link;
      s.node.push_back(node);
      s.npairs.push_back(n);
      s.num_interp.push_back(0);
      s.x.emplace_back();
      s.y.emplace_back();
    } else if (code == cc_num_interp && !s.node.empty()) {
      card_int(line, s.num_interp.back());
    } else if (code == cc_x1) {
      // The calls to back() below need an open section; on an empty list they would be undefined.
      if (s.node.empty()) return in_.refuse("X1 comes before any NPAIRS card of link %d", link);
      if (static_cast<int>(s.x.back().size()) >= s.npairs.back()) {
        fail_input(4000,
                   "\n\nError: There are more X1 cards than the NPAIRS card specifies \n"
                   "for table %d in link %d.\n",
                   static_cast<int>(s.node.size()), link);
        return false;
      }
      double x = 0.0, y = 0.0;
      next_double(line, x);
      next_double(line, y);
      s.x.back().push_back(x);
      s.y.back().push_back(y);
    }
  }
  // The last link of the file has no LINK card after it, so its sections are handed over here.
  if (!hand_over(s)) return false;
  if (!quiet) std::printf("\n");
  return true;
}

void chan_reader::node_counts_and_beds() {
  for (int l = 1; l <= rec_->num_links; ++l) {
    const int t = rec_->ltype[l];
    // Routed links are computed between their points, so their count drops by one; lakes and
    // structures keep theirs.
    rec_->nx[l] = (t & (4 | 8)) ? rec_->nx1[l] - 1 : rec_->nx1[l];
    rec_->og_nx1[l] = rec_->nx[l];
    for (int k = 1; k <= rec_->nx[l]; ++k) {
      // Elevations 10, 9 and 7 at three nodes become 9.5 and 8 at two. Working upward in place is
      // sound because k + 1 has not been changed when k is computed. A second run would average
      // the averages, so this is done once, after the passes that store elevations.
      rec_->bel[k][l] = 0.5 * (rec_->bel[k + 1][l] + rec_->bel[k][l]);
      // Starting stages equal the bed elevation, that is, a dry channel with no flow.
      rec_->yp[k][l] = rec_->bel[k][l];
      rec_->stream_flow[k][l] = 0.0;
    }
  }
}

// A lake drains only through a structure link: the lake's stage drives the
// structure, and a routed link below a lake would receive nothing from it. A
// lake at the outlet of the network is a closed basin: nothing leaves it.
bool chan_reader::lakes_drain_through_structures() {
  for (int l = 1; l <= rec_->num_links; ++l) {
    if (!(rec_->ltype[l] & 32)) continue;
    const int d = rec_->dslink[l];
    if (d == 0 || (d <= rec_->num_links && (rec_->ltype[d] & 64))) continue;
    fail_input(4000,
               "Error in the channel input file %s: lake link %d drains into link %d, which is "
               "not a STRUCTURE link; a lake drains only through a structure.\n",
               in_.h.name.c_str(), l, d);
    return false;
  }
  return true;
}

// A structure link passes water from an upstream link to a downstream one,
// and its elements need the sizes their formulas divide by.
bool chan_reader::structures_are_sound() {
  const char* file = in_.h.name.c_str();
  for (int l = 1; l <= rec_->num_links; ++l) {
    if (!(rec_->ltype[l] & 64)) continue;
    // Both tests have to pass before the indexes below are used: with ndep at least 1, column 1 of
    // uslinks holds a checked link number.
    if (rec_->ndep[l] < 1 || rec_->dslink[l] < 1) {
      fail_input(4000,
                 "Error in the channel input file %s: structure link %d needs an upstream and a "
                 "downstream link.\n",
                 file, l);
      return false;
    }
    // The structure draws on the last node of one routed link or on a lake,
    // and the link or lake below takes what it passes: a second upstream
    // link would be drained at the structure's discharge too, and a structure
    // beside another holds no water to draw on or pass on.
    const int u = rec_->uslinks[l][1], d = rec_->dslink[l];
    if (rec_->ndep[l] > 1 || (rec_->ltype[u] & 64) || (rec_->ltype[d] & 64)) {
      fail_input(4000,
                 "Error in the channel input file %s: structure link %d needs one upstream link "
                 "(it has %d) and may not drain into or from another structure link; give "
                 "each structure a link or a lake of its own on both sides.\n",
                 file, l, rec_->ndep[l]);
      return false;
    }
    if (rec_->link_structs.empty()) continue;
    const link_struct_info& info = rec_->link_structs[l];
    // A structure link whose block gave no elements has nothing to check (it passes
    // no water).
    for (int k = std::max(info.first_struct, 1);
         k <= info.last_struct && k < static_cast<int>(rec_->struct_elements.size()); ++k) {
      const struct_element& e = rec_->struct_elements[k];
      // Holds the text of the last rule that failed, so an element with several faults is reported
      // for one of them.
      const char* need = nullptr;
      const int t = e.struct_type;
      // Written as a negated comparison on purpose: a value that is not a number fails every
      // comparison, and so it is refused along with zero and negative lengths.
      if ((t == 1 || t == 2) && !(e.length > 0.0)) need = "a CREST_LENGTH above 0";
      if (t == 2 && !(e.width < 0.0 && e.height > 0.0))
        need = "a STEEP_SLOPE below 0 and a SHALLOW_SLOPE above 0 (its low point on the crest)";
      if (t >= 3 && t <= 5 && !(e.width > 0.0)) need = "a DIAMETER or WIDTH above 0";
      if ((t == 4 || t == 5) && !(e.height > 0.0)) need = "a HEIGHT above 0";
      // A negative coefficient would drive water against the head; a value that
      // is not a number (nan, inf) gives no discharge that means anything.
      if (t >= 1 && t <= 5 && !(e.disch_coeff_forward >= 0.0 && e.disch_coeff_reverse >= 0.0))
        need = "forward and reverse discharge coefficients of 0 or above";
      const double sizes[] = {e.length, e.up_invert,   e.down_invert, e.slope,
                              e.width,  e.height,      e.rough_coeff, e.disch_coeff_forward,
                              e.disch_coeff_reverse};
      // Types 6 to 8 work from a series and are not held to these sizes. Infinity passes the
      // greater-than tests above, so it is caught here.
      if (t >= 1 && t <= 5)
        for (double v : sizes)
          if (!std::isfinite(v)) need = "finite numbers in its cards";
      // need can be set for types 1 to 5 only, which keeps the name index t - 1 in the message
      // within the list.
      if (need == nullptr) continue;
      fail_input(4000,
                 "Error in the channel input file %s: structure element %d of link %d (%s) needs "
                 "%s.\n",
                 file, k, l, struct_type_names[t - 1], need);
      return false;
    }
  }
  return true;
}

// Returns 0 on failure and also for a sound file without MLAKE cards, so the caller has to look at
// the status to tell them apart.
int chan_reader::run() {
  std::string line;
  if (!in_.next(line)) return 0;
  std::string first;
  next_token(first, line);
  lower_case(first);
  // The first word of the file is its signature. When it does not begin with these ten characters,
  // in either case, the read ends here without adding an error of its own.
  if (first.compare(0, 10, "torva_chan") != 0) return 0;
  if (!header_block()) return 0;
  alloc_links();
  if (!counting_pass() || !after_counting()) return 0;
  table_pass();
  alloc_nodes();
  if (!connectivity_pass() || !main_pass() || !river_beds_and_sections()) return 0;
  if (c_.bp > 0 && !breakpoint_pass()) return 0;
  node_counts_and_beds();
  if (rec_->non_ortho_flag && !read_grid_stream(rec_)) return 0;
  // Both checks need the connections, final types and elements in place, and they come before the
  // lake cards are read.
  if (!structures_are_sound() || !lakes_drain_through_structures()) return 0;
  if (rec_->chan_lake_flag) {
    rec_->num_lakes = c_.lakes;
    if (!read_chan_lakes(rec_, in_)) return 0;
    const int n = rec_->num_links_alloc;
    rec_->og_num_links = rec_->num_links;
    rec_->og_ndep.alloc(n, "og_ndep");
    rec_->og_dslink.alloc(n, "og_dslink");
    rec_->og_lytpe.alloc(n, "og_lytpe");
    rec_->og_uslinks.alloc(rec_->uslinks.rows(), rec_->uslinks.cols(), "og_uslinks");
    // A copy of the network's connections, types and upstream lists, taken once the lake cards
    // have been read. The loops start at 0 so that the unused first entries match as well.
    for (int l = 0; l <= n; ++l) {
      rec_->og_ndep[l] = rec_->ndep[l];
      rec_->og_dslink[l] = rec_->dslink[l];
      rec_->og_lytpe[l] = rec_->ltype[l];
      for (int k = 0; k <= rec_->uslinks.cols(); ++k) rec_->og_uslinks[l][k] = rec_->uslinks[l][k];
    }
  }
  return result_;
}

}  // namespace

// Returns false in every case, so a check can report and leave in one statement. Callers give the
// reason without a full stop, which is added with the file name and line number.
bool chan_lines::refuse(const char* format, ...) {
  char why[512];
  va_list ap;
  va_start(ap, format);
  // Writes at most 511 characters and a terminator, so a long name quoted in the reason shortens
  // the message instead of overrunning the buffer.
  std::vsnprintf(why, sizeof why, format, ap);
  va_end(ap);
  fail_input(4000, "Error in the file %s, line %d: %s.\n", h.name.c_str(), line_no, why);
  return false;
}

bool card_int(std::string& args, int& value) {
  std::string token;
  double v = 0.0;
  // Cleared first, so callers that ignore the result, such as table_pass, go on with 0 and not
  // with a stale number.
  value = 0;
  if (!next_token(token, args) || !whole_number(token, v)) return false;
  // The range is tested while the value is still a double, because converting one outside the
  // range of int is undefined. A value such as 2.5 fails the floor test, and so does one that is
  // not a number.
  if (v != std::floor(v) || v > 2147483647.0 || v < -2147483648.0) return false;
  value = static_cast<int>(v);
  return true;
}

// Like card_int, this takes one value off args and leaves 0 when the token is missing or
// unreadable, but it accepts fractions.
bool card_real(std::string& args, double& value) {
  std::string token;
  value = 0.0;
  return next_token(token, args) && whole_number(token, value);
}

// Finds the card code from the first word of the line. On a match the word is cut off, so "NODES
// 12" returns the code for nodes and leaves " 12" as the arguments. An unknown word leaves the
// line as it was.
int chan_card_lookup(std::string& line) {
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\n'))
    ++start;
  std::size_t end = start;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n') ++end;
  // A blank line has no word and counts as an unknown card, which the passes skip.
  if (end == start) return cc_unknown;
  std::string word = line.substr(start, end - start);
  lower_case(word);
  for (const card_name& c : card_names) {
    // Whole words are compared, so LINK and LINKS, or NODE and NODES, stay apart.
    if (word == c.word) {
      line.erase(0, end);
      return c.code;
    }
  }
  return cc_unknown;
}

// Reads the target link and node, the flow type and the series name, in that order, and files the
// pump in the record. The caller is expected to have checked the link number, since it is not
// tested here.
chan_pump* read_chan_pump(model_record* rec, std::string& line, int link, int link_type) {
  auto p = std::make_unique<chan_pump>();
  next_int(line, p->pump_to_link);
  next_int(line, p->pump_to_node);
  if (link_type == 4) p->pump_to_node = 1;
  std::string kind, name;
  next_token(kind, line);
  next_token(name, line);
  strip_quotes(name);
  // Card words may be in either case, but this test is case-sensitive: ELEV and TS must be in
  // capitals. Longer words that begin with them are accepted too.
  if (kind.compare(0, 4, "ELEV") == 0) {
    p->flow_type = 0;
    p->pump_elev_series = find_elev_series(name);
  } else if (kind.compare(0, 2, "TS") == 0) {
    p->flow_type = 1;
    p->pump_time_series = find_time_series(name);
  } else {
    fail_input(4000,
               "\n\nError in the channel input file: Flow type for pump is incorrectly\n"
               "defined for link %d. Must be ELEV or TS.\n",
               link);
    // The pump has not been linked into the record yet, so it is freed on this return and leaves
    // nothing behind.
    return nullptr;
  }
  // New pumps go to the head of the list, so it runs in reverse file order. The store owns the
  // pump and the list holds plain pointers, which is why the pointer is taken before p is moved
  // away.
  p->next = rec->chan_pump_list;
  rec->chan_pump_list = p.get();
  rec->chan_pump_store.push_back(std::move(p));
  return rec->chan_pump_list;
}

int read_chan_input(model_record* rec) {
  file_handle& h = rec->chan_input_file;
  rec->chan_sediment_flag = 0;
  int result = 0;
  {
    // The braces end the reader's life before the file it was reading is closed.
    chan_reader reader(rec, h);
    result = reader.run();
  }
  if (h.is_open()) file_close(h);
  // Any error status turns the result into 0 and leaves the two flags below unset.
  if (status.code != 0) return 0;
  if (rec->chan_sediment_keep) rec->chan_sediment_flag = 1;
  rec->lake_loss_flag = result;
  return result;
}
