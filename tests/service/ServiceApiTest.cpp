// The client's endpoints of the reference service, driven over HTTP: each
// operation answers in its stated form; wrong credentials, other accounts'
// albums and names that would leave the account's storage are refused.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/XmlTags.h"
#include "tests/service/ServiceHarness.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

using ServiceApiTest = ServiceTest;

// Each of the three endpoints is posted with no fields and no files, so it answers without any
// account. For the connection check, rfind with position 0 only tests that the content type begins
// with "text/".
TEST_F(ServiceApiTest, ConnectionTestMessagesAndUpdateFolderAnswerEmptyPosts) {
  HttpResult test = Post(service.Base() + "test_connection/client.php?clientName=x&clientVersion=1", {}, {}, false);
  EXPECT_EQ(test.status, 200);
  EXPECT_EQ(test.contentType.rfind("text/", 0), 0u);
  EXPECT_EQ(GetTag(test.body, "value"), "ZorvoNet");
  EXPECT_EQ(GetTag(test.body, "result"), "OK");

  // With no message set, the answer is OK with an empty value and error "false". The knob test
  // below sets both of these to other values.
  HttpResult messages = Post(service.Base() + "client14/messages.php", {}, {}, false);
  EXPECT_EQ(GetTag(messages.body, "result"), "OK");
  EXPECT_EQ(GetTag(messages.body, "value"), "");
  EXPECT_EQ(GetTag(messages.body, "error"), "false");

  // The update list must hold at least one file element inside its files element. The body is
  // printed on failure so the actual answer can be seen.
  HttpResult files = Post(service.Base() + "stahnout/update/files.dat", {}, {}, false);
  EXPECT_EQ(files.status, 200);
  EXPECT_FALSE(GetTagList(GetTag(files.body, "files"), "file").empty()) << files.body;
  // The parameters come from the update_test folder, not update, and PhotoResolution must be 1200.
  HttpResult params = Post(service.Base() + "stahnout/update_test/photovideoparams.xml", {}, {}, false);
  EXPECT_EQ(GetTagInt(GetTag(params.body, "photoVideoParams"), "PhotoResolution"), 1200);
}

// The account answer must carry identity, quota, usage and partners. Every kind of wrong
// credential must get one shared error code, on login and on commands alike.
TEST_F(ServiceApiTest, LoginAnswersTheAccountAndRefusesWrongCredentials) {
  // The password goes out only as its MD5 digest, together with client version 267.
  HttpResult login = service.Api("login.php", {{"email", "alice@zorvo.test"}, {"userPass", Md5("alice-pw")}, {"version", "267"}});
  CommandResult r = ParseAnswer(login.body);
  // ASSERT stops the test here if login fails, because every later read comes from r.value.
  ASSERT_TRUE(r.Succeeded()) << login.body;
  // The client reads the first element of each name anywhere in the answer.
  EXPECT_EQ(GetTag(r.value, "name"), "alice");
  EXPECT_GT(GetTagInt(r.value, "userID"), 0);
  EXPECT_GT(GetTagInt(r.value, "quota"), 0);
  // The account has no albums yet in this test, so its used size must be zero.
  EXPECT_EQ(GetTagInt(r.value, "usedSize"), 0);
  // This code is what ping.php takes in AccountOperationsKeepWhatTheyAreSent.
  EXPECT_FALSE(GetTag(r.value, "code").empty());
  EXPECT_GT(GetTagInt(r.value, "watermarkWidth"), 0);
  // Partners are nested inside a partners element, and the first one must carry partnerID 1.
  StringList partners = GetTagList(GetTag(r.value, "partners"), "partner");
  ASSERT_FALSE(partners.empty());
  EXPECT_EQ(GetTagInt(partners[0], "partnerID"), 1);

  struct Case {
    const char* email;
    std::string digest;
  };
  // The four cases are: bob's digest given for alice; an unknown address with alice's right
  // digest; an empty digest; and alice's plain password in place of its digest. All four must give
  // the same code 3, whichever part is wrong.
  const Case wrong[] = {{"alice@zorvo.test", Md5("bob-pw")}, {"nobody@zorvo.test", Md5("alice-pw")},
                        {"alice@zorvo.test", ""}, {"alice@zorvo.test", "alice-pw"}};
  for (const Case& c : wrong) {
    CommandResult refused =
        ParseAnswer(service.Api("login.php", {{"email", c.email}, {"userPass", c.digest}, {"version", "267"}}).body);
    // Streaming c.email names the failing case in the test output.
    EXPECT_FALSE(refused.Succeeded()) << c.email;
    EXPECT_EQ(ErrorCodeOf(refused), 3) << c.email;
  }
  // Commands check the credentials on every request as well.
  CommandResult albums = ParseAnswer(
      service.Command("GetAlbums", {{"userName", "alice"}, {"userPass", Md5("wrong")}, {"userID", "0"}, {"albumID", "0"}}).body);
  // Commands name the user by userName, not email, and a wrong digest there must give the same 3
  // as a wrong login.
  EXPECT_EQ(ErrorCodeOf(albums), 3);

  // The database keeps a salted hash, never the digest the client sends.
  for (const char* file : {"service.db", "service.db-wal"}) {
    // The raw bytes of both the database and its -wal file are searched. A row that is still only
    // in the -wal file is therefore seen as well.
    std::string bytes = testsupport::ReadFile(dataDir + "/" + file);
    EXPECT_EQ(bytes.find(Md5("alice-pw")), std::string::npos) << file;
  }
  // The two files are joined before the search, so the argon2id marker counts wherever it was
  // written.
  EXPECT_NE((testsupport::ReadFile(dataDir + "/service.db") + testsupport::ReadFile(dataDir + "/service.db-wal"))
                .find("$argon2id$"),
            std::string::npos);

  // A request that lost its closing eof field is not acted on.
  HttpResult cut = Post(service.Base() + "client14/login.php",
                        {{"email", "alice@zorvo.test"}, {"userPass", Md5("alice-pw")}}, {}, false);
  // This request goes straight through Post, not service.Api, and leaves out eof. It must be
  // answered with 9 and not with a login.
  EXPECT_EQ(ErrorCodeOf(ParseAnswer(cut.body)), 9);
}

