// Test seam of the input set-up sequence: while a hook is set, every reader
// that the sequence calls is handed to the hook by name instead of being run.
#pragma once

struct model_record;

using input_setup_hook = void (*)(const char* step, model_record* rec);
void set_input_setup_hook(input_setup_hook hook);
