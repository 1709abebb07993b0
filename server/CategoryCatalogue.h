#pragma once
// The service's album categories, loaded after every login: names, parents,
// partner ownership, the extra form some categories ask for, and which
// categories want original videos or high-resolution photos. Written on the
// interface thread right after login and read there afterwards.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/CategoryForm.h"

class CHttpConnect;

struct CCategoryInfo {
  std::string name;  // "*" in front for a partner's category, "_" shown as a space
  int parentID = 0;
  int partnerID = 0;
  int needInfo = 0;
  int sendOriginal = 0;
  int sendHiRes = 0;
  std::string subCategories;
  std::string url;
  std::string caption;
  std::string description;
  bool readOnly = false;
  std::unique_ptr<CategoryFormItems> formItems;  // none when the category has no form
};

// The flood-report category always asks for its form.
inline constexpr int kFloodReportCategory = 105;

struct CategoryRequirementsResult {
  std::vector<int> idsNeedingInfo;
  bool anySendOriginal = false;
  bool anySendHiRes = false;
};

class CategoryCatalogue {
 public:
  using CategoryInfoMap = std::map<int, std::unique_ptr<CCategoryInfo>>;

  // Sends GetCategory and reads the answer; true when the catalogue is not empty.
  bool LoadCategories(CHttpConnect& connection, const std::string& userName, const std::string& passwordDigest,
                      int userID, int language);
  // Replaces the catalogue by the categories of a GetCategory payload.
  void ParseCategories(std::string_view payload);
  void Clear();

  const CCategoryInfo* FindCategory(int id) const;
  std::string CategoryDisplayName(const CCategoryInfo& category) const;
  bool NeedsInfo(int id) const;
  // The category's form, or its parent's when it has none.
  std::pair<const CCategoryInfo*, const CategoryFormItems*> FormItemsOf(int id) const;
  bool HasSubcategories(int id, std::string_view idList = {}, bool* anySelected = nullptr) const;
  CategoryRequirementsResult CategoryRequirements(std::string_view idList) const;
  // "Parent - Child, Other" for an album's list; "msgNoCategory" when none.
  std::string CategoryNamesText(std::string_view idList) const;

  const CategoryInfoMap& Categories() const { return catalogue_; }
  // Position (1, 2, ... as listed by the service) -> id.
  const std::map<int, int>& CategoryOrder() const { return categoryOrder_; }
  // Every id that is some category's parent (the value is free for menus).
  std::map<int, int>& ParentIds() { return parentIds_; }
  const std::map<int, int>& ParentIds() const { return parentIds_; }

 private:
  CategoryInfoMap catalogue_;
  std::map<int, int> categoryOrder_;
  std::map<int, int> parentIds_;
};

// The program's catalogue.
CategoryCatalogue& Categories();
