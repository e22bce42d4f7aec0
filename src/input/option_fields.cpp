// Teardown of what the working copies of the cards own: the nutrient object
// that the project loader takes over from the card block.
#include "input/option_fields.h"

#include "transport/transport.h"

option_fields::~option_fields() {
  delete nsm_object;
  nsm_object = nullptr;
}
