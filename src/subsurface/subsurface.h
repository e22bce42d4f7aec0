// What other parts of the program may call in the subsurface code.
#pragma once

struct model_record;
