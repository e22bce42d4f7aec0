// The control file of the parameter-estimation toolbox: control data, parameter
// groups and parameters (log-transformed ones stored as log10 from the read on),
// observation groups and observations, commands, template and instruction
// files, prior information and regularisation; writes the replacement list
// torva.in that hands the parameters to the model. Called first by every
// toolbox mode.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "calibration/toolbox.h"
#include "calibration/toolbox_text.h"

namespace {

// Reads the control file token by token and line by line, remembering the
// line of everything it returns for the messages.
class control_reader {
 public:
  control_reader(std::string text, std::string file)
      : text_(std::move(text)), file_(std::move(file)) {}

  // The line of the read position. After a word it is still that word's line, because word stops
  // before the white space that follows; item_line moves on first.
  int line() const { return line_; }
  // The line of the next word.
  int item_line() {
    while (pos_ < text_.size() && is_space(text_[pos_])) advance();
    return line_;
  }
  const std::string& file() const { return file_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // Whether `count` entries, each at least a word and the space after it,
  // can follow in what is left of the file (else a count would ask for more
  // than the file could ever fill).
  bool could_hold(long count) const {
    // With 7 characters left the limit is (7 + 1) / 2 = 4, which "a b c d" just reaches; the added
    // 1 covers a last word with no space after it. Callers test counts here before sizing vectors
    // with them.
    return count <= static_cast<long>((text_.size() - pos_ + 1) / 2);
  }

  // A refusal: "<file>, line <n>: <what>", result 1.
  int refuse(int line, const std::string& what) const {
    fail_input(4000, "%s, line %d: %s\n", file_.c_str(), line, what.c_str());
    return 1;
  }
  int refuse(const std::string& what) const { return refuse(line_, what); }

  // The next whitespace-separated word, line ends not mattering.
  bool word(std::string& dest, int& at) {
    while (pos_ < text_.size() && is_space(text_[pos_])) advance();
    if (pos_ >= text_.size()) return false;
    at = line_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    dest = text_.substr(start, pos_ - start);
    return true;
  }

  // A whole line from the read position (carriage return dropped); false at
  // the end of the file.
  bool whole_line(std::string& dest, int& at) {
    if (pos_ >= text_.size()) return false;
    at = line_;
    // A last line without a line end is returned like the others. Otherwise the position moves
    // past the line end through advance, so the next call starts on a fresh line with the right
    // number. A blank line gives true and an empty dest.
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    dest = text_.substr(pos_, stop - pos_);
    if (!dest.empty() && dest.back() == '\r') dest.pop_back();
    pos_ = stop;
    if (end != std::string::npos) advance();
    return true;
  }

  // The coming line, not consumed.
  std::string peek_line() const {
    const std::size_t end = text_.find('\n', pos_);
    std::string l = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
  }

  // The rest of the current line, consumed whole; nothing at a line start
  // (a section of no items leaves its header as the last line read).
  void skip_rest_of_line() {
    // Items are read word by word but headers by line. Without this step the next header call
    // would get the tail of the last data line, for instance an empty string, and refuse it.
    if (pos_ == 0 || (pos_ <= text_.size() && text_[pos_ - 1] == '\n')) return;
    std::string ignored;
    int at = 0;
    whole_line(ignored, at);
  }

  // One section header line: it must begin with "*".
  int header(const char* section) {
    std::string l;
    int at = line_;
    if (!whole_line(l, at))
      return refuse(at, std::string("the file ends before the ") + section + " section");
    return check_header(l, at, section);
  }
  int check_header(const std::string& l, int at, const char* section) const {
    // The section name serves only the message; a line whose first character after blanks is *
    // passes, whatever follows. A count too small for its section leaves a data line here, which
    // is how the mismatch shows up.
    const std::size_t first = l.find_first_not_of(" \t");
    if (first == std::string::npos || l[first] != '*')
      return refuse(at, std::string("expected the \"* ") + section + "\" header line, found \"" +
                            l + "\" (a count may not match the lines)");
    return 0;
  }

  // Typed items with their checks.
  int text_item(std::string& dest, const char* what, std::size_t limit) {
    int at = line_;
    if (!word(dest, at)) return refuse(at, std::string("the file ends before ") + what);
    if (dest.size() > limit)
      return refuse(at, std::string(what) + " \"" + dest + "\" is longer than " +
                            std::to_string(limit) + " characters");
    return 0;
  }
  int int_item(int& dest, const char* what) {
    std::string t;
    int at = line_;
    if (!word(t, at)) return refuse(at, std::string("the file ends before ") + what);
    if (!whole_int(t, dest))
      return refuse(at, std::string(what) + " \"" + t + "\" is not a whole number");
    return 0;
  }
  int real_item(double& dest, const char* what) {
    std::string t;
    int at = line_;
    if (!word(t, at)) return refuse(at, std::string("the file ends before ") + what);
    if (!whole_number(t, dest))
      return refuse(at, std::string(what) + " \"" + t + "\" is not a number");
    return 0;
  }

 private:
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  }
  // line_ is counted up here and nowhere else, so any step that may cross a line end has to go
  // through advance; word can use a bare ++pos_ inside a word because no line end occurs there.
  // The caller makes sure pos_ is within the text.
  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  std::string text_;
  std::string file_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Leaves the enclosing function with 1 as soon as a step fails, so the first refusal is the one
// reported and later items are not read. The do-while form makes it one statement, usable after an
// if or for without braces.
#define TAKE(call)             \
  do {                         \
    if ((call) != 0) return 1; \
  } while (0)

// Items are taken in a fixed order by word, so line breaks between them do not matter, but a
// missing or extra word shifts all that follow. The counts read here size the vectors of the later
// sections.
int read_control_data(control_reader& r, toolbox_control& c) {
  const std::size_t n = toolbox_name_chars;
  TAKE(r.text_item(c.rstfle, "RSTFLE", n));
  TAKE(r.text_item(c.pestmode, "PESTMODE", n));
  int at = r.item_line();
  TAKE(r.int_item(c.npar, "NPAR"));
  TAKE(r.int_item(c.nobs, "NOBS"));
  TAKE(r.int_item(c.npargp, "NPARGP"));
  TAKE(r.int_item(c.nprior, "NPRIOR"));
  TAKE(r.int_item(c.nobsgp, "NOBSGP"));
  if (c.npar < 0 || c.nobs < 0 || c.npargp < 0 || c.nprior < 0 || c.nobsgp < 0)
    return r.refuse(at, "NPAR, NOBS, NPARGP, NPRIOR and NOBSGP may not be negative");
  const std::pair<const char*, int> counts[] = {
      {"NPAR", c.npar}, {"NOBS", c.nobs}, {"NPARGP", c.npargp}, {"NPRIOR", c.nprior},
      {"NOBSGP", c.nobsgp}};
  for (const std::pair<const char*, int>& k : counts) {
    // Each count later becomes a vector of count + 1 elements; refusing an impossible one here
    // keeps a mistyped number from asking for a huge allocation.
    if (!r.could_hold(k.second))
      return r.refuse(at, std::string(k.first) + " " + std::to_string(k.second) +
                              " is more than the rest of the file can hold");
  }
  at = r.item_line();
  TAKE(r.int_item(c.ntplfle, "NTPLFLE"));
  TAKE(r.int_item(c.ninsfle, "NINSFLE"));
  if (c.ntplfle < 0 || c.ninsfle < 0)
    return r.refuse(at, "NTPLFLE and NINSFLE may not be negative");
  if (!r.could_hold(static_cast<long>(c.ntplfle) + c.ninsfle))
    return r.refuse(at, "NTPLFLE and NINSFLE are more than the rest of the file can hold");
  TAKE(r.text_item(c.precis, "PRECIS", n));
  TAKE(r.text_item(c.dpoint, "DPOINT", n));
  TAKE(r.int_item(c.numcom, "NUMCOM"));
  TAKE(r.int_item(c.jacfile, "JACFILE"));
  TAKE(r.int_item(c.messfile, "MESSFILE"));
  TAKE(r.real_item(c.rlambda1, "RLAMBDA1"));
  TAKE(r.real_item(c.rlamfac, "RLAMFAC"));
  TAKE(r.real_item(c.phiratsuf, "PHIRATSUF"));
  TAKE(r.real_item(c.phiredlam, "PHIREDLAM"));
  at = r.item_line();
  TAKE(r.int_item(c.numlam, "NUMLAM"));
  if (c.numlam < 1) return r.refuse(at, "NUMLAM must be at least 1");
  TAKE(r.real_item(c.relparmax, "RELPARMAX"));
  TAKE(r.real_item(c.facparmax, "FACPARMAX"));
  TAKE(r.real_item(c.facorig, "FACORIG"));
  TAKE(r.int_item(c.spare_switch, "the switch after FACORIG"));
  TAKE(r.real_item(c.phiredswh, "PHIREDSWH"));
  TAKE(r.text_item(c.spare_word, "the word after PHIREDSWH", n));
  at = r.item_line();
  TAKE(r.int_item(c.noptmax, "NOPTMAX"));
  if (c.noptmax < -1) return r.refuse(at, "NOPTMAX must be -1 or more");
  TAKE(r.real_item(c.phiredstp, "PHIREDSTP"));
  TAKE(r.int_item(c.nphistp, "NPHISTP"));
  TAKE(r.int_item(c.nphinored, "NPHINORED"));
  TAKE(r.real_item(c.relparstp, "RELPARSTP"));
  TAKE(r.int_item(c.nrelpar, "NRELPAR"));
  TAKE(r.int_item(c.icov, "ICOV"));
  TAKE(r.int_item(c.icor, "ICOR"));
  TAKE(r.int_item(c.ieig, "IEIG"));
  at = r.item_line();
  TAKE(r.int_item(c.slm_switch, "the SLM switch"));
  if (c.slm_switch != 0 && c.slm_switch != 1) return r.refuse(at, "the SLM switch must be 0 or 1");
  TAKE(r.int_item(c.full_update_switch, "the full-update switch"));
  TAKE(r.real_item(c.full_update_ratio, "the full-update ratio"));
  TAKE(r.int_item(c.cyclic_columns, "the number of cyclic columns"));
  TAKE(r.real_item(c.min_start_distance, "the minimum start distance"));
  TAKE(r.text_item(c.model_project, "the model project file", toolbox_long_name_chars));
  r.skip_rest_of_line();
  return 0;
}

int read_groups(control_reader& r, toolbox_control& c) {
  std::string l;
  int at = r.line();
  if (!r.whole_line(l, at))
    return r.refuse(at, "the file ends before the parameter groups section");
  // The singular section is optional. Offset 2 skips the "* " before the word, and the length test
  // keeps compare within the line. When the section is absent, l is already the parameter groups
  // header and is checked as such, since the reader cannot step back.
  if (l.size() >= 10 && l.compare(2, 8, "singular") == 0) {
    TAKE(r.int_item(c.svdmode, "SVDMODE"));
    TAKE(r.int_item(c.maxsing, "MAXSING"));
    TAKE(r.real_item(c.eigthresh, "EIGTHRESH"));
    TAKE(r.int_item(c.eigwrite, "EIGWRITE"));
    r.skip_rest_of_line();
    TAKE(r.header("parameter groups"));
  } else {
    TAKE(r.check_header(l, at, "parameter groups"));
  }
  // Slot 0 stays a default entry so that groups are numbered from 1 to npargp; the other lists of
  // the control file follow the same pattern.
  c.param_groups.assign(static_cast<std::size_t>(c.npargp) + 1, param_group());
  for (int g = 1; g <= c.npargp; ++g) {
    param_group& p = c.param_groups[static_cast<std::size_t>(g)];
    TAKE(r.text_item(p.name, "PARGPNME", toolbox_name_chars));
    TAKE(r.text_item(p.inctyp, "INCTYP", toolbox_name_chars));
    TAKE(r.real_item(p.derinc, "DERINC"));
    TAKE(r.real_item(p.derinclb, "DERINCLB"));
    at = r.item_line();
    TAKE(r.text_item(p.forcen, "FORCEN", toolbox_long_name_chars));
    if (p.forcen != "always_2" && p.forcen != "always_3" && p.forcen != "switch")
      return r.refuse(at, "FORCEN \"" + p.forcen + "\" of group " + p.name +
                              " is none of always_2, always_3 and switch");
    TAKE(r.real_item(p.derincmul, "DERINCMUL"));
    at = r.item_line();
    TAKE(r.text_item(p.dermthd, "DERMTHD", toolbox_long_name_chars));
    if (p.dermthd != "parabolic" && p.dermthd != "outside_pts" && p.dermthd != "best_fit")
      return r.refuse(at, "DERMTHD \"" + p.dermthd + "\" of group " + p.name +
                              " is none of parabolic, outside_pts and best_fit");
  }
  r.skip_rest_of_line();
  return 0;
}

bool declared_group(const std::vector<param_group>& groups, const std::string& name) {
  // Starts at 1: slot 0 is the unfilled default entry and must not match a name. The comparison is
  // case-sensitive.
  for (std::size_t g = 1; g < groups.size(); ++g)
    if (groups[g].name == name) return true;
  return false;
}

bool declared_group(const std::vector<obs_group>& groups, const std::string& name) {
  for (std::size_t g = 1; g < groups.size(); ++g)
    if (groups[g].name == name) return true;
  return false;
}

// Works in four steps whose order matters: read the entries and write the list, turn log
// parameters to log10, attach the tie lines, then set the bound flags from the final values. A
// refusal midway leaves the list partly written.
int read_parameters(control_reader& r, toolbox_control& c, std::FILE* list) {
  TAKE(r.header("parameter data"));
  c.params.assign(static_cast<std::size_t>(c.npar) + 1, param_data());
  std::vector<int> lines(static_cast<std::size_t>(c.npar) + 1, 0);
  for (int k = 1; k <= c.npar; ++k) {
    param_data& p = c.params[static_cast<std::size_t>(k)];
    lines[static_cast<std::size_t>(k)] = r.item_line();
    TAKE(r.text_item(p.name, "PARNME", toolbox_name_chars));
    lines[static_cast<std::size_t>(k)] = r.line();
    TAKE(r.text_item(p.partrans, "PARTRANS", toolbox_name_chars));
    TAKE(r.text_item(p.parchglim, "PARCHGLIM", toolbox_name_chars));
    TAKE(r.real_item(p.value, "PARVAL1"));
    TAKE(r.real_item(p.lower, "PARLBND"));
    TAKE(r.real_item(p.upper, "PARUBND"));
    const int group_line = r.item_line();
    TAKE(r.text_item(p.group, "PARGP", toolbox_long_name_chars));
    TAKE(r.real_item(p.scale, "SCALE"));
    TAKE(r.real_item(p.offset, "OFFSET"));
    TAKE(r.int_item(p.dercom, "DERCOM"));
    // Fixed and tied parameters may name the group none, which need not be declared; adjustable
    // ones need a group from the section before.
    const bool follows = p.partrans == "fixed" || p.partrans == "tied";
    if (!declared_group(c.param_groups, p.group) && !(follows && p.group == "none"))
      return r.refuse(group_line, "parameter " + p.name + " names the group " + p.group +
                                      ", which is not declared in the parameter groups section");
    // The count heads the list, so with npar 0 nothing is written. For two parameters a and b the
    // list holds 2, then [a] "%16.9e" and [b] "%16.9e"; the doubled percent sign prints one.
    if (k == 1) std::fprintf(list, "%d\n", c.npar);
    // The model reads every value with this format: 10 significant digits keep
    // small conductivities and the 1 % derivative increments intact.
    std::fprintf(list, "[%s] \"%%16.9e\"\n", p.name.c_str());
  }
  for (int k = 1; k <= c.npar; ++k) {
    param_data& p = c.params[static_cast<std::size_t>(k)];
    if (p.partrans != "log") continue;
    // log10 needs positive arguments, so zero is refused as well as negative numbers, for the
    // bounds as for the value. A value of 100 between 0.01 and 10000 becomes 2 between -2 and 4.
    // From here on, code that needs the plain number must raise 10 to it, as plain_value does.
    if (p.value > 0.0 && p.lower > 0.0 && p.upper > 0.0) {
      p.value = std::log10(p.value);
      p.lower = std::log10(p.lower);
      p.upper = std::log10(p.upper);
    } else {
      return r.refuse(lines[static_cast<std::size_t>(k)],
                      "The log transformed parameter " + p.name +
                          " has an input value less than zero!\nProgram terminating.");
    }
  }
  // Tied lines: two words each, paired with their parameter by its name.
  int tied = 0;
  // There is one tie line per tied parameter, so the count tells how many to read. Since a second
  // line for the same name is refused, all tied parameters have a parent once the loop ends.
  for (int k = 1; k <= c.npar; ++k)
    if (c.params[static_cast<std::size_t>(k)].partrans == "tied") ++tied;
  for (int t = 0; t < tied; ++t) {
    std::string name, parent;
    const int at = r.item_line();
    TAKE(r.text_item(name, "the name of a tied parameter", toolbox_name_chars));
    TAKE(r.text_item(parent, "the parent of a tied parameter", toolbox_name_chars));
    param_data* target = nullptr;
    for (int k = 1; k <= c.npar; ++k) {
      param_data& p = c.params[static_cast<std::size_t>(k)];
      if (p.partrans == "tied" && p.name == name) target = &p;
    }
    if (target == nullptr)
      return r.refuse(at, "the tie line of " + name + " names no tied parameter");
    if (!target->tied_name.empty()) return r.refuse(at, "a second tie line for " + name);
    const param_data* parent_data = nullptr;
    for (int k = 1; k <= c.npar && parent_data == nullptr; ++k)
      if (c.params[static_cast<std::size_t>(k)].name == parent && parent != name)
        parent_data = &c.params[static_cast<std::size_t>(k)];
    if (parent_data == nullptr)
      return r.refuse(at, "the tied parameter " + name + " names the parent " + parent +
                              ", which is no other parameter");
    // The tie ratio divides by the parent's value.
    if (parent_data->partrans != "log" && parent_data->value == 0.0)
      return r.refuse(at, "the parent " + parent + " of the tied parameter " + name +
                              " has the value 0, so no tie ratio can be formed");
    target->tied_name = name;
    target->tie_parent_name = parent;
  }
  for (int k = 1; k <= c.npar; ++k) {
    param_data& p = c.params[static_cast<std::size_t>(k)];
    // Exact comparison works for log parameters too, because equal plain numbers give equal log10
    // results. With equal bounds and value both flags are 1.
    p.at_upper = p.upper == p.value ? 1 : 0;
    p.at_lower = p.lower == p.value ? 1 : 0;
  }
  r.skip_rest_of_line();
  return 0;
}

// Groups come first because each observation's group is looked up among them; read_one_prior uses
// the same list later.
int read_observations(control_reader& r, toolbox_control& c) {
  TAKE(r.header("observation groups"));
  c.obs_groups.assign(static_cast<std::size_t>(c.nobsgp) + 1, obs_group());
  for (int g = 1; g <= c.nobsgp; ++g)
    TAKE(r.text_item(c.obs_groups[static_cast<std::size_t>(g)].name, "OBGNME",
                     toolbox_long_name_chars));
  r.skip_rest_of_line();
  TAKE(r.header("observation data"));
  c.observations.assign(static_cast<std::size_t>(c.nobs) + 1, obs_data());
  for (int k = 1; k <= c.nobs; ++k) {
    obs_data& o = c.observations[static_cast<std::size_t>(k)];
    TAKE(r.text_item(o.name, "OBSNME", toolbox_long_name_chars));
    TAKE(r.real_item(o.obsval, "OBSVAL"));
    TAKE(r.real_item(o.weight, "WEIGHT"));
    const int at = r.item_line();
    TAKE(r.text_item(o.group, "OBGNME", toolbox_name_chars));
    if (!declared_group(c.obs_groups, o.group))
      return r.refuse(at, "observation " + o.name + " names the group " + o.group +
                              ", which is not declared in the observation groups section");
  }
  r.skip_rest_of_line();
  return 0;
}

int read_files(control_reader& r, toolbox_control& c) {
  TAKE(r.header("model command line"));
  // Each command is a single word: with two words on the first line, the second is taken as the
  // post-run command, and an argument after a blank cannot be part of either.
  TAKE(r.text_item(c.pre_command, "the pre-run command", toolbox_name_chars));
  TAKE(r.text_item(c.post_command, "the post-run command", toolbox_name_chars));
  r.skip_rest_of_line();
  TAKE(r.header("model input/output"));
  c.templates.assign(static_cast<std::size_t>(c.ntplfle) + 1, template_file());
  for (int k = 1; k <= c.ntplfle; ++k) {
    template_file& t = c.templates[static_cast<std::size_t>(k)];
    TAKE(r.text_item(t.tempfle, "a template file", toolbox_name_chars));
    TAKE(r.text_item(t.infle, "a model input file", toolbox_name_chars));
  }
  c.instructions.assign(static_cast<std::size_t>(c.ninsfle) + 1, instruction_file());
  for (int k = 1; k <= c.ninsfle; ++k) {
    instruction_file& f = c.instructions[static_cast<std::size_t>(k)];
    TAKE(r.text_item(f.insfle, "an instruction file", toolbox_name_chars));
    TAKE(r.text_item(f.outfle, "a model output file", toolbox_name_chars));
  }
  r.skip_rest_of_line();
  return 0;
}

// The label is left out of the message while it is still empty, that is when the line ends before
// it. The result is 1 like that of refuse, so callers return it directly.
int prior_error(control_reader& r, int at, const std::string& label, const std::string& why) {
  return r.refuse(at, "Error reading prior information" +
                          (label.empty() ? std::string() : " " + label) + ": " + why);
}

// Parses one line made of a label, terms joined by + or -, then =, value, weight and group, with
// blanks between all parts. For p1 1.0 * log(a) - 2.0 * b = 0.5 1.0 g the factors become 1.0 and
// -2.0, the names a and b, pival 0.5 and weight 1.0.
int read_one_prior(control_reader& r, const toolbox_control& c, prior_info& e) {
  const std::string coming = r.peek_line();
  const int at = r.line();
  int stars = 0;
  // The number of stars is taken as the number of terms, which fixes the loop below and the size
  // of factors and terms. A star elsewhere in the line, as in the label, makes the count too high
  // and ends in a refusal at the = sign.
  for (char ch : coming)
    if (ch == '*') ++stars;
  // Every word of an equation comes from its own line.
  std::string w;
  int wline = at;
  auto next = [&](const char* what) -> int {
    // word crosses line ends freely, so the line number of the word is compared with that of the
    // equation; without this a short equation would take its missing parts from the next one.
    if (!r.word(w, wline) || wline != at)
      return prior_error(r, at, e.label, std::string("the line ends before ") + what);
    return 0;
  };
  TAKE(next("the label"));
  e.label = w;
  if (e.label.size() > prior_label_chars)
    return r.refuse(at, "the prior information label " + e.label + " is longer than 23 characters");
  if (stars == 0) return prior_error(r, at, e.label, "no term of the form factor * parameter");
  e.n_terms = stars;
  e.factors.assign(static_cast<std::size_t>(stars) + 1, 0.0);
  e.terms.assign(static_cast<std::size_t>(stars) + 1, std::string());
  std::string op;
  for (int k = 1; k <= stars; ++k) {
    TAKE(next("a factor"));
    double factor = 0.0;
    if (!whole_number(w, factor))
      return prior_error(r, at, e.label, "the factor \"" + w + "\" is not a number");
    // op still holds the sign read after the previous term, so it belongs to this factor. The
    // first term has no such sign; a negative one is written in the number itself.
    if (k > 1 && op == "-") factor = -factor;
    e.factors[static_cast<std::size_t>(k)] = factor;
    TAKE(next("\"*\""));
    if (w != "*") return prior_error(r, at, e.label, "a factor not followed by \"*\"");
    TAKE(next("a parameter"));
    std::string name = w;
    // Just the bare name is kept: for log(k1) open is 3 and close is 6, so substr(4, 2) gives k1.
    // No mark of the log is stored.
    if (name.find("log") != std::string::npos) {
      const std::size_t open = name.find('(');
      const std::size_t close =
          open == std::string::npos ? std::string::npos : name.find(')', open);
      if (close == std::string::npos)
        return prior_error(r, at, e.label, "the term \"" + w + "\" is not of the form log(name)");
      name = name.substr(open + 1, close - open - 1);
    }
    if (name.size() > toolbox_name_chars)
      return prior_error(r, at, e.label, "a parameter name longer than 99 characters");
    e.terms[static_cast<std::size_t>(k)] = name;
    TAKE(next("\"=\""));
    op = w;
    if (op != "+" && op != "-" && op != "=")
      return prior_error(r, at, e.label, "\"" + op + "\" where \"+\", \"-\" or \"=\" belongs");
    // Together with the test after the loop this makes = fall exactly behind the last term, so
    // value, weight and group are read from the right place.
    if (op == "=" && k < stars) return prior_error(r, at, e.label, "\"=\" before the last term");
  }
  if (op != "=") return prior_error(r, at, e.label, "no \"=\" after the last term");
  TAKE(next("the provided value"));
  if (!whole_number(w, e.pival))
    return prior_error(r, at, e.label, "the value \"" + w + "\" is not a number");
  TAKE(next("the weight"));
  if (!whole_number(w, e.weight))
    return prior_error(r, at, e.label, "the weight \"" + w + "\" is not a number");
  TAKE(next("the group"));
  e.group = w;
  if (e.group.size() > toolbox_long_name_chars)
    return prior_error(r, at, e.label, "a group name longer than 103 characters");
  if (!declared_group(c.obs_groups, e.group))
    return r.refuse(at, "prior information " + e.label + " names the group " + e.group +
                            ", which is not declared in the observation groups section");
  r.skip_rest_of_line();
  return 0;
}

int read_priors_and_regularisation(control_reader& r, toolbox_control& c) {
  TAKE(r.header("prior information"));
  c.priors.assign(static_cast<std::size_t>(c.nprior) + 1, prior_info());
  for (int k = 1; k <= c.nprior; ++k) {
    if (r.at_end())
      return r.refuse("the file ends before prior information equation " + std::to_string(k));
    TAKE(read_one_prior(r, c, c.priors[static_cast<std::size_t>(k)]));
  }
  std::string l;
  int at = r.line();
  // An end of file here is a valid end: the regularisation fields then keep the defaults set by
  // read_toolbox_control.
  if (!r.whole_line(l, at)) return 0;  // no regularisation section
  TAKE(r.check_header(l, at, "regularisation"));
  TAKE(r.real_item(c.phimlim, "PHIMLIM"));
  TAKE(r.real_item(c.phimaccept, "PHIMACCEPT"));
  TAKE(r.real_item(c.fracphim, "FRACPHIM"));
  TAKE(r.real_item(c.wfinit, "WFINIT"));
  TAKE(r.real_item(c.wfmin, "WFMIN"));
  TAKE(r.real_item(c.wfmax, "WFMAX"));
  TAKE(r.real_item(c.wffac, "WFFAC"));
  TAKE(r.real_item(c.wftol, "WFTOL"));
  c.weight_factor = c.wfinit;
  return 0;
}

// The section order is that of the file and also of the data: counts come before the lists they
// size, and groups before the entries that name them.
int read_all(control_reader& r, toolbox_control& c, std::FILE* list) {
  int at = 1;
  if (!r.whole_line(c.header_line, at) || !r.whole_line(c.control_line, at))
    return r.refuse(r.line(), "the file ends before the control data");
  TAKE(read_control_data(r, c));
  TAKE(read_groups(r, c));
  TAKE(read_parameters(r, c, list));
  TAKE(read_observations(r, c));
  TAKE(read_files(r, c));
  TAKE(read_priors_and_regularisation(r, c));
  return 0;
}

#undef TAKE

}  // namespace

int read_toolbox_control(toolbox_control& control, const std::string& control_name) {
  // Clears all that an earlier read left, so fields of optional sections go back to their
  // defaults.
  control = toolbox_control();
  file_handle list;
  // The list is opened for writing before the control file is looked for, so a control file that
  // cannot be opened still costs the earlier torva.in.
  if (!file_open_here("w", list, "torva.in")) {
    fail_input(4000, "Cannot create torva.in \n");
    return 1;
  }
  const std::string name = toolbox_with_extension(control_name, ".pst");
  std::string text;
  if (!toolbox_read_file(name, text)) {
    std::fprintf(stderr, "Cannot open %s \n", name.c_str());
    file_close(list);
    return 1;
  }
  control_reader r(std::move(text), name);
  // The result is kept so that the list is closed after a refusal as well as after success.
  const int result = read_all(r, control, list.stream);
  file_close(list);
  return result;
}

int read_toolbox_control(toolbox_control& control, char** arguments, int argument_count) {
  if (arguments == nullptr || argument_count < 3 || arguments[2] == nullptr) {
    fail_input(4000, "The toolbox needs the name of its control file.\n");
    return 1;
  }
  return read_toolbox_control(control, std::string(arguments[2]));
}

// Sets kind to 1 for fixed, 2 for tied and 0 for anything else, log included, so an unknown
// PARTRANS counts as adjustable. index runs from 1 to npar and is not checked.
int param_kind(int index, const toolbox_control& control, int& kind) {
  const std::string& t = control.params[static_cast<std::size_t>(index)].partrans;
  kind = t == "fixed" ? 1 : t == "tied" ? 2 : 0;
  return 0;
}

int count_param_kinds(toolbox_control& control) {
  control.n_adjustable = control.n_fixed = control.n_tied = control.n_frozen = 0;
  control.n_iw = 0;
  for (int k = 1; k <= control.npar; ++k) {
    param_data& p = control.params[static_cast<std::size_t>(k)];
    p.iw_flag = 0;
    int kind = 0;
    param_kind(k, control, kind);
    if (kind == 1) {
      ++control.n_fixed;
    } else if (kind == 2) {
      ++control.n_tied;
    } else {
      ++control.n_adjustable;
      // Reached for adjustable parameters only, so a fixed iw_ parameter is not flagged. iw_a
      // gives iw_name a; for a name shorter than three characters compare simply finds a
      // difference.
      if (p.name.compare(0, 3, "iw_") == 0) {
        p.iw_flag = 1;
        p.iw_name = p.name.substr(3);
        ++control.n_iw;
      }
    }
  }
  return 0;
}

namespace {
// Undoes the log10 step of read_parameters: a log parameter stored as 2 gives 100, others are
// returned as stored.
double plain_value(const param_data& p) {
  return p.partrans == "log" ? std::pow(10.0, p.value) : p.value;
}
}  // namespace

// Needs count_param_kinds first, since an n_tied of zero ends it early. Untied parameters keep
// parent 0, which is no valid index, and ratio 1.
int compute_tie_ratios(toolbox_control& control) {
  for (int k = 1; k <= control.npar; ++k) {
    control.params[static_cast<std::size_t>(k)].tie_parent = 0;
    control.params[static_cast<std::size_t>(k)].tie_ratio = 1.0;
  }
  if (control.n_tied <= 0) return 0;
  for (int k = 1; k <= control.npar; ++k) {
    param_data& p = control.params[static_cast<std::size_t>(k)];
    if (p.partrans != "tied") continue;
    for (int j = 1; j <= control.npar; ++j) {
      const param_data& parent = control.params[static_cast<std::size_t>(j)];
      if (parent.name != p.tie_parent_name) continue;
      p.tie_parent = j;
      // Both sides are plain numbers: a tied value of 50 and a log parent stored as 2 give 50 /
      // 100 = 0.5. A plain parent of 0 was refused in read_parameters, as it would be the divisor
      // here.
      p.tie_ratio = plain_value(p) / plain_value(parent);
      break;
    }
  }
  return 0;
}