// createUser.php reports a refusal as a code inside a successful answer, so each case asserts
// success first and then compares that code.
TEST_F(ServiceApiTest, AccountCreationAnswersItsCodes) {
  struct Case {
    const char* name;
    const char* email;
    std::string password;
    int code;
  };
  // The expected codes are: empty name 1; name with a space and "!" 4; taken name 6; empty email
  // 2; malformed email 5; alice's address in capitals 7, so addresses match regardless of case;
  // empty password 3; a password holding a tab 9.
  const Case cases[] = {
      {"", "new@zorvo.test", Md5("pw"), 1},           {"bad name!", "new@zorvo.test", Md5("pw"), 4},
      {"alice", "new@zorvo.test", Md5("pw"), 6},      {"newbie", "", Md5("pw"), 2},
      {"newbie", "not-an-address", Md5("pw"), 5},     {"newbie", "ALICE@zorvo.test", Md5("pw"), 7},
      {"newbie", "new@zorvo.test", "", 3},            {"newbie", "new@zorvo.test", "tab\there", 9},
  };
  for (const Case& c : cases) {
    CommandResult r = ParseAnswer(service.Api("createUser.php", {{"userName", c.name}, {"email", c.email},
                                                                 {"password", c.password}, {"userLang", "1033"}}).body);
    ASSERT_TRUE(r.Succeeded()) << c.name;
    EXPECT_EQ(GetTagInt(r.value, "code"), c.code) << c.name << " / " << c.email;
  }
  // The check endpoints use their own numbers. "Alice" differs from alice only in case and counts
  // as taken (2), a name with a space is invalid (1), and newbie is free (0). For email, taken
  // gives 2 and a missing @ sign gives 1.
  EXPECT_EQ(GetTagInt(ParseAnswer(service.Api("createUserCheckUserName.php", {{"userName", "Alice"}}).body).value, "code"), 2);
  EXPECT_EQ(GetTagInt(ParseAnswer(service.Api("createUserCheckUserName.php", {{"userName", "a b"}}).body).value, "code"), 1);
  EXPECT_EQ(GetTagInt(ParseAnswer(service.Api("createUserCheckUserName.php", {{"userName", "newbie"}}).body).value, "code"), 0);
  EXPECT_EQ(GetTagInt(ParseAnswer(service.Api("createUserCheckEmail.php", {{"email", "bob@zorvo.test"}}).body).value, "code"), 2);
  EXPECT_EQ(GetTagInt(ParseAnswer(service.Api("createUserCheckEmail.php", {{"email", "no-at-sign"}}).body).value, "code"), 1);

  // Code 0 here shows that none of the refused attempts above left a newbie account behind.
  CommandResult created = ParseAnswer(service.Api("createUser.php", {{"userName", "newbie"}, {"email", "new@zorvo.test"},
                                                                    {"password", Md5("secret")}, {"userLang", "1029"}}).body);
  ASSERT_EQ(GetTagInt(created.value, "code"), 0);
  EXPECT_GE(GetTagInt(created.value, "userID"), 1);
  // The userLang 1029 given at creation must come back as lang on login.
  CommandResult login =
      ParseAnswer(service.Api("login.php", {{"email", "new@zorvo.test"}, {"userPass", Md5("secret")}, {"version", "267"}}).body);
  ASSERT_TRUE(login.Succeeded());
  EXPECT_EQ(GetTagInt(login.value, "lang"), 1029);
}

