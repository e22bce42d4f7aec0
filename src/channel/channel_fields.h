// Fields of the model record that the channel code allocates or fills.
#pragma once

struct channel_fields {
};
