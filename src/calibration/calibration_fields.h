// Fields of the model record that the calibration code allocates or fills.
#pragma once

struct calibration_fields {
  // The results holder was made by the run itself (an OPTIMIZE run without a
  // calibration driver): teardown frees it whole.
  int results_owned = 0;
};
