// Fields of the model record that the run code allocates or fills.
#pragma once

struct run_fields {
};
