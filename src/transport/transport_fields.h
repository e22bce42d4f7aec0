// Fields of the model record that the transport code allocates or fills.
#pragma once

struct transport_fields {
};
