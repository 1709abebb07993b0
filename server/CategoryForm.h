#pragma once
// The additional-information form that a category may ask for: its fields
// and the checks on their values, as the service describes them.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FieldValidator {
  enum Kind { kUnknown = 0, kRegex = 1, kMaxLength = 2, kMinLength = 3, kMaxValue = 4, kMinValue = 5, kRequire = 6 };
  Kind kind = kUnknown;
  std::string value;    // the expression, length or limit
  std::string message;  // shown when the check fails
};

struct CategoryFormItem {
  std::string key;   // the name the answer is sent under
  std::string type;  // "string", "int", "select", "bool", "dateTime"
  std::string name;  // label
  std::string description;
  std::map<std::string, std::string> properties;  // "groupName", "multiline", "items", "initialValue", ...
  std::vector<FieldValidator> validators;
  bool IsValid() const { return !key.empty() && !type.empty() && !name.empty(); }
};

using CategoryFormItems = std::vector<CategoryFormItem>;

// Appends the valid items; true only when every "item" element was valid.
bool ParseFormItems(std::string_view additionalInfo, CategoryFormItems& items);
bool ParseFormItem(std::string_view itemText, CategoryFormItem& item);
// Recognises a validator element for a field type; false (kind 0) otherwise.
bool ParseValidator(std::string_view elementName, std::string_view content, std::string_view fieldType,
                    FieldValidator& validator);
