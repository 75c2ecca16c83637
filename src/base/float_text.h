#pragma once

#include <string>

namespace ovrin {

// A double as Go's %v writes it: the shortest digits that read back as the
// same value, with an exponent (1e+06, 1.5e-05) when the decimal exponent is
// below -4 or at least 6, plainly otherwise (42, 3.5, 123456).
std::string formatFloat(double value);

}  // namespace ovrin
