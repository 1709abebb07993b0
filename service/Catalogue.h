#pragma once
// The category and partner catalogue the service sends to the client, and
// the banners shown after an upload.
#include <cstdint>
#include <string>

#include "service/Database.h"

namespace service {

// Inserts the starting catalogue into an empty database: the service's own
// categories (one with sub-categories, one closed to new albums, one asking
// for the fixed author form), two partner categories (one with a form that
// the server describes), and the flood-report category 105 with its
// sub-category list. Partners 1 and 2 own the partner categories.
bool SeedCatalogue(Database& db, std::string* error);

// The "category" elements of the GetCategory answer, in catalogue order.
// Addresses stored as "/path" are given out under webBase ("http://host/").
std::string CategoryCatalogueXml(Database& db, const std::string& webBase);
// The "partner" elements of the login answer and of GetPartners.
std::string PartnerListXml(Database& db, const std::string& webBase);
std::string PartnerName(Database& db, int partnerId);

struct CategoryCheck {
  bool exists = false;
  bool readOnly = false;
  bool needInfo = false;
  std::string additionalInfo;  // the server form, "" when none
};
CategoryCheck FindCategory(Database& db, int categoryId);
std::string CategoryName(Database& db, int categoryId);

// Checks a form's answers (a "valueSet" text) against the category's form:
// every required field answered, lengths and numeric limits kept; for the
// flood report every field but the link filled in. "" when acceptable,
// otherwise the first problem in plain words.
std::string CheckCategoryAnswers(const CategoryCheck& category, int categoryId, const std::string& valueSet);

// The banners offered after an upload ("files" with "file" elements holding
// "url", "title" and "name", the address of the picture).
std::string BannerListXml(const std::string& webBase);
constexpr int kBannerCount = 2;

}  // namespace service
