// Fields of the model record that the subsurface code allocates or fills.
#pragma once

struct subsurface_fields {
};
