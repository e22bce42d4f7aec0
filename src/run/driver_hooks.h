// Test seam of the project-run driver: a watcher that is told the name of every
// step right after it returns, and "check" at every status check, so that tests
// can record the order of a run without replacing any step.
#pragma once

#include <string>

struct model_record;

using driver_watcher = void (*)(model_record* rec, const std::string& event);

// Installs the watcher (null removes it). Process-wide; tests restore it.
void set_driver_watcher(driver_watcher watcher);
