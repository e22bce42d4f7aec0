// What other parts of the program may call in the project-input code.
#pragma once

#include <string>

struct model_record;

// Replacement pairs: while replacement mode is on, read_line hands every line here.
bool replace_mode_active();
void apply_replace_pairs(std::string& line);
