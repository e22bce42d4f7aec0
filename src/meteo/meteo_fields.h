// Fields of the model record that the meteo code allocates or fills.
#pragma once

struct meteo_fields {
};
