// What other parts of the program may call in the output code.
#pragma once

struct model_record;
