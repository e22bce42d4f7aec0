// Fields of the model record that the calibration code allocates or fills.
#pragma once

struct calibration_fields {
};
