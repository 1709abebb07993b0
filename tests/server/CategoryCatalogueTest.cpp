// The category catalogue, its forms and validators, form answers, id lists
// and the partner list.
#include <gtest/gtest.h>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/Trace.h"
#include "server/CategoryCatalogue.h"
#include "server/IdList.h"
#include "server/Partners.h"
#include "server/ValueSet.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/TestEnv.h"

namespace {

std::string Category(int id, const std::string& name, int parent = 0, const std::string& extra = "") {
  return "<category><index>" + std::to_string(id) + "</index><name>" + name + "</name><parentID>" +
         std::to_string(parent) + "</parentID>" + extra + "</category>";
}

const std::string kForm =
    "<item><key>river</key><type>string</type><name>River</name><description>Which river</description>"
    "<properties><groupName>Place</groupName><initialValue></initialValue><multiline>1</multiline>"
    "<multiline>0</multiline></properties>"
    "<validators><regexValidator><regex>[a-z]+</regex><message>letters</message></regexValidator>"
    "<regexValidator><regex>x</regex><message>second</message></regexValidator>"
    "<maxLengthValidator><maxLength>20</maxLength><message>too long</message></maxLengthValidator>"
    "<maxValueValidator><maxValue>5</maxValue><message>no</message></maxValueValidator>"
    "<requireValidator><message>required</message></requireValidator></validators></item>"
    "<item><key>ok</key><type>bool</type><name>Agree</name>"
    "<validators><regexValidator><regex>1</regex><message>m</message></regexValidator></validators></item>";

class CategoryCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue.ParseCategories(
        Category(3, "Nature") + Category(5, "Rivers", 3, "<sendHiRes>1</sendHiRes>") +
        Category(7, "Na_vode", 0, "<partnerID>7</partnerID><sendOriginal>1</sendOriginal>") +
        Category(8, "Forms", 0, "<additionalInfo>" + kForm + "</additionalInfo>") +
        Category(9, "Broken", 0,
                 "<needInfo>0</needInfo><additionalInfo><item><key>a</key><type>string</type><name>A</name></item>"
                 "<item><type>string</type><name>B</name></item></additionalInfo>") +
        Category(10, "Child of forms", 8) + Category(3, "Duplicate keeps first") +
        Category(11, "Closed", 0, "<readOnly>1</readOnly>"));
  }
  CategoryCatalogue catalogue;
};

TEST_F(CategoryCatalogueTest, NamesAndOrder) {
  ASSERT_NE(catalogue.FindCategory(7), nullptr);
  EXPECT_EQ(catalogue.FindCategory(7)->name, "*Na vode");
  EXPECT_EQ(catalogue.CategoryDisplayName(*catalogue.FindCategory(5)), "Nature - Rivers");
  EXPECT_EQ(catalogue.FindCategory(3)->name, "Nature");
  EXPECT_EQ(catalogue.FindCategory(0), nullptr);
  EXPECT_EQ(catalogue.FindCategory(99), nullptr);
  EXPECT_TRUE(catalogue.FindCategory(11)->readOnly);
  EXPECT_EQ(catalogue.CategoryOrder().at(1), 3);
  EXPECT_EQ(catalogue.CategoryOrder().at(7), 3) << "the duplicate still takes a position";
  EXPECT_EQ(catalogue.ParentIds().count(3), 1u);
  EXPECT_EQ(catalogue.ParentIds().count(8), 1u);

  SetLocalizer([](const std::string& key) { return key == "msgNoCategory" ? "No category" : "?"; });
  EXPECT_EQ(catalogue.CategoryNamesText("3,5"), "Nature - Rivers");
  EXPECT_EQ(catalogue.CategoryNamesText("5;7"), "Nature - Rivers, *Na vode");
  EXPECT_EQ(catalogue.CategoryNamesText("3, 99"), "No category");
  SetLocalizer(nullptr);
}

TEST_F(CategoryCatalogueTest, FormsAndValidators) {
  auto [category, items] = catalogue.FormItemsOf(8);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 2u);
  const CategoryFormItem& river = (*items)[0];
  EXPECT_EQ(river.properties.at("multiline"), "0") << "a property met again takes the later value";
  EXPECT_EQ(river.properties.at("initialValue"), "");
  EXPECT_EQ(river.properties.at("groupName"), "Place");
  ASSERT_EQ(river.validators.size(), 3u);  // first regex, maxLength, require; maxValue does not fit "string"
  bool sawFirstRegex = false;
  for (const FieldValidator& v : river.validators)
    if (v.kind == FieldValidator::kRegex) sawFirstRegex = v.value == "[a-z]+" && v.message == "letters";
  EXPECT_TRUE(sawFirstRegex);
  EXPECT_TRUE((*items)[1].validators.empty()) << "a regex check on a bool field is dropped";
  EXPECT_EQ(catalogue.FindCategory(8)->needInfo, 1);

  // A sub-category without a form uses its parent's.
  EXPECT_EQ(catalogue.FormItemsOf(10).second, items);
  // A form whose second item lacks a key gives no form at all.
  EXPECT_EQ(catalogue.FormItemsOf(9).second, nullptr);
  EXPECT_EQ(catalogue.FindCategory(9)->needInfo, 0);
}

