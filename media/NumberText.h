#pragma once
// Numbers in the texts the program exchanges (XML, command lines) always use
// a decimal point, whatever locale the user interface has switched to.
#include <string>
#include <string_view>

// value with precision digits after the point, as printf's "%.Nf" in the
// C locale would write it.
std::string FixedText(double value, int precision);
// The decimal number at the start of text (leading blanks and a "+" sign
// allowed); 0 when there is none.
double ParseNumber(std::string_view text);