// One album is taken through create, upload, listing, trimming, renaming and deletion, and its
// sizes are checked at each step.
TEST_F(ServiceApiTest, AlbumLifecycleKeepsItemsFilesAndSizes) {
  // The album declares a.jpg and b.jpg as items before any file is sent.
  int albumId = CreateAlbum("alice", "Holiday", {ItemXml("a.jpg"), ItemXml("b.jpg")});
  ASSERT_GT(albumId, 0);
  // ExistAlbum looks albums up by folder. A known folder answers its id as text, and an unknown
  // one answers "0".
  EXPECT_EQ(Call("alice", "ExistAlbum", {{"serverDir", "Holiday"}}).value, std::to_string(albumId));
  EXPECT_EQ(Call("alice", "ExistAlbum", {{"serverDir", "Unknown"}}).value, "0");
  // A second album in a folder already in use is refused with 8, the same code the race test
  // counts.
  EXPECT_EQ(ErrorCodeOf(Call("alice", "CreateAlbum", {{"serverDir", "Holiday"}, {"albumSetting", AlbumSettingXml("x", "Holiday", {})}})), 8);

  // The 12345-byte size is distinctive, so it can be recognised verbatim in later answers.
  const std::string photo(12345, 'p');
  CommandResult up = Upload("alice", albumId, "Holiday/images", "a.jpg", photo, ItemXml("a.jpg"));
  ASSERT_TRUE(up.Succeeded()) << up.errorText;
  EXPECT_EQ(GetTagInt(up.value, "fileSize"), 12345);
  EXPECT_EQ(GetTag(up.value, "uploadDelay"), "0");
  // The 300-byte thumbnail counts toward usage, as the 12345 + 300 totals below show.
  ASSERT_TRUE(Upload("alice", albumId, "Holiday/thumb", "a.jpg", std::string(300, 't')).Succeeded());
  ASSERT_TRUE(Upload("alice", albumId, "Holiday/images", "b.jpg", std::string(500, 'q')).Succeeded());

  // GetUploadedFiles groups files by subfolder. The album is named by its folder, with userID 0.
  CommandResult inventory = Call("alice", "GetUploadedFiles", {{"userID", "0"}, {"albumDirName", "Holiday"}});
  ASSERT_TRUE(inventory.Succeeded());
  StringList images = GetTagList(GetTag(inventory.value, "imagesDir"), "serverFile");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(GetTag(images[0], "fileName"), "a.jpg");
  EXPECT_EQ(GetTagInt(images[0], "fileSize"), 12345);
  EXPECT_EQ(GetTagList(GetTag(inventory.value, "thumbDir"), "serverFile").size(), 1u);
  // Nothing was uploaded to hdimages, so that element must be absent or empty.
  EXPECT_TRUE(GetTag(inventory.value, "hdimagesDir").empty());

  CommandResult photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(albumId)}});
  ASSERT_TRUE(photos.Succeeded());
  EXPECT_EQ(GetTag(photos.value, "serverDir"), "Holiday");
  // photosUrl is the account's public base followed by the folder and a slash.
  EXPECT_EQ(GetTag(photos.value, "photosUrl"), service.UserBase("alice") + "Holiday/");
  StringList items = GetTagList(GetTag(photos.value, "photos"), "photo");
  ASSERT_EQ(items.size(), 2u);
  // idA is sent back in the next setting, where it must match the kept item.
  int idA = GetTagInt(items[0], "photoID");
  EXPECT_GT(idA, 0);
  EXPECT_EQ(GetTag(items[0], "fileName"), "a.jpg");

  // The album list of the next upload run holds only a.jpg: b.jpg goes,
  // with its files; a.jpg keeps its number.
  CommandResult emptied = Call("alice", "EmptyAlbum", {{"albumID", std::to_string(albumId)},
                                                       {"albumSetting", AlbumSettingXml("Holiday", "Holiday", {ItemXml("a.jpg", idA)})}});
  ASSERT_TRUE(emptied.Succeeded()) << emptied.errorText;
  // a.jpg's 12345 bytes plus its 300-byte thumbnail give 12645. The 500 bytes of b.jpg no longer
  // count.
  EXPECT_EQ(GetTagInt(emptied.value, "usedSize"), 12345 + 300);
  photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(albumId)}});
  items = GetTagList(GetTag(photos.value, "photos"), "photo");
  ASSERT_EQ(items.size(), 1u);
  // The same photoID shows that a.jpg was kept, not recreated.
  EXPECT_EQ(GetTagInt(items[0], "photoID"), idA);
  inventory = Call("alice", "GetUploadedFiles", {{"userID", "0"}, {"albumDirName", "Holiday"}});
  // Only one image file is left on disk, so b.jpg's file went with its item.
  EXPECT_EQ(GetTagList(GetTag(inventory.value, "imagesDir"), "serverFile").size(), 1u);

  // The setting's first argument, "Holiday!", becomes the album name that GetAlbums shows. The
  // folder stays Holiday.
  ASSERT_TRUE(Call("alice", "SetAlbumUploading", {{"albumID", std::to_string(albumId)}, {"uploading", "0"},
                                                  {"albumSetting", AlbumSettingXml("Holiday!", "Holiday", {ItemXml("a.jpg", idA)})}})
                  .Succeeded());
  CommandResult list = Call("alice", "GetAlbums", {{"userID", "0"}, {"albumID", "0"}});
  StringList albums = GetTagList(list.value, "album");
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(GetTag(albums[0], "name"), "Holiday!");
  EXPECT_EQ(GetTagInt(albums[0], "uploading"), 0);
  EXPECT_EQ(GetTagInt(albums[0], "photoCount"), 1);
  // The album's size matches the account total of 12645 computed after emptying.
  EXPECT_EQ(GetTagInt(albums[0], "size"), 12345 + 300);

  CommandResult deleted = Call("alice", "DeleteAlbum", {{"albumID", std::to_string(albumId)}});
  ASSERT_TRUE(deleted.Succeeded());
  // Deleting the only album brings usage to 0. The list then reads <NoAlbums>, and the old id no
  // longer resolves.
  EXPECT_EQ(GetTagInt(deleted.value, "usedSize"), 0);
  EXPECT_EQ(Call("alice", "GetAlbums", {{"userID", "0"}, {"albumID", "0"}}).value, "<NoAlbums>");
  EXPECT_FALSE(Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(albumId)}}).Succeeded());
}

