#pragma once
// The fields of a request, in the order they arrived: URL-encoded form bodies,
// multipart bodies (with file parts) and query strings all end up here.
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct FormField {
  std::string name;
  std::string value;     // the content; for a file part the file's bytes
  std::string filename;  // file parts only
  bool isFile = false;
};

class Form {
 public:
  std::vector<FormField> fields;

  const FormField* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The value of the first field of that name, "" when missing.
  std::string Get(std::string_view name) const;
  // Decimal value; fallback when the field is missing or not a number.
  long long GetInt(std::string_view name, long long fallback) const;
  void Add(std::string name, std::string value);
};

// %XX and (when plusIsSpace) "+" decoding; malformed escapes stay as they are.
std::string UrlDecode(std::string_view text, bool plusIsSpace);
std::string UrlEncode(std::string_view text);
// "a=1&b=2" into the form, in order; false once the form would hold more
// than maxFields fields.
bool ParseUrlEncoded(std::string_view body, Form& form, size_t maxFields);
// Strict decimal number (optional sign, digits only); false otherwise.
bool ParseStrictInt(std::string_view text, long long* out);

}  // namespace service
