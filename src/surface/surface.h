// What other parts of the program may call in the surface code.
#pragma once

struct model_record;
