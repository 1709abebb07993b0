#pragma once
// Line ends, HTML fragments, code pages and file-name cleaning.
#include <string>
#include <string_view>

std::string HtmlToText(std::string_view text);
std::string BrToNewlines(std::string_view text, bool singleLine, bool crlf);
std::string LineBreaksToSpaces(std::string_view text);
std::string NormalizeToLf(std::string_view text, bool convertBr, bool singleLine, bool crlf);
std::string LfToCrLf(std::string_view text);

// The program's code page is UTF-8, so these two are identities; they mark the
// places where text crosses to or from a UTF-8 interface.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

std::string RemoveDiacritics(std::string_view text);
std::string ReplaceUnsafeChars(std::string_view text);
std::string SanitizeFileName(std::string_view text);
std::string CollapseUnderscores(std::string_view text);
