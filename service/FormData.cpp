/*
 * Holds a request's fields as an ordered list and fills that list from URL-encoded text.
 * ParseUrlEncoded splits the text on '&' and '=', decodes each half with UrlDecode and appends the
 * pair through Form::Add. Lookups scan the list and return the first match, so a repeated name
 * yields its earliest value. GetInt accepts only what ParseStrictInt accepts.
 */
#include "service/FormData.h"

#include <cerrno>
#include <cstdlib>

namespace service {

const FormField* Form::Find(std::string_view name) const {
  for (const FormField& field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

std::string Form::Get(std::string_view name) const {
  const FormField* field = Find(name);
  return field != nullptr ? field->value : std::string();
}

long long Form::GetInt(std::string_view name, long long fallback) const {
  const FormField* field = Find(name);
  long long value = 0;
  if (field == nullptr || !ParseStrictInt(field->value, &value)) return fallback;
  return value;
}

void Form::Add(std::string name, std::string value) {
  FormField field;
  field.name = std::move(name);
  field.value = std::move(value);
  fields.push_back(std::move(field));
}

bool ParseStrictInt(std::string_view text, long long* out) {
  // Twenty characters is a sign plus 19 digits, the longest text a long long can take; longer
  // input is refused before any parsing.
  if (text.empty() || text.size() > 20) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  // strtoll needs a terminated string, which a string_view need not be.
  std::string copy(text);
  errno = 0;
  long long value = std::strtoll(copy.c_str(), nullptr, 10);
  // A value past the long long range, such as 9223372036854775808, sets ERANGE and is refused
  // rather than clamped.
  if (errno == ERANGE) return false;
  *out = value;
  return true;
}

std::string UrlDecode(std::string_view text, bool plusIsSpace) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]);
      int lo = hex(text[i + 2]);
      // A '%' without two hex digits after it is copied as it is, so "%zz" stays "%zz".
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (c == '+' && plusIsSpace) ? ' ' : c;
  }
  return out;
}

// Keeps only letters, digits and "-_.~". Every other byte, including each byte of a multibyte
// character, becomes %XX with capital digits; a space, for example, becomes "%20".
std::string UrlEncode(std::string_view text) {
  static const char* const digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

bool ParseUrlEncoded(std::string_view body, Form& form, size_t maxFields) {
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    // Empty pairs, as in "a=1&&b=2" or after a trailing '&', add nothing and do not count toward
    // maxFields.
    if (!pair.empty()) {
      // The limit is checked before each add, so fields parsed before the limit was hit stay in
      // the form.
      if (form.fields.size() >= maxFields) return false;
      size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      // A pair without '=' becomes a field with an empty value.
      std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      form.Add(UrlDecode(name, true), UrlDecode(value, true));
    }
    // When amp is the end of the body, pos moves past it and the loop stops.
    pos = amp + 1;
  }
  return true;
}

}  // namespace service
