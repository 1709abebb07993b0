/*
 * Keeps the program's single category catalogue, filled from the GetCategory answer.
 * ParseCategories fills three maps together: id to category, listing position to id, and the set
 * of parent ids. Lookups then fall back one level, to a category's parent, for its form and its
 * needInfo flag.
 */
#include "server/CategoryCatalogue.h"

#include "app/LocalizeHook.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/XmlTags.h"
#include "server/HttpConnect.h"
#include "server/IdList.h"

CategoryCatalogue& Categories() {
  static CategoryCatalogue catalogue;
  return catalogue;
}

void CategoryCatalogue::Clear() {
  parentIds_.clear();
  catalogue_.clear();
  categoryOrder_.clear();
}

bool CategoryCatalogue::LoadCategories(CHttpConnect& connection, const std::string& userName,
                                       const std::string& passwordDigest, int userID, int language) {
  // Clearing first means a failed request leaves the catalogue empty rather than stale.
  Clear();
  CommandResult result = connection.GetCategory(userName, passwordDigest, userID, language);
  if (!result.Succeeded()) {
    TraceText(kTraceWarning, "Categories not loaded: " + result.errorText);
    return false;
  }
  ParseCategories(result.value);
  // A successful answer with no category elements still counts as failure.
  return !catalogue_.empty();
}

void CategoryCatalogue::ParseCategories(std::string_view payload) {
  // Cleared again because ParseCategories can be called without LoadCategories.
  Clear();
  int position = 0;
  for (const std::string& element : GetTagList(payload, "category")) {
    auto category = std::make_unique<CCategoryInfo>();
    int id = GetTagInt(element, "index");
    category->parentID = GetTagInt(element, "parentID");
    category->partnerID = GetTagInt(element, "partnerID");
    category->needInfo = GetTagInt(element, "needInfo");
    std::string additionalInfo = GetTag(element, "additionalInfo");
    if (!additionalInfo.empty()) {
      auto items = std::make_unique<CategoryFormItems>();
      // If any item of the form is invalid, the whole form is dropped and needInfo keeps the value
      // the service sent.
      if (ParseFormItems(additionalInfo, *items)) {
        category->formItems = std::move(items);
        // A parsed form forces needInfo on, whatever the service sent.
        category->needInfo = 1;
      } else {
        TraceText(kTraceWarning, FormatString("Category %d: its form does not parse; kept without a form", id));
      }
    }
    category->sendOriginal = GetTagInt(element, "sendOriginal");
    category->sendHiRes = GetTagInt(element, "sendHiRes");
    category->subCategories = GetTag(element, "subCategories");
    category->url = GetTag(element, "url");
    category->caption = GetTag(element, "caption");
    category->description = GetTag(element, "description");
    category->readOnly = GetTagBool(element, "readOnly", false);
    std::string name = GetTag(element, "name");
    // For example, name "Wild_Life" with partnerID 3 becomes "*Wild Life".
    if (category->partnerID > 0) name = "*" + name;
    category->name = ReplaceAll(name, "_", " ");
    if (category->parentID > 0) parentIds_.emplace(category->parentID, 0);
    // A repeated id keeps its first entry but still takes a new position in categoryOrder_.
    catalogue_.emplace(id, std::move(category));
    categoryOrder_[++position] = id;
  }
}

const CCategoryInfo* CategoryCatalogue::FindCategory(int id) const {
  // Ids below 1 never match, so parentID 0 reads as no parent.
  if (id < 1) return nullptr;
  auto it = catalogue_.find(id);
  return it == catalogue_.end() ? nullptr : it->second.get();
}

std::string CategoryCatalogue::CategoryDisplayName(const CCategoryInfo& category) const {
  std::string text;
  if (category.parentID != 0) {
    const CCategoryInfo* parent = FindCategory(category.parentID);
    // A parent missing from the catalogue leaves " - Child".
    text = (parent != nullptr ? parent->name : std::string()) + " - ";
  }
  return text + category.name;
}

bool CategoryCatalogue::NeedsInfo(int id) const {
  // Category 105 needs info even when it is absent from the catalogue.
  if (id == kFloodReportCategory) return true;
  const CCategoryInfo* category = FindCategory(id);
  if (category == nullptr) return false;
  if (category->needInfo != 0) return true;
  // Only the direct parent is consulted, not grandparents.
  const CCategoryInfo* parent = FindCategory(category->parentID);
  return parent != nullptr && parent->needInfo != 0;
}

std::pair<const CCategoryInfo*, const CategoryFormItems*> CategoryCatalogue::FormItemsOf(int id) const {
  const CCategoryInfo* category = FindCategory(id);
  if (category == nullptr) return {nullptr, nullptr};
  if (category->formItems) return {category, category->formItems.get()};
  const CCategoryInfo* parent = FindCategory(category->parentID);
  // The child is returned with its parent's form, so callers still know which category asked.
  return {category, parent != nullptr ? parent->formItems.get() : nullptr};
}

bool CategoryCatalogue::HasSubcategories(int id, std::string_view idList, bool* anySelected) const {
  bool has = false;
  // Scans every category. anySelected is only ever set to true, so the caller must initialise it.
  for (const auto& [childId, category] : catalogue_) {
    if (!category || category->parentID != id) continue;
    has = true;
    if (anySelected != nullptr && !idList.empty() && IdListContains(idList, childId)) *anySelected = true;
  }
  return has;
}

CategoryRequirementsResult CategoryCatalogue::CategoryRequirements(std::string_view idList) const {
  CategoryRequirementsResult result;
  for (const std::string& part : SplitIdList(idList, false)) {
    int id = ParseDecimal(part);
    // Parts that parse to 0 are skipped.
    if (id == 0) continue;
    if (NeedsInfo(id)) result.idsNeedingInfo.push_back(id);
    if (const CCategoryInfo* category = FindCategory(id)) {
      result.anySendOriginal = result.anySendOriginal || category->sendOriginal != 0;
      result.anySendHiRes = result.anySendHiRes || category->sendHiRes != 0;
    }
  }
  return result;
}

std::string CategoryCatalogue::CategoryNamesText(std::string_view idList) const {
  std::string text;
  for (const std::string& part : SplitIdList(idList, false)) {
    int id = ParseDecimal(part);
    const CCategoryInfo* category = FindCategory(id);
    // Ids that are some category's parent are left out. For "3,7", with 3 the parent of 7, only
    // the child's "Parent - Child" name appears.
    if (category == nullptr || parentIds_.count(id) != 0) continue;
    if (!text.empty()) text += ", ";
    text += CategoryDisplayName(*category);
  }
  // An empty result, including when every id was a parent or unknown, gives the localized
  // msgNoCategory text.
  return text.empty() ? LocalizeText("msgNoCategory") : text;
}
