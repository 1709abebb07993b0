/*
 * Seeds the category and partner tables once, serves them to the client as XML fragments, and
 * answers lookups by id. FindCategory merges a category's flags and form with those of its direct
 * parent. CheckCategoryAnswers uses that result to check a submitted valueSet, either against
 * fixed author or flood field lists or against the validators in the category's own form. Each
 * database function holds the database lock for its whole run. Addresses stored with a leading "/"
 * are rewritten under the web base when sent out.
 */
#include "service/Catalogue.h"

#include <map>

#include "app/TextFormat.h"
#include "app/XmlTags.h"

namespace service {

namespace {

// One seed row. Its fields map in order onto the columns bound in SeedCatalogue, and the int flags
// hold 0 or 1.
struct SeedCategory {
  int id;
  int parentId;
  int partnerId;
  int needInfo;
  int sendOriginal;
  int sendHiRes;
  const char* name;
  const char* subCategories;
  const char* url;
  const char* caption;
  const char* description;
  int readOnly;
  const char* additionalInfo;
};

// A form described by the server: one field of each type the client draws,
// with the validators it checks.
const char* const kContestForm =
    "<item><key>author</key><type>string</type><name>Author</name><description>Your full name</description>"
    "<properties><groupName>Entrant</groupName></properties>"
    "<validators><requireValidator><message>Please give your name.</message></requireValidator>"
    "<maxLengthValidator><maxLength>60</maxLength><message>The name is too long.</message></maxLengthValidator>"
    "</validators></item>"
    "<item><key>email</key><type>string</type><name>E-mail</name><description>Where we reach you</description>"
    "<properties><groupName>Entrant</groupName></properties>"
    "<validators><requireValidator><message>Please give your e-mail address.</message></requireValidator>"
    "<minLengthValidator><minLength>5</minLength><message>The address is too short.</message></minLengthValidator>"
    "</validators></item>"
    "<item><key>age</key><type>int</type><name>Age</name><description>Your age in years</description>"
    "<properties><groupName>Entrant</groupName></properties>"
    "<validators><minValueValidator><minValue>15</minValue><message>Entrants must be 15 or older.</message>"
    "</minValueValidator><maxValueValidator><maxValue>120</maxValue><message>Please check your age.</message>"
    "</maxValueValidator><regexValidator><regex>\\d+</regex><message>Digits only, please.</message>"
    "</regexValidator></validators></item>"
    "<item><key>theme</key><type>select</type><name>Theme</name><description>The contest theme</description>"
    "<properties><groupName>Entry</groupName><items><item>Water</item><item>Light</item><item>People</item>"
    "</items><initialValue>Light</initialValue></properties>"
    "<validators><requireValidator><message>Please choose a theme.</message></requireValidator></validators>"
    "</item>"
    "<item><key>story</key><type>string</type><name>Story</name><description>A few words about the photos</description>"
    "<properties><groupName>Entry</groupName><multiline>1</multiline></properties>"
    "<validators><maxLengthValidator><maxLength>500</maxLength><message>At most 500 characters, please.</message>"
    "</maxLengthValidator></validators></item>"
    "<item><key>taken</key><type>dateTime</type><name>Taken on</name><description>When the photos were taken</description>"
    "<properties><groupName>Entry</groupName></properties><validators></validators></item>"
    "<item><key>newsletter</key><type>bool</type><name>Send me news of the contest</name>"
    "<description>Occasional e-mail</description><properties><groupName>Entry</groupName></properties>"
    "<validators></validators></item>";

// Stored unchanged in the sub_categories column of category 105 and sent back unchanged inside
// subCategories.
const char* const kFloodSubCategories =
    "<subCategory>River flood</subCategory><subCategory>Flash flood</subCategory>"
    "<subCategory>Storm damage</subCategory><subCategory>Clean-up</subCategory>";

// Array order, not id, sets the catalogue order, because SeedCatalogue stores positions 1, 2, 3
// and so on in this order. Animals (3) and Landscapes (4) have parent 2, and the partner ids refer
// to kPartners.
const SeedCategory kCategories[] = {
    {1, 0, 0, 0, 0, 0, "Travel", "", "", "", "Trips and holidays", 0, ""},
    {2, 0, 0, 0, 0, 0, "Nature", "", "", "", "Nature photography", 0, ""},
    {3, 2, 0, 0, 0, 0, "Animals", "", "", "", "Wild and tame animals", 0, ""},
    {4, 2, 0, 0, 0, 0, "Landscapes", "", "", "", "Hills, rivers and skies", 0, ""},
    {5, 0, 0, 0, 0, 0, "Family", "", "", "", "Family events", 0, ""},
    {6, 0, 0, 0, 0, 0, "Archive_2008", "", "", "", "Closed to new albums", 1, ""},
    {20, 0, 0, 1, 1, 0, "Author_series", "", "", "", "Series with the author's address", 0, ""},
    {30, 0, 1, 1, 0, 1, "Photo_contest", "", "/partneri/?id=1", "Contest rules", "The partner's photo contest", 0,
     kContestForm},
    {31, 0, 2, 0, 0, 1, "Gallery_prints", "", "/partneri/?id=2", "About prints", "Prints from your albums", 0, ""},
    {105, 0, 0, 1, 1, 1, "Floods", kFloodSubCategories, "", "", "Reports of floods and storm damage", 0, ""},
};

struct SeedPartner {
  int id;
  const char* name;
  const char* desc;
  const char* url;
};

const SeedPartner kPartners[] = {
    {1, "Lens_Club", "Photo contests for everyone", "/partneri/?id=1"},
    {2, "PrintWorks", "Prints and photo books", "/partneri/?id=2"},
};

std::string Absolute(const std::string& url, const std::string& webBase) {
  if (!url.empty() && url.front() == '/') return webBase + url.substr(1);
  return url;
}

}  // namespace

// Runs only on an empty categories table. If any category row exists, it returns true at once
// without checking partners. All inserts share one transaction that must be committed. If a step
// fails, the database's error text is copied out and false is returned before Commit.
bool SeedCatalogue(Database& db, std::string* error) {
  auto lock = db.Lock();
  Statement count(db, "SELECT COUNT(*) FROM categories");
  if (!count.Step()) {
    if (error != nullptr) *error = db.LastError();
    return false;
  }
  if (count.Int(0) > 0) return true;
  Transaction tx(db);
  int position = 0;
  for (const SeedCategory& c : kCategories) {
    // A new statement is prepared for each row, and positions count up from 1 as rows are bound.
    Statement insert(db,
                     "INSERT INTO categories (id, position, parent_id, partner_id, need_info, send_original, send_hires,"
                     " name, sub_categories, url, caption, description, read_only, additional_info)"
                     " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.Bind(1, c.id).Bind(2, ++position).Bind(3, c.parentId).Bind(4, c.partnerId).Bind(5, c.needInfo);
    insert.Bind(6, c.sendOriginal).Bind(7, c.sendHiRes).Bind(8, c.name).Bind(9, c.subCategories);
    insert.Bind(10, c.url).Bind(11, c.caption).Bind(12, c.description).Bind(13, c.readOnly).Bind(14, c.additionalInfo);
    if (!insert.Run()) {
      if (error != nullptr) *error = db.LastError();
      return false;
    }
  }
  for (const SeedPartner& p : kPartners) {
    // flag is always seeded as 0.
    Statement insert(db, "INSERT INTO partners (id, name, descr, url, flag) VALUES (?,?,?,?,0)");
    insert.Bind(1, p.id).Bind(2, p.name).Bind(3, p.desc).Bind(4, p.url);
    if (!insert.Run()) {
      if (error != nullptr) *error = db.LastError();
      return false;
    }
  }
  if (!tx.Commit()) {
    if (error != nullptr) *error = db.LastError();
    return false;
  }
  return true;
}

// Rows come in position order. Ids and flags are written as numbers, except readOnly, which
// becomes "1" or "0" whatever value is stored.
std::string CategoryCatalogueXml(Database& db, const std::string& webBase) {
  auto lock = db.Lock();
  Statement rows(db,
                 "SELECT id, parent_id, partner_id, need_info, send_original, send_hires, name, sub_categories, url,"
                 " caption, description, read_only, additional_info FROM categories ORDER BY position");
  std::string xml;
  while (rows.Step()) {
    xml += "<category>";
    xml += MakeTag("index", IntToString(rows.Int64(0)));
    xml += MakeTag("parentID", IntToString(rows.Int64(1)));
    xml += MakeTag("partnerID", IntToString(rows.Int64(2)));
    xml += MakeTag("needInfo", IntToString(rows.Int64(3)));
    xml += MakeTag("sendOriginal", IntToString(rows.Int64(4)));
    xml += MakeTag("sendHiRes", IntToString(rows.Int64(5)));
    xml += MakeTag("name", rows.Text(6));
    xml += MakeTag("subCategories", rows.Text(7));
    xml += MakeTag("url", Absolute(rows.Text(8), webBase));
    xml += MakeTag("caption", rows.Text(9));
    xml += MakeTag("description", rows.Text(10));
    xml += MakeTag("readOnly", rows.Int64(11) != 0 ? "1" : "0");
    xml += MakeTag("additionalInfo", rows.Text(12));
    xml += "</category>";
  }
  return xml;
}

std::string PartnerListXml(Database& db, const std::string& webBase) {
  auto lock = db.Lock();
  Statement rows(db, "SELECT id, name, descr, url, flag FROM partners ORDER BY id");
  std::string xml;
  while (rows.Step()) {
    xml += "<partner>";
    xml += MakeTag("partnerID", IntToString(rows.Int64(0)));
    xml += MakeTag("name", rows.Text(1));
    xml += MakeTag("desc", rows.Text(2));
    xml += MakeTag("url", Absolute(rows.Text(3), webBase));
    xml += MakeTag("flag", IntToString(rows.Int64(4)));
    xml += "</partner>";
  }
  return xml;
}

// Returns an empty string when no partner has this id.
std::string PartnerName(Database& db, int partnerId) {
  auto lock = db.Lock();
  Statement row(db, "SELECT name FROM partners WHERE id = ?");
  row.Bind(1, partnerId);
  return row.Step() ? row.Text(0) : std::string();
}

// An unknown id returns the defaults with exists false, and needInfo is forced on for category
// 105. Only the direct parent is consulted: its readOnly and needInfo are OR'ed in, and its form
// is used only when the category has none. For example, Animals (3) and its parent Nature (2) are
// both 0, so Animals is writable and needs no info.
CategoryCheck FindCategory(Database& db, int categoryId) {
  auto lock = db.Lock();
  CategoryCheck check;
  Statement row(db, "SELECT read_only, need_info, additional_info, parent_id FROM categories WHERE id = ?");
  row.Bind(1, categoryId);
  if (!row.Step()) return check;
  check.exists = true;
  check.readOnly = row.Int(0) != 0;
  check.needInfo = row.Int(1) != 0 || categoryId == 105;
  check.additionalInfo = row.Text(2);
  int parent = row.Int(3);
  if (parent > 0) {
    Statement up(db, "SELECT read_only, need_info, additional_info FROM categories WHERE id = ?");
    up.Bind(1, parent);
    if (up.Step()) {
      check.readOnly = check.readOnly || up.Int(0) != 0;
      check.needInfo = check.needInfo || up.Int(1) != 0;
      if (check.additionalInfo.empty()) check.additionalInfo = up.Text(2);
    }
  }
  return check;
}

// Underscores become spaces, so "Photo_contest" is sent out as "Photo contest". Unknown ids give
// an empty string.
std::string CategoryName(Database& db, int categoryId) {
  auto lock = db.Lock();
  Statement row(db, "SELECT name FROM categories WHERE id = ?");
  row.Bind(1, categoryId);
  return row.Step() ? ReplaceAll(row.Text(0), "_", " ") : std::string();
}

std::string CheckCategoryAnswers(const CategoryCheck& category, int categoryId, const std::string& valueSet) {
  // Answers are keyed by field. Items with an empty key are dropped, and for a repeated key
  // emplace keeps the first value.
  std::string set = GetTag(valueSet, "valueSet");
  std::map<std::string, std::string> answers;
  for (const std::string& item : GetTagList(set, "item")) {
    std::string key = GetTag(item, "key");
    if (!key.empty()) answers.emplace(key, GetTag(item, "value"));
  }
  // Without a server form, category 105 needs all twelve listed fields to be non-empty. A category
  // that needs info requires the six author fields, and any other category accepts anything.
  if (category.additionalInfo.empty()) {
    if (categoryId == 105) {
      for (const char* key : {"name", "desc", "location", "region", "subcategory", "date", "author", "address", "city",
                              "zipcode", "phone", "email"}) {
        auto it = answers.find(key);
        if (it == answers.end() || it->second.empty())
          return std::string("The flood report lacks the field \"") + key + "\".";
      }
    } else if (category.needInfo) {
      for (const char* key : {"author", "address", "city", "zipcode", "phone", "email"}) {
        auto it = answers.find(key);
        if (it == answers.end() || it->second.empty())
          return std::string("The author form lacks the field \"") + key + "\".";
      }
    }
    return {};
  }
  // Fields are checked in the form's order, and the message of the first failing rule is returned.
  // Answers for keys that the form does not list are ignored.
  for (const std::string& item : GetTagList(category.additionalInfo, "item")) {
    std::string key = GetTag(item, "key");
    std::string validators = GetTag(item, "validators");
    auto it = answers.find(key);
    std::string value = it != answers.end() ? it->second : std::string();
    bool found = false;
    std::string required = GetTag(validators, "requireValidator", &found);
    if (found && value.empty()) return GetTag(required, "message");
    // An empty optional field passes without its length or value limits being tested.
    if (value.empty()) continue;
    std::string rule = GetTag(validators, "maxLengthValidator", &found);
    // Lengths count the bytes of the value. For example, with the contest form a 61-byte author
    // name fails maxLength 60 and returns that validator's message.
    if (found && static_cast<long long>(value.size()) > ParseDecimal(GetTag(rule, "maxLength")))
      return GetTag(rule, "message");
    rule = GetTag(validators, "minLengthValidator", &found);
    if (found && static_cast<long long>(value.size()) < ParseDecimal(GetTag(rule, "minLength")))
      return GetTag(rule, "message");
    rule = GetTag(validators, "maxValueValidator", &found);
    if (found && ParseDecimal(value) > ParseDecimal(GetTag(rule, "maxValue"))) return GetTag(rule, "message");
    rule = GetTag(validators, "minValueValidator", &found);
    // With the contest form, age "14" fails minValue 15 and returns "Entrants must be 15 or
    // older."
    if (found && ParseDecimal(value) < ParseDecimal(GetTag(rule, "minValue"))) return GetTag(rule, "message");
  }
  return {};
}

// Banner ids run from 1 to kBannerCount and index titles at i-1, so titles must hold kBannerCount
// entries. The ampersand is written already as an entity. For i = 2 the url is webBase +
// "partneri/?id=2&amp;from=banner" and the picture is webBase + "banners/2.jpg".
std::string BannerListXml(const std::string& webBase) {
  static const char* const titles[kBannerCount] = {"Photo contest of the Lens Club", "Prints and photo books"};
  std::string xml = "<files>";
  for (int i = 1; i <= kBannerCount; ++i) {
    xml += "<file>";
    xml += MakeTag("url", webBase + "partneri/?id=" + IntToString(i) + "&amp;from=banner");
    xml += MakeTag("title", titles[i - 1]);
    xml += MakeTag("name", webBase + "banners/" + IntToString(i) + ".jpg");
    xml += "</file>";
  }
  xml += "</files>";
  return xml;
}

}  // namespace service
