#pragma once
// Numbers as text with "." for the decimal point, whatever the C runtime's locale: the option
// shares that locale with its host, which may set it to anything.
#include <string>

// As printf's "%.<decimals>f".
std::string FixedText(double value, int decimals);

// As printf's "%.<digits>G".
std::string GeneralText(double value, int digits);
