// What other parts of the program may call in the channel code.
#pragma once

struct model_record;