// bob holds valid credentials but must get code 4 for every command aimed at alice's album or
// photo. Afterwards alice's data must be exactly as before.
TEST_F(ServiceApiTest, AnotherAccountsAlbumIsNeverReadOrChanged) {
  int albumId = CreateAlbum("alice", "Private", {ItemXml("a.jpg")});
  ASSERT_GT(albumId, 0);
  ASSERT_TRUE(Upload("alice", albumId, "Private/images", "a.jpg", "alice's photo").Succeeded());
  // The file in diff is what GetWatermarkPatch serves further down.
  ASSERT_TRUE(Upload("alice", albumId, "Private/diff", "a.jpg", "patch").Succeeded());
  CommandResult photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(albumId)}});
  // The album has a single item, so the first photo element is it.
  std::string photoId = GetTag(GetTag(photos.value, "photo"), "photoID");
  const std::string album = std::to_string(albumId);
  const std::string setting = AlbumSettingXml("Mine", "Private", {});

  struct Case {
    const char* command;
    Fields fields;
  };
  // The cases include GetAlbums with userID 1, alice's account number from the login test. Each
  // case prints errorText on failure.
  const Case denied[] = {
      {"GetAlbumPhotos", {{"userID", "0"}, {"albumID", album}}},
      {"EmptyAlbum", {{"albumID", album}, {"albumSetting", setting}}},
      {"SetAlbumUploading", {{"albumID", album}, {"uploading", "0"}, {"albumSetting", setting}}},
      {"DeleteAlbum", {{"albumID", album}}},
      {"GetMissingVideos", {{"albumID", album}}},
      {"SetVideoThumbPos", {{"photoID", photoId}, {"thumbPos", "1.0"}}},
      {"GetAlbums", {{"userID", "1"}, {"albumID", "0"}}},
  };
  for (const Case& c : denied) {
    CommandResult r = Call("bob", c.command, c.fields);
    EXPECT_FALSE(r.Succeeded()) << c.command;
    EXPECT_EQ(ErrorCodeOf(r), 4) << c.command << ": " << r.errorText;
  }
  // An upload naming alice's album id is refused with the same 4.
  CommandResult upload = Upload("bob", albumId, "Private/images", "a.jpg", "bob's photo");
  EXPECT_EQ(ErrorCodeOf(upload), 4);
  // Folder names are looked up within the caller's own albums only.
  EXPECT_EQ(ErrorCodeOf(Upload("bob", 0, "Private/images", "a.jpg", "bob's photo")), 5);
  EXPECT_EQ(ErrorCodeOf(Call("bob", "GetUploadedFiles", {{"userID", "0"}, {"albumDirName", "Private"}})), 5);
  // bob gets the same "0" as for any unknown folder.
  EXPECT_EQ(Call("bob", "ExistAlbum", {{"serverDir", "Private"}}).value, "0");
  // Naming alice's album when asking for the album list gives bob his own list.
  EXPECT_EQ(Call("bob", "GetAlbums", {{"userID", "0"}, {"albumID", album}}).value, "<NoAlbums>");
  HttpResult patch = service.Command("GetWatermarkPatch", {{"userName", "bob"}, {"userPass", Md5("bob-pw")},
                                                           {"userID", "0"}, {"photoID", photoId}});
  // The patch endpoint answers with raw bytes, so bob's refusal shows up as HTTP 404 rather than
  // as an error code.
  EXPECT_EQ(patch.status, 404);

  // Nothing changed for alice.
  photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", album}});
  ASSERT_TRUE(photos.Succeeded());
  EXPECT_EQ(GetTagList(GetTag(photos.value, "photos"), "photo").size(), 1u);
  HttpResult own = service.Command("GetWatermarkPatch", {{"userName", "alice"}, {"userPass", Md5("alice-pw")},
                                                         {"userID", "0"}, {"photoID", photoId}});
  // For alice, the same request returns the diff upload's bytes as image/jpeg.
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.contentType, "image/jpeg");
  EXPECT_EQ(own.body, "patch");
  // The public file still holds alice's bytes, so bob's upload wrote nothing over it.
  EXPECT_EQ(Get(service.UserBase("alice") + "Private/images/a.jpg").body, "alice's photo");
}

// Every folder or file name that could reach outside the account's folder tree must be refused
// with code 6, through each entry point, and no file may be written.
TEST_F(ServiceApiTest, NamesThatWouldLeaveTheAccountsStorageAreRefused) {
  int albumId = CreateAlbum("alice", "Trip", {ItemXml("a.jpg")});
  ASSERT_GT(albumId, 0);
  // The names covered are the two dot entries, names containing a forward or back slash, a rooted
  // path, and the empty name.
  for (const char* dir : {"..", ".", "a/b", "/etc", "a\\b", ""}) {
    CommandResult r = Call("alice", "CreateAlbum", {{"serverDir", dir}, {"albumSetting", AlbumSettingXml("x", dir, {})}});
    EXPECT_EQ(ErrorCodeOf(r), 6) << dir << ": " << r.errorText;
    EXPECT_FALSE(r.errorText.empty());
  }
  struct Upload {
    const char* directory;
    const char* fileName;
  };
  // The directories cover climbing out, ending in "..", an unknown subfolder, and a leading ".."
  // or "/". The file names cover "..", a climbing path and an absolute path.
  const Upload uploads[] = {{"Trip/../../../escape", "a.jpg"}, {"Trip/images/..", "a.jpg"}, {"Trip/secrets", "a.jpg"},
                            {"../Trip/images", "a.jpg"},      {"Trip/images", ".."},       {"Trip/images", "../../../evil.jpg"},
                            {"Trip/images", "/tmp/evil.jpg"}, {"/Trip/images", "a.jpg"}};
  for (const Upload& u : uploads) {
    // The local struct named Upload hides the fixture's Upload method inside this function, so the
    // method has to be called through this->.
    CommandResult r = this->Upload("alice", albumId, u.directory, u.fileName, "evil");
    EXPECT_EQ(ErrorCodeOf(r), 6) << u.directory << " " << u.fileName << ": " << r.errorText;
  }
  // Item file names inside an album setting are checked in the same way.
  CommandResult badItem = Call("alice", "EmptyAlbum", {{"albumID", std::to_string(albumId)},
                                                       {"albumSetting", AlbumSettingXml("Trip", "Trip", {ItemXml("../x.jpg")})}});
  EXPECT_EQ(ErrorCodeOf(badItem), 6);
  CommandResult badVideo = Call("alice", "BeginVideoUpload", {{"fileName", "../../v.jpg"}, {"directory", "Trip"}});
  EXPECT_EQ(ErrorCodeOf(badVideo), 6);
  // Nothing named "evil" was written anywhere.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
  // The web side refuses the same ways up.
  EXPECT_EQ(Get(service.UserBase("alice") + "Trip/images/..%2F..%2F..%2Fservice.db").status, 404);
  // The "/" is sent encoded as %2F. The account pages, the lang folder and the update folder must
  // each still answer 404.
  EXPECT_EQ(Get(service.Base() + "client14/lang/..%2Fsecret.key").status, 404);
  EXPECT_EQ(Get(service.Base() + "stahnout/update/..%2F..%2Fsecret.key").status, 404);
}

