// Named, range-checked, growable arrays.
#pragma once
