// Teardown of the Q3 exchange record of the model record (the grid arrays go
// with their owning arrays).
#include "input/input_fields.h"

#include "output/output.h"
#include "base/base.h"

input_fields::~input_fields() { free_q3_data(q3_data); }
