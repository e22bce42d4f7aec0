// Fields of the model record that the surface code allocates or fills.
#pragma once

struct surface_fields {
};
