#include "server/CategoryForm.h"

#include "app/XmlTags.h"

namespace {

struct ValidatorRule {
  const char* element;
  FieldValidator::Kind kind;
  std::vector<std::string_view> types;  // empty: any type
  const char* valueElement;             // nullptr: no value
};

const ValidatorRule kRules[] = {
    {"regexValidator", FieldValidator::kRegex, {"string", "int"}, "regex"},
    {"maxLengthValidator", FieldValidator::kMaxLength, {"string"}, "maxLength"},
    {"minLengthValidator", FieldValidator::kMinLength, {"string"}, "minLength"},
    {"maxValueValidator", FieldValidator::kMaxValue, {"dateTime", "int"}, "maxValue"},
    {"minValueValidator", FieldValidator::kMinValue, {"dateTime", "int"}, "minValue"},
    {"requireValidator", FieldValidator::kRequire, {}, nullptr},
};

// Flat elements in order; a name met again takes the later value. An empty
// element (an empty initial value, say) is read and passed, not the end.
std::map<std::string, std::string> ReadPropertiesLastWins(std::string_view xml) {
  std::map<std::string, std::string> properties;
  std::string_view rest = xml;
  for (;;) {
    size_t lt = rest.find('<'), gt = rest.find('>');
    if (lt == std::string_view::npos || gt == std::string_view::npos || gt <= lt + 1) break;
    std::string name(rest.substr(lt + 1, gt - lt - 1));
    bool found = false;
    std::string content = GetTag(rest, name, &found);
    if (!found) break;
    properties[name] = content;
    // The first "<" opens this element, so its closing tag follows the content.
    rest = rest.substr(gt + 1 + content.size() + name.size() + 3);
  }
  return properties;
}

}  // namespace

bool ParseValidator(std::string_view elementName, std::string_view content, std::string_view fieldType,
                    FieldValidator& validator) {
  validator = FieldValidator {};
  validator.message = GetTag(content, "message");
  for (const ValidatorRule& rule : kRules) {
    if (elementName != rule.element) continue;
    bool typeMatches = rule.types.empty();
    for (std::string_view type : rule.types) typeMatches = typeMatches || type == fieldType;
    if (!typeMatches) return false;
    validator.kind = rule.kind;
    if (rule.valueElement != nullptr) validator.value = GetTag(content, rule.valueElement);
    return true;
  }
  return false;
}

bool ParseFormItem(std::string_view itemText, CategoryFormItem& item) {
  item.key = GetTag(itemText, "key");
  item.type = GetTag(itemText, "type");
  item.name = GetTag(itemText, "name");
  item.description = GetTag(itemText, "description");
  item.properties = ReadPropertiesLastWins(GetTag(itemText, "properties"));
  std::map<std::string, std::string> validators;
  ParseTagMap(GetTag(itemText, "validators"), validators);
  // The map is keyed by element name, so one validator of each kind remains.
  for (const auto& [element, content] : validators) {
    FieldValidator validator;
    if (ParseValidator(element, content, item.type, validator)) item.validators.push_back(validator);
  }
  return item.IsValid();
}

bool ParseFormItems(std::string_view additionalInfo, CategoryFormItems& items) {
  bool allValid = true;
  for (const std::string& text : GetTagList(additionalInfo, "item")) {
    CategoryFormItem item;
    if (ParseFormItem(text, item)) items.push_back(std::move(item));
    else allValid = false;
  }
  return allValid;
}