// Settings, mail, bug reports, statistics and user details sent by alice must come back unchanged
// from later reads and logins.
TEST_F(ServiceApiTest, AccountOperationsKeepWhatTheyAreSent) {
  // The setting is XML holding one variable, sortAlb1, with the value 3.
  HttpResult set = service.Api("set_setting.php", {{"userName", "alice"}, {"userPass", Md5("alice-pw")},
                                                   {"setting", "<variablesA><variable><nameVar>sortAlb1</nameVar><valueVar>3</valueVar></variable>\n</variablesA>"}});
  ASSERT_TRUE(ParseAnswer(set.body).Succeeded()) << set.body;
  CommandResult get = ParseAnswer(service.Api("get_setting.php", {{"userName", "alice"}, {"userPass", Md5("alice-pw")}}).body);
  EXPECT_EQ(GetTag(GetTag(get.value, "variable"), "valueVar"), "3");
  CommandResult login = ParseAnswer(service.Api("login.php", {{"email", "alice@zorvo.test"}, {"userPass", Md5("alice-pw")}, {"version", "267"}}).body);
  // The stored variables are also part of the login answer, inside variablesA.
  EXPECT_EQ(GetTag(GetTag(GetTag(login.value, "variablesA"), "variable"), "nameVar"), "sortAlb1");

  // The two recipients are separated by "; ", and the answer must report 2 as sent.
  CommandResult mail = Call("alice", "SendEmail", {{"userID", "0"}, {"mailTo", "x@zorvo.test; y@zorvo.test"},
                                                   {"mailSubject", "My album"}, {"mailMessage", "Look"},
                                                   {"mailFrom", "alice@zorvo.test"}});
  ASSERT_TRUE(mail.Succeeded()) << mail.errorText;
  EXPECT_EQ(GetTagInt(mail.value, "sent"), 2);
  // The first recorded mail must keep the subject and sender exactly as given.
  std::string outbox = service.Records("outbox");
  EXPECT_EQ(GetTag(GetTag(outbox, "mail"), "subject"), "My album");
  EXPECT_EQ(GetTag(GetTag(outbox, "mail"), "from"), "alice@zorvo.test");
  // A recipient that is not an address gives code 2.
  EXPECT_EQ(ErrorCodeOf(Call("alice", "SendEmail", {{"userID", "0"}, {"mailTo", "not an address"}, {"mailSubject", "s"},
                                                    {"mailMessage", "m"}, {"mailFrom", ""}})),
            2);
  login = ParseAnswer(service.Api("login.php", {{"email", "alice@zorvo.test"}, {"userPass", Md5("alice-pw")}, {"version", "267"}}).body);
  // The history holds 2 entries, the two recipients of the sent mail. The refused recipient was
  // not added.
  EXPECT_EQ(GetTagList(GetTag(login.value, "emailA"), "emailHistory").size(), 2u);
  EXPECT_EQ(GetTag(Call("alice", "DeleteEmailAddress", {{"email", "x@zorvo.test"}}).value, "removed"), "1");

  // A bug report is accepted with empty credentials, and its answer value is a positive number.
  CommandResult bug = ParseAnswer(service.Api("send_bug.php", {{"userName", ""}, {"userPass", ""},
                                                               {"whatIsWrong", "<bug><id>3</id></bug>"}}).body);
  ASSERT_TRUE(bug.Succeeded());
  EXPECT_GT(std::stoi(bug.value), 0);
  // The second report uses alice's credentials, the chyba field and a file part named soubor.
  Fields withFile = Credentials("alice");
  withFile.emplace_back("chyba", "<bug><id>1</id></bug>");
  CommandResult bugFile = ParseAnswer(service.Api("send_bug.php", withFile, {{"soubor", "photo.jpg", "jpeg bytes"}}).body);
  ASSERT_TRUE(bugFile.Succeeded());
  // Its number is the first report's plus one, so reports are numbered in sequence.
  EXPECT_EQ(std::stoi(bugFile.value), std::stoi(bug.value) + 1);
  EXPECT_NE(service.Records("bugs").find("photo.jpg"), std::string::npos);
  // A statistic is stored under its uuid, and the record is then found by the uuid's first part.
  EXPECT_TRUE(ParseAnswer(service.Api("send_stat.php", {{"uuid", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
                                                        {"statistic", "<osVersion>x</osVersion>"}}).body)
                  .Succeeded());
  EXPECT_NE(service.Records("stats").find("1b4e28ba"), std::string::npos);

  // get_info.php receives the address in its userName field.
  CommandResult info = ParseAnswer(service.Api("get_info.php", {{"userName", "alice@zorvo.test"}, {"userPass", Md5("alice-pw")}, {"userLang", "1033"}}).body);
  ASSERT_TRUE(info.Succeeded());
  EXPECT_FALSE(GetTag(info.value, "caption").empty());
  // Sending the code from login to ping.php must answer "alive".
  EXPECT_EQ(ParseAnswer(service.Api("ping.php", {{"code", GetTag(login.value, "code")}}).body).value, "alive");

  // A new password arrives as its digest; the old one stops working.
  HttpResult details = service.Command("SetUserDetails", {{"userName", "alice"}, {"userPass", Md5("alice-pw")}, {"userID", "0"},
                                                          {"fullName", "Alice A."}, {"description", "About me"}, {"www", ""},
                                                          {"langClient", "1031"}, {"newPass", Md5("new-pw")}, {"changePass", "1"},
                                                          {"userPageOrder", "albumNameDesc"}, {"defaultWatermark", "1"}});
  // SetUserDetails echoes the stored details, description included.
  EXPECT_EQ(GetTag(details.body, "description"), "About me");
  // Both of these logins put the name "alice" in the email field. The new digest succeeds, so only
  // the old password is refused.
  EXPECT_FALSE(ParseAnswer(service.Api("login.php", {{"email", "alice"}, {"userPass", Md5("alice-pw")}, {"version", "267"}}).body).Succeeded());
  login = ParseAnswer(service.Api("login.php", {{"email", "alice"}, {"userPass", Md5("new-pw")}, {"version", "267"}}).body);
  ASSERT_TRUE(login.Succeeded());
  EXPECT_EQ(GetTag(login.value, "fullName"), "Alice A.");
  EXPECT_EQ(GetTag(login.value, "userPageOrder"), "albumNameDesc");
  // langClient 1031 is returned as lang, and the other details are kept too.
  EXPECT_EQ(GetTagInt(login.value, "lang"), 1031);
  EXPECT_EQ(GetTag(login.value, "defaultWatermark"), "1");
}

// The catalogue checks cover category shapes, form rules, banners, the watermark template,
// oversized video acceptance and single-use login tickets.
TEST_F(ServiceApiTest, CatalogueFormsAndTickets) {
  CommandResult categories = Call("alice", "GetCategory", {{"userID", "0"}, {"userLang", "1033"}});
  ASSERT_TRUE(categories.Succeeded());
  // Each flag must be found on at least one category.
  bool flood = false, form = false, readOnly = false, child = false;
  for (const std::string& c : GetTagList(categories.value, "category")) {
    int id = GetTagInt(c, "index");
    // Category 105 must have subcategories and needInfo 1.
    if (id == 105) flood = !GetTagList(GetTag(c, "subCategories"), "subCategory").empty() && GetTagInt(c, "needInfo") == 1;
    // form is assigned anew by every category that has additionalInfo items, so the last such
    // category decides its value.
    if (!GetTagList(GetTag(c, "additionalInfo"), "item").empty()) form = GetTagInt(c, "partnerID") > 0;
    if (GetTag(c, "readOnly") == "1") readOnly = true;
    if (GetTagInt(c, "parentID") > 0) child = true;
  }
  EXPECT_TRUE(flood && form && readOnly && child) << categories.value;
  EXPECT_FALSE(GetTagList(Call("alice", "GetPartners", {{"userID", "0"}}).value, "partner").empty());

  int albumId = CreateAlbum("alice", "Contest", {});
  const std::string album = std::to_string(albumId);
  auto valueSet = [](const Fields& pairs) {
    std::string text = "<valueSet>";
    for (const auto& [k, v] : pairs) text += "<item><key>" + k + "</key><value>" + v + "</value></item>";
    return text + "</valueSet>";
  };
  // In the category 30 form, a missing author gives code 2 with a name message. Age 9 fails the
  // age rule, and age 20 passes.
  CommandResult missing = Call("alice", "SendAdditionalAlbumInfo", {{"albumID", album}, {"categoryID", "30"},
                                                                    {"valueSet", valueSet({{"email", "a@b.cz"}})}});
  EXPECT_EQ(ErrorCodeOf(missing), 2);
  EXPECT_EQ(missing.errorText, "Please give your name.");
  CommandResult tooYoung = Call("alice", "SendAdditionalAlbumInfo", {{"albumID", album}, {"categoryID", "30"},
                                                                     {"valueSet", valueSet({{"author", "A"}, {"email", "a@b.cz"}, {"age", "9"}, {"theme", "Light"}})}});
  EXPECT_EQ(tooYoung.errorText, "Entrants must be 15 or older.");
  EXPECT_TRUE(Call("alice", "SendAdditionalAlbumInfo", {{"albumID", album}, {"categoryID", "30"},
                                                        {"valueSet", valueSet({{"author", "A"}, {"email", "a@b.cz"}, {"age", "20"}, {"theme", "Light"}})}})
                  .Succeeded());
  // Category 105 with only a name gives 2, and category 6 with an empty value set gives 4.
  EXPECT_EQ(ErrorCodeOf(Call("alice", "SendAdditionalAlbumInfo", {{"albumID", album}, {"categoryID", "105"},
                                                                   {"valueSet", valueSet({{"name", "Flood"}})}})),
            2);
  EXPECT_EQ(ErrorCodeOf(Call("alice", "SendAdditionalAlbumInfo", {{"albumID", album}, {"categoryID", "6"}, {"valueSet", ""}})), 4);

  HttpResult banners = service.Command("GetBanners", {{"userName", "alice"}, {"userPass", Md5("alice-pw")}, {"albumID", album}});
  StringList files = GetTagList(GetTag(banners.body, "files"), "file");
  ASSERT_FALSE(files.empty());
  // Each banner's name element is a full URL, and it is fetched directly.
  HttpResult picture = Post(GetTag(files[0], "name"), {}, {}, false);
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/jpeg");
  HttpResult watermark = service.Command("GetWatermarkTemplate", {{"userName", "alice"}, {"userPass", Md5("alice-pw")}});
  // Bytes 1 to 3 of any PNG file spell "PNG", so this checks the format without decoding the
  // image.
  EXPECT_EQ(watermark.body.substr(1, 3), "PNG");

  CommandResult accept = Call("alice", "AcceptUnkVideoUpload", {{"fileSize", "1000"}, {"reason", "explicit"}});
  EXPECT_EQ(GetTag(accept.value, "continue"), "yes");
  // 99999999999 is larger than a 32-bit int can hold, and the service must answer "no".
  accept = Call("alice", "AcceptUnkVideoUpload", {{"fileSize", "99999999999"}, {"reason", "encoder"}});
  EXPECT_EQ(GetTag(accept.value, "continue"), "no");

  // A ticket signs the owner in once and leads only to this service's pages.
  std::string ticket = Call("alice", "GetLoginTicket", {}).value;
  // A ticket is 40 characters long.
  ASSERT_EQ(ticket.size(), 40u);
  std::string target = service.UserBase("alice") + "Contest/";
  HttpResult signIn = Get(service.Base() + "prihlasit?act=LoginByTicket&ticket=" + ticket + "&oldURL=" + target);
  EXPECT_EQ(signIn.status, 302);
  // The redirect goes to the requested page with ?k= appended. Sending the same ticket again gets
  // 403, so a ticket works only once.
  EXPECT_EQ(signIn.location.rfind(target + "?k=", 0), 0u) << signIn.location;
  EXPECT_EQ(Get(service.Base() + "prihlasit?act=LoginByTicket&ticket=" + ticket + "&oldURL=" + target).status, 403);
  // A fresh ticket is needed for each attempt because a used one fails. An outside oldURL is
  // replaced by alice's own base.
  ticket = Call("alice", "GetLoginTicket", {}).value;
  signIn = Get(service.Base() + "prihlasit?act=LoginByTicket&ticket=" + ticket + "&oldURL=http://elsewhere.example/");
  EXPECT_EQ(signIn.location.rfind(service.UserBase("alice"), 0), 0u) << signIn.location;
  ticket = Call("alice", "GetLoginTicket", {}).value;
  // An encoded backslash followed by a localhost name and the service's port still counts as
  // outside.
  signIn = Get(service.Base() + "prihlasit?act=LoginByTicket&ticket=" + ticket + "&oldURL=http://elsewhere.example%5C.localhost:" +
               std::to_string(service.Port()) + "/");
  EXPECT_EQ(signIn.location.rfind(service.UserBase("alice"), 0), 0u) << signIn.location;
}

TEST_F(ServiceApiTest, SecondServiceIsRefusedTheDataFolderAndThePortButSetUpRunsBeside) {
  // A photo the running service is still writing.
  const std::string partial = dataDir + "/files/u1/a1/tmp/inflight.part";
  fs::create_directories(fs::path(partial).parent_path());
  testsupport::WriteFile(partial, "half a photo");
  // A second service that wrongly starts serving is ended by the time limit.
  auto run = [](const std::string& dataFolder, const std::string& args, std::string* output) {
    // timeout 30 ends a second service that starts serving. 2>&1 puts its error text into output,
    // and the exit status is returned.
    return testsupport::RunCommand("timeout 30 " + testsupport::ShellQuote(ServiceProgram()) + " --quiet --data " +
                                       testsupport::ShellQuote(dataFolder) + " --fast-password-hash " + args + " 2>&1",
                                   output);
  };
  const std::string samePort = "--listen 127.0.0.1:" + std::to_string(service.Port());
  std::string output;
  // The data folder and the port are both in use here, but the data-folder message is the one
  // expected.
  EXPECT_EQ(run(dataDir, samePort, &output), 1);
  EXPECT_NE(output.find("Another zorvo-service is using the data folder"), std::string::npos) << output;
  // A fresh folder leaves only the port clash, which gives "Cannot listen on".
  EXPECT_EQ(run(dir / "other", samePort, &output), 1);
  EXPECT_NE(output.find("Cannot listen on"), std::string::npos) << output;

  // With --no-serve, adding a user next to the running service exits 0. The running service then
  // logs the new account in.
  EXPECT_EQ(run(dataDir, "--no-serve --add-user carol@zorvo.test carol-pw carol", &output), 0) << output;
  EXPECT_TRUE(fs::exists(partial)) << "the start-up clean-up ran beside the serving service";
  EXPECT_TRUE(ParseAnswer(service.Api("login.php", {{"email", "carol@zorvo.test"}, {"userPass", Md5("carol-pw")},
                                                    {"version", "267"}}).body)
                  .Succeeded());
}

// Knobs are set through the harness. The admin route refuses a wrong token with 403.
TEST_F(ServiceApiTest, TestKnobsChangeAnswersAtRunTime) {
  EXPECT_EQ(Post(service.Base() + "admin/knobs", {{"retry", "1"}}, {}, false, {"X-Admin-Token: wrong"}).status, 403);
  // retry 2 makes the next two requests answer "retry", whichever endpoint they reach. The third
  // request is normal again.
  ASSERT_TRUE(service.SetKnob("retry", "2"));
  HttpResult first = service.Api("login.php", {{"email", "alice@zorvo.test"}, {"userPass", Md5("alice-pw")}, {"version", "267"}});
  EXPECT_EQ(GetTag(first.body, "result"), "retry");
  EXPECT_EQ(GetTag(service.Api("ping.php", {{"code", "x"}}).body, "result"), "retry");
  EXPECT_NE(GetTag(service.Api("ping.php", {{"code", "x"}}).body, "result"), "retry");

  ASSERT_TRUE(service.SetKnob("failCommand", "GetAlbums"));
  ASSERT_TRUE(service.SetKnob("failCount", "1"));
  // failCount 1 makes exactly one GetAlbums fail with 99, and the next call succeeds.
  EXPECT_EQ(ErrorCodeOf(Call("alice", "GetAlbums", {{"userID", "0"}, {"albumID", "0"}})), 99);
  EXPECT_TRUE(Call("alice", "GetAlbums", {{"userID", "0"}, {"albumID", "0"}}).Succeeded());

  ASSERT_TRUE(service.SetKnob("statusCommand", "files.dat"));
  ASSERT_TRUE(service.SetKnob("statusCode", "503"));
  // The 503 applies once, and the following request gets 200.
  EXPECT_EQ(Post(service.Base() + "stahnout/update/files.dat", {}, {}, false).status, 503);
  EXPECT_EQ(Post(service.Base() + "stahnout/update/files.dat", {}, {}, false).status, 200);

  ASSERT_TRUE(service.SetKnob("uploadDelay", "500"));
  int albumId = CreateAlbum("alice", "Slow", {});
  // The delay set by the knob is echoed in the upload answer.
  EXPECT_EQ(GetTagInt(Upload("alice", albumId, "Slow/images", "a.jpg", "x").value, "uploadDelay"), 500);
  ASSERT_TRUE(service.SetKnob("message", "Maintenance tonight"));
  ASSERT_TRUE(service.SetKnob("messageError", "1"));
  HttpResult messages = Post(service.Base() + "client14/messages.php", {}, {}, false);
  EXPECT_EQ(GetTag(messages.body, "value"), "Maintenance tonight");
  // messageError 1 turns the error flag to "true".
  EXPECT_EQ(GetTag(messages.body, "error"), "true");
  // An unknown knob name is refused, so SetKnob returns false.
  EXPECT_FALSE(service.SetKnob("noSuchKnob", "1"));
}

// An account file whose name ends in .part, like an in-progress write, must still be listed and
// served after the service restarts.
TEST_F(ServiceApiTest, AccountFilesEndingLikePartialWritesSurviveARestart) {
  int albumId = CreateAlbum("alice", "Scans", {ItemXml("page.part")});
  ASSERT_GT(albumId, 0);
  ASSERT_TRUE(Upload("alice", albumId, "Scans/images", "page.part", "scanned page").Succeeded());
  // SIGTERM comes from <signal.h>, included at the top.
  Restart(SIGTERM);
  CommandResult inventory = Call("alice", "GetUploadedFiles", {{"userID", "0"}, {"albumDirName", "Scans"}});
  StringList images = GetTagList(GetTag(inventory.value, "imagesDir"), "serverFile");
  ASSERT_EQ(images.size(), 1u) << inventory.value;
  EXPECT_EQ(GetTag(images[0], "fileName"), "page.part");
  EXPECT_EQ(Get(service.UserBase("alice") + "Scans/images/page.part").body, "scanned page");
}

TEST_F(ServiceApiTest, OversizedTextFieldsAndEndlessFieldListsAreRefused) {
  // Only file parts may grow to the whole body's limit; a text field of a
  // multipart body is held to the limit of a form.
  Fields big = Credentials("alice");
  // The text field is 33 MiB, 34603008 bytes, and it travels beside a file part. The answer must
  // be 413.
  big.emplace_back("setting", std::string(33u * 1024 * 1024, 's'));
  HttpResult multipart = Post(service.Base() + "client14/set_setting.php", big, {{"other", "a.txt", "file"}});
  EXPECT_EQ(multipart.status, 413);
  // Every field costs memory of its own, however short.
  Fields many = Credentials("alice");
  many.emplace_back("setting", "x");
  // insert appends 20000 copies of an empty field named p, so only the number of fields is large.
  many.insert(many.end(), 20000, {"p", ""});
  EXPECT_EQ(Post(service.Base() + "client14/set_setting.php", many).status, 413);
  // The service keeps answering.
  EXPECT_EQ(GetTag(Get(service.Base() + "test_connection/client.php").body, "value"), "ZorvoNet");
}

TEST_F(ServiceApiTest, AlbumsCreatedAtOnceInOneFolderGiveOneAlbumAndExistsAnswers) {
  // Each of four rounds starts six creators on the same folder at once.
  for (int round = 0; round < 4; ++round) {
    std::string folder = "Race" + std::to_string(round);
    // Every slot starts at -1, so a thread that never wrote its slot breaks both counts.
    std::vector<int> codes(6, -1);
    std::vector<std::thread> creators;
    for (size_t t = 0; t < codes.size(); ++t)
      creators.emplace_back([&, t] {
        CommandResult r = Call("alice", "CreateAlbum", {{"serverDir", folder}, {"albumSetting", AlbumSettingXml(folder, folder, {})}});
        codes[t] = r.Succeeded() ? 0 : ErrorCodeOf(r);
      });
    for (std::thread& c : creators) c.join();
    // Exactly one creator succeeds and the other five get 8, which adds up to all six.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1) << folder;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8), 5) << folder;
  }
  // One album per round gives 4 in total.
  EXPECT_EQ(GetTagList(Call("alice", "GetAlbums", {{"userID", "0"}, {"albumID", "0"}}).value, "album").size(), 4u);
}

}  // namespace
}  // namespace servicetest
