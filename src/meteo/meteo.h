// What other parts of the program may call in the meteo code.
#pragma once

struct model_record;
