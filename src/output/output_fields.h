// Fields of the model record that the output code allocates or fills.
#pragma once

struct output_fields {
};
