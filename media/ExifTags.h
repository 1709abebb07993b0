#pragma once
// Reading the first value of a metadata tag of the image library.
#include <FreeImage.h>

#include <cstddef>
#include <string>

// Integer types as stored; fractions and floating point truncated toward
// zero. Any other type gives 0 and false.
bool TagInt(FITAG* tag, int& value);
// Fractions as numerator / denominator (0 when the denominator is 0);
// floating point as stored; integer types through TagInt.
bool TagDouble(FITAG* tag, double& value);
// Copies at most capacity - 1 bytes and terminates; stops at the first zero
// byte unless the tag is of type UNDEFINED.
void TagText(FITAG* tag, char* out, size_t capacity);
// The same without a capacity limit.
std::string TagString(FITAG* tag);
