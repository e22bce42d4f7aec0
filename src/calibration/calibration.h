// What other parts of the program may call in the calibration code.
#pragma once

struct model_record;
