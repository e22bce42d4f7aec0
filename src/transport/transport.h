// What other parts of the program may call in the transport code.
#pragma once

struct model_record;
