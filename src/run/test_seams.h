// The test seams of the program, all in one place. Nothing in a normal run
// installs any of them; tests install one for a run and remove it afterwards.
// Each is process-wide by design and carries no state of a run.
#pragma once

#include <string>

struct model_record;

// Project-run driver: a watcher told the name of every step right after it
// returns, and "check" at every status check, so that a test can record the
// order of a run without replacing any step. Null removes it.
using driver_watcher = void (*)(model_record* rec, const std::string& event);
void set_driver_watcher(driver_watcher watcher);

// Input set-up sequence: while a hook is set, every reader that the sequence
// calls is handed to the hook by name instead of being run. Null removes it.
using input_setup_hook = void (*)(const char* step, model_record* rec);
void set_input_setup_hook(input_setup_hook hook);

// Channel input: while a watcher is set, the break-point sections of every link
// are handed to it as they reach the property-table step. Null removes it.
struct bp_link_sections;
using bp_sections_watcher = void (*)(model_record* rec, const bp_link_sections& sections);
void set_bp_sections_watcher(bp_sections_watcher watcher);
