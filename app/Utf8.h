#pragma once
// UTF-8 is the program's code page. These helpers let the text functions that
// work "per character" operate on code points. Bytes that are not valid UTF-8
// decode to U+DC80..U+DCFF and encode back to the same byte, so a round trip
// never changes a text.
#include <string>
#include <string_view>

std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view chars);
bool IsValidUtf8(std::string_view text);

// Number of code points, and the longest prefix of at most maxChars code points.
size_t Utf8Length(std::string_view text);
std::string Utf8Prefix(std::string_view text, size_t maxChars);

// Drops an incomplete multi-byte sequence at the end (left by a byte-wise cut).
void TrimIncompleteUtf8Tail(std::string& text);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
