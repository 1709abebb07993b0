#pragma once
// Formatting and replacing text. Texts are UTF-8; functions that speak of
// characters count code points.
#include <string>
#include <initializer_list>
#include <string_view>

// printf-style formatting; the result is cut to 2047 characters.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces every occurrence of from, continuing after each inserted replacement.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// Replaces and then searches again from the start, so "___" with "__" -> "_" gives "_".
std::string ReplaceAllRepeated(std::string text, std::string_view from, std::string_view to);

// Maps fromChars[i] to toChars[i]; unchanged when the two sets differ in length.
std::string TranslateChars(std::string_view text, std::string_view fromChars, std::string_view toChars);

std::string TrimRight(std::string_view text, std::string_view chars);
std::string TrimLeft(std::string_view text, std::string_view chars);

std::string IntToString(long long n);
std::string ZeroPad(long long n, int width);
std::string FloatToString1(double x);
int RoundToInt(double x);

// Decimal value with an optional sign, stopping at the first non-digit; 0 when
// there is no number. Values beyond the int range are clamped.
int ParseDecimal(std::string_view text);
// The same for byte counts and other 64-bit values, clamped to long long.
long long ParseDecimal64(std::string_view text);

// Fills a printf-style format that comes from outside the program (a language
// file) without handing it to printf: each conversion ("%s", "%d", "%5.2f",
// ...) takes the next argument's text as it is, "%%" gives "%", and a
// conversion without an argument gives nothing. So a damaged or hostile text
// can never read or write memory it should not.
std::string FormatWithArgs(std::string_view format, std::initializer_list<std::string_view> args);
