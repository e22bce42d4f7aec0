// Fields of the model record that the input code allocates or fills.
#pragma once

struct input_fields {
};