TEST_F(CategoryCatalogueTest, RequirementsAndSubcategories) {
  EXPECT_TRUE(catalogue.NeedsInfo(105)) << "the flood report always asks";
  CategoryCatalogue empty;
  EXPECT_TRUE(empty.NeedsInfo(105));
  EXPECT_TRUE(catalogue.NeedsInfo(10)) << "through its parent";
  EXPECT_FALSE(catalogue.NeedsInfo(5));
  CategoryRequirementsResult r = catalogue.CategoryRequirements("5,8;10,0,7");
  EXPECT_EQ(r.idsNeedingInfo, (std::vector<int> {8, 10}));
  EXPECT_TRUE(r.anySendOriginal);
  EXPECT_TRUE(r.anySendHiRes);
  bool selected = false;
  EXPECT_TRUE(catalogue.HasSubcategories(3, "5", &selected));
  EXPECT_TRUE(selected);
  selected = false;
  EXPECT_TRUE(catalogue.HasSubcategories(3, "7", &selected));
  EXPECT_FALSE(selected);
  EXPECT_FALSE(catalogue.HasSubcategories(5));
}

TEST(IdList, Editing) {
  std::string list = "3;5";
  IdListAdd(list, 7);
  EXPECT_EQ(list, "3,5,7");
  list = "3,5";
  IdListAdd(list, 5);
  EXPECT_EQ(list, "3,5");
  list = "3;5;7";
  IdListRemove(list, 5);
  EXPECT_EQ(list, "3,7");
  EXPECT_EQ(IdListCount(""), 0);
  EXPECT_EQ(IdListCount("3,,5;"), 2);
  EXPECT_FALSE(IdListContains("3, 5", 5));
  EXPECT_EQ(SplitIdList("a@x.cz, b@x.cz;", true), (std::vector<std::string> {"a@x.cz", "b@x.cz"}));
  std::string empty;
  IdListAdd(empty, 4);
  EXPECT_EQ(empty, "4");
}

TEST(ValueSetText, WriteAndRead) {
  ValueSet set = {{"b", ""}, {"a", "1"}};
  std::string text = WriteValueSet(set);
  EXPECT_EQ(text,
            "<valueSet><item><key>a</key><value>1</value></item><item><key>b</key><value></value></item></valueSet>");
  ValueSet back;
  ParseValueSet("<valueSet><item><key>a</key><value>1</value></item><item><key>a</key><value>2</value></item>"
                "<item><key></key><value>x</value></item></valueSet>",
                back);
  EXPECT_EQ(back, (ValueSet {{"a", "1"}}));
  ParseValueSet(text, back);
  EXPECT_EQ(back, set);
}

TEST(PartnerListText, ParsingKeepsValidPartners) {
  PartnerList list;
  list.ParsePartnerList(
      "<partner><partnerID>4</partnerID><name>Lodě</name><url>http://x</url><flag>2</flag></partner>"
      "<partner><partnerID>0</partnerID><name>Bad</name></partner>"
      "<partner><partnerID>-3</partnerID></partner><partner><name>No id</name></partner>");
  ASSERT_EQ(list.Partners().size(), 1u);
  EXPECT_EQ(list.Partners()[0].name, "Lodě");
  EXPECT_EQ(list.Partners()[0].flag, 2);
  list.ParsePartnerList("");
  EXPECT_EQ(list.Partners().size(), 1u) << "an empty partners element keeps the list";
}

class PartnerTraceTest : public testsupport::IsolatedEnvTest {};

TEST_F(PartnerTraceTest, SkippedPartnerIsNamedInTheTrace) {
  PartnerList list;
  list.ParsePartnerList("<partner><partnerID>x</partnerID><name>Bad id</name></partner>");
  EXPECT_TRUE(list.Partners().empty());
  std::vector<std::string> recent = RecentTraceMessages();
  ASSERT_FALSE(recent.empty());
  EXPECT_NE(recent.back().find("Partner \"Bad id\" skipped"), std::string::npos) << recent.back();
}


class PartnerLogoTest : public testsupport::ServerTest {};

TEST_F(PartnerLogoTest, OnlyACompleteLogoIsDrawn) {
  CreateFolder(GetUserDir("jana"));
  PartnerList list;
  list.ParsePartnerList("<partner><partnerID>4</partnerID><name>Lodě</name></partner>");
  std::string logo = PartnerLogoLocalPath("jana", 4);

  server.SetHandler([](const testsupport::ReceivedRequest&) {
    return testsupport::Reply {200, "image/jpeg", "\xff\xd8 whole logo"};
  });
  list.PreparePartnerLogos(*connection, "jana");
  EXPECT_EQ(list.Partners()[0].logoPath, logo);

  // The logo breaks off half way: the part that came is neither drawn nor kept.
  testsupport::RawAnswerServer cut(
      "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5000\r\n\r\n\xff\xd8 first part");
  SetWebHost(cut.Host());
  list.PreparePartnerLogos(*connection, "jana");
  EXPECT_EQ(list.Partners()[0].logoPath, "");
  EXPECT_FALSE(FileExists(logo));
}

}  // namespace
