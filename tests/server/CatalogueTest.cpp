// Every operation of the catalogue against a recording server: the endpoint,
// the fields in order with their values, and how the answer is turned into a
// result.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "app/Files.h"
#include "platform/Digest.h"
#include "tests/server/ServerFixture.h"

using namespace testsupport;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One catalogue call and the single POST it must produce: its path and its fields in order.
struct Operation {
  const char* name;
  std::function<void(CHttpConnect&)> call;
  const char* path;
  Fields fields;  // every field but the closing "eof"
};

const char* const kUser = "jana";
// Sent unchanged as userPass in every request that carries credentials.
const char* const kPass = "0cc175b9c0f1b6a831c399e269772661";

class CatalogueTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    upload = home / "upload.jpg";
    // The file that uploads attach; its content must arrive as the soubor field.
    WriteFile(upload, "jpeg bytes");
  }
  std::string upload;
  // Passed to the uploading calls and never set, so no transfer is cancelled.
  std::atomic<bool> cancel {false};
};

TEST_F(CatalogueTest, EveryOperationSendsItsFieldsInOrder) {
  const std::string u = kUser, p = kPass;
  // Variants of one method differ in the command sent and in the fields they drop. With its last
  // argument true, BeginVideoUpload sends no directory and EndVideoUpload sends no videoSetting.
  const std::vector<Operation> operations = {
      {"UploadFile", [&](CHttpConnect& c) { c.UploadFile(u, p, "my-album", 31, "<setting/>", upload, &cancel); },
       "/client14/upload.php",
       {{"userName", u}, {"userPass", p}, {"directory", "my-album"}, {"albumID", "31"}, {"setting", "<setting/>"},
        {"soubor", "jpeg bytes"}}},
      {"GetSetting", [&](CHttpConnect& c) { c.GetSetting(u, p); }, "/client14/get_setting.php",
       {{"userName", u}, {"userPass", p}}},
      {"SetSetting", [&](CHttpConnect& c) { c.SetSetting(u, p, "<s>1</s>"); }, "/client14/set_setting.php",
       {{"userName", u}, {"userPass", p}, {"setting", "<s>1</s>"}}},
      {"GetLogin", [&](CHttpConnect& c) { c.GetLogin("jana@example.org", p); }, "/client14/login.php",
       {{"email", "jana@example.org"}, {"userPass", p}, {"version", "267"}}},
      {"Ping", [&](CHttpConnect& c) { c.Ping("c0de"); }, "/client14/ping.php", {{"code", "c0de"}}},
      {"CreateAlbum",
       [&](CHttpConnect& c) {
         // CreateAlbum needs an out parameter; AlbumNumbers checks the value written to it.
         int id = -1;
         c.CreateAlbum(u, p, "trip", "<album/>", id);
       },
       "/client14/command.php",
       {{"command", "CreateAlbum"}, {"userName", u}, {"userPass", p}, {"serverDir", "trip"},
        {"albumSetting", "<album/>"}}},
      {"ExistAlbum", [&](CHttpConnect& c) { c.ExistAlbum(u, p, "trip"); }, "/client14/command.php",
       {{"command", "ExistAlbum"}, {"userName", u}, {"userPass", p}, {"serverDir", "trip"}}},
      {"EmptyAlbum", [&](CHttpConnect& c) { c.EmptyAlbum(u, p, 41, "<album/>"); }, "/client14/command.php",
       {{"command", "EmptyAlbum"}, {"userName", u}, {"userPass", p}, {"albumID", "41"}, {"albumSetting", "<album/>"}}},
      {"DeleteAlbum", [&](CHttpConnect& c) { c.DeleteAlbum(u, p, 42); }, "/client14/command.php",
       {{"command", "DeleteAlbum"}, {"userName", u}, {"userPass", p}, {"albumID", "42"}}},
      {"SendEmail", [&](CHttpConnect& c) { c.SendEmail(u, p, 7, "a@b.cz", "Subject", "Text", "me@b.cz"); },
       "/client14/command.php",
       {{"command", "SendEmail"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"mailTo", "a@b.cz"},
        {"mailSubject", "Subject"}, {"mailMessage", "Text"}, {"mailFrom", "me@b.cz"}}},
      {"DeleteEmailAddress", [&](CHttpConnect& c) { c.DeleteEmailAddress(u, p, "old@b.cz"); },
       "/client14/command.php",
       {{"command", "DeleteEmailAddress"}, {"userName", u}, {"userPass", p}, {"email", "old@b.cz"}}},
      {"GetAlbums", [&](CHttpConnect& c) { c.GetAlbums(u, p, 7, 0); }, "/client14/command.php",
       {{"command", "GetAlbums"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"albumID", "0"}}},
      {"GetAlbumPhotos", [&](CHttpConnect& c) { c.GetAlbumPhotos(u, p, 7, 43); }, "/client14/command.php",
       {{"command", "GetAlbumPhotos"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"albumID", "43"}}},
      {"SetUserDetails",
       [&](CHttpConnect& c) { c.SetUserDetails(u, p, 7, "Jana N", "About", "http://w", 2, "newdigest", 1, "1,2", 3); },
       "/client14/command.php",
       {{"command", "SetUserDetails"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"fullName", "Jana N"},
        {"description", "About"}, {"www", "http://w"}, {"langClient", "2"}, {"newPass", "newdigest"},
        {"changePass", "1"}, {"userPageOrder", "1,2"}, {"defaultWatermark", "3"}}},
      {"SetAlbumUploading", [&](CHttpConnect& c) { c.SetAlbumUploading(u, p, 44, 1, "<album/>"); },
       "/client14/command.php",
       {{"command", "SetAlbumUploading"}, {"userName", u}, {"userPass", p}, {"albumID", "44"}, {"uploading", "1"},
        {"albumSetting", "<album/>"}}},
      {"GetUploadedFiles", [&](CHttpConnect& c) { c.GetUploadedFiles(u, p, 7, "trip"); }, "/client14/command.php",
       {{"command", "GetUploadedFiles"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"albumDirName", "trip"}}},
      {"GetCategory", [&](CHttpConnect& c) { c.GetCategory(u, p, 7, 1029); }, "/client14/command.php",
       {{"command", "GetCategory"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"userLang", "1029"}}},
      {"GetPartners", [&](CHttpConnect& c) { c.GetPartners(u, p, 7); }, "/client14/command.php",
       {{"command", "GetPartners"}, {"userName", u}, {"userPass", p}, {"userID", "7"}}},
      {"GetLoginTicket", [&](CHttpConnect& c) { c.GetLoginTicket(u, p); }, "/client14/command.php",
       {{"command", "GetLoginTicket"}, {"userName", u}, {"userPass", p}}},
      {"GetInfo", [&](CHttpConnect& c) { c.GetInfo(u, p, 1033); }, "/client14/get_info.php",
       {{"userName", u}, {"userPass", p}, {"userLang", "1033"}}},
      {"SendStat", [&](CHttpConnect& c) { c.SendStat("uuid-1", "<stat/>"); }, "/client14/send_stat.php",
       {{"uuid", "uuid-1"}, {"statistic", "<stat/>"}}},
      {"SendBug", [&](CHttpConnect& c) { c.SendBug(u, p, "it broke"); }, "/client14/send_bug.php",
       {{"userName", u}, {"userPass", p}, {"whatIsWrong", "it broke"}}},
      {"SendBugFile", [&](CHttpConnect& c) { c.SendBugFile(u, p, "report", upload, &cancel); },
       "/client14/send_bug.php", {{"userName", u}, {"userPass", p}, {"chyba", "report"}, {"soubor", "jpeg bytes"}}},
      {"BeginVideoUpload", [&](CHttpConnect& c) { c.BeginVideoUpload("clip.mp4", u, p, "trip", false); },
       "/client14/command.php",
       {{"command", "BeginVideoUpload"}, {"fileName", "clip.mp4"}, {"userName", u}, {"userPass", p},
        {"directory", "trip"}}},
      {"BeginUnkVideoUpload", [&](CHttpConnect& c) { c.BeginVideoUpload("clip.mp4", u, p, "trip", true); },
       "/client14/command.php",
       {{"command", "BeginUnkVideoUpload"}, {"fileName", "clip.mp4"}, {"userName", u}, {"userPass", p}}},
      {"EndVideoUpload", [&](CHttpConnect& c) { c.EndVideoUpload(9, u, p, "<blocks></blocks>", "<video/>", false); },
       "/client14/command.php",
       {{"command", "EndVideoUpload"}, {"uploadID", "9"}, {"userName", u}, {"userPass", p},
        {"blocks", "<blocks></blocks>"}, {"videoSetting", "<video/>"}}},
      {"EndUnkVideoUpload", [&](CHttpConnect& c) { c.EndVideoUpload(9, u, p, "<blocks></blocks>", "<video/>", true); },
       "/client14/command.php",
       {{"command", "EndUnkVideoUpload"}, {"uploadID", "9"}, {"userName", u}, {"userPass", p},
        {"blocks", "<blocks></blocks>"}}},
      {"CancelVideoUpload", [&](CHttpConnect& c) { c.CancelVideoUpload(9, u, p); }, "/client14/command.php",
       {{"command", "CancelVideoUpload"}, {"uploadID", "9"}, {"userName", u}, {"userPass", p}}},
      {"GetMissingVideos", [&](CHttpConnect& c) { c.GetMissingVideos(u, p, 45); }, "/client14/command.php",
       {{"command", "GetMissingVideos"}, {"userName", u}, {"userPass", p}, {"albumID", "45"}}},
      {"AcceptUnkVideoUpload", [&](CHttpConnect& c) { c.AcceptUnkVideoUpload(5000000000LL, u, p, "codec"); },
       "/client14/command.php",
       {{"command", "AcceptUnkVideoUpload"}, {"fileSize", "5000000000"}, {"userName", u}, {"userPass", p},
        {"reason", "codec"}}},
      {"SendAdditionalAlbumInfo", [&](CHttpConnect& c) { c.SendAdditionalAlbumInfo(u, p, 46, 12, "<valueSet/>"); },
       "/client14/command.php",
       {{"command", "SendAdditionalAlbumInfo"}, {"userName", u}, {"userPass", p}, {"albumID", "46"},
        {"categoryID", "12"}, {"valueSet", "<valueSet/>"}}},
      {"SetVideoThumbPos", [&](CHttpConnect& c) { c.SetVideoThumbPos(u, p, 77, "12.5"); }, "/client14/command.php",
       {{"command", "SetVideoThumbPos"}, {"userName", u}, {"userPass", p}, {"photoID", "77"}, {"thumbPos", "12.5"}}},
      {"GetWatermarkTemplate", [&](CHttpConnect& c) { c.GetWatermarkTemplate(u, p, home / "wm.png"); },
       "/client14/command.php", {{"command", "GetWatermarkTemplate"}, {"userName", u}, {"userPass", p}}},
      {"GetWatermarkPatch", [&](CHttpConnect& c) { c.GetWatermarkPatch(u, p, 7, 78, home / "patch.jpg"); },
       "/client14/command.php",
       {{"command", "GetWatermarkPatch"}, {"userName", u}, {"userPass", p}, {"userID", "7"}, {"photoID", "78"}}},
      {"CreateUser", [&](CHttpConnect& c) { c.CreateUser("newbie", "n@b.cz", "secret", 1029); },
       "/client14/createUser.php",
       {{"userName", "newbie"}, {"email", "n@b.cz"}, {"password", "secret"}, {"userLang", "1029"}}},
      {"CheckUserName", [&](CHttpConnect& c) { c.CheckUserName("newbie"); }, "/client14/createUserCheckUserName.php",
       {{"userName", "newbie"}}},
      {"CheckUserMail", [&](CHttpConnect& c) { c.CheckUserMail("n@b.cz"); }, "/client14/createUserCheckEmail.php",
       {{"email", "n@b.cz"}}},
      {"GetBanners", [&](CHttpConnect& c) { c.GetBanners(u, p, 47); }, "/client14/command.php",
       {{"command", "GetBanners"}, {"userName", u}, {"userPass", p}, {"albumID", "47"}}},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    // Recording is cleared before each call, so Count() and Last() refer to that operation alone.
    server.Clear();
    op.call(*connection);
    // Exactly one request per operation is expected; a retry or an extra request fails here.
    ASSERT_EQ(server.Count(), 1u);
    ReceivedRequest req = server.Last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, op.path);
    Fields sent;
    for (const ReceivedField& f : req.fields) sent.emplace_back(f.name, f.value);
    Fields expected = op.fields;
    // Every request ends with the field "eof" set to "1", so it is added here instead of in each
    // entry.
    expected.emplace_back("eof", "1");
    // Comparing the vectors checks names, values and order at once.
    EXPECT_EQ(sent, expected);
    bool hasFile = false;
    for (const ReceivedField& f : req.fields) hasFile |= f.isFile;
    // Multipart encoding is expected exactly when some field carries a file, as with UploadFile
    // and SendBugFile.
    EXPECT_EQ(req.contentType.rfind("multipart/form-data", 0) == 0, hasFile) << req.contentType;
  }
}

TEST_F(CatalogueTest, StandardAnswerRule) {
  struct Case {
    const char* body;
    int ok;
    const char* value;
    const char* errorText;
    const char* errorCode;
  };
  // OK gives ok 1 and the inner text of <value>, or empty when there is no <value>. ERR gives ok
  // 0, the value text as errorText and <errcode> as errorCode. An ERR with an empty value, or a
  // body with no result at all, puts the whole body in errorText.
  const std::vector<Case> cases = {
      {"<result>OK</result>", 1, "", "", ""},
      {"<answer><result>OK</result><value><a>1</a></value></answer>", 1, "<a>1</a>", "", ""},
      {"<result>ERR</result><value>Album not found</value><errcode>12</errcode>", 0, "", "Album not found", "12"},
      {"<result>ERR</result><value></value><errcode>3</errcode>", 0, "",
       "<result>ERR</result><value></value><errcode>3</errcode>", "3"},
      {"<html><body>Internal error</body></html>", 0, "", "<html><body>Internal error</body></html>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server.SetHandler([&](const ReceivedRequest&) { return Reply::Xml(c.body); });
    // GetAlbums stands for the calls that read the standard answer.
    CommandResult r = connection->GetAlbums(kUser, kPass, 7, 0);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.errorText, c.errorText);
    EXPECT_EQ(r.errorCode, c.errorCode);
  }
}

TEST_F(CatalogueTest, UnparsedOperationsReturnTheBody) {
  // These three calls return the body without reading <result>, so an ERR answer still counts as
  // success.
  server.SetHandler([](const ReceivedRequest&) { return Reply::Xml("<result>ERR</result><files/>"); });
  CommandResult details = connection->SetUserDetails(kUser, kPass, 7, "", "", "", 1, "", 0, "", 0);
  EXPECT_TRUE(details.Succeeded());
  EXPECT_EQ(details.value, "<result>ERR</result><files/>");
  CommandResult banners = connection->GetBanners(kUser, kPass, 1);
  EXPECT_TRUE(banners.Succeeded());
  EXPECT_EQ(banners.value, "<result>ERR</result><files/>");
  // Ping returns the body text itself rather than a result.
  EXPECT_EQ(connection->Ping("x"), "<result>ERR</result><files/>");
}

TEST_F(CatalogueTest, FailedTransfersGiveTheOperationsOwnResults) {
  // FreePort gives a port that no server listens on, so every request fails to connect.
  SetUploadHost("127.0.0.1:" + std::to_string(FreePort()));
  // Each call reports the failure in its own way: Ping as the text ConnectionError, ExistAlbum as
  // 0.
  EXPECT_EQ(connection->Ping("x"), "ConnectionError");
  EXPECT_EQ(connection->ExistAlbum(kUser, kPass, "trip"), 0);
  // id starts at 99 so the test can see that a failed CreateAlbum overwrites it with 0.
  int id = 99;
  CommandResult r = connection->CreateAlbum(kUser, kPass, "trip", "<album/>", id);
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(r.Succeeded());
  // The error text starts with the name of the operation.
  EXPECT_EQ(r.errorText.rfind("CreateAlbum: ", 0), 0u) << r.errorText;
  CommandResult details = connection->SetUserDetails(kUser, kPass, 7, "", "", "", 1, "", 0, "", 0);
  EXPECT_FALSE(details.Succeeded());
}

TEST_F(CatalogueTest, AlbumNumbers) {
  struct Case {
    const char* body;
    int number;
  };
  // A number is taken only from an OK answer whose value is numeric; "abc" or an ERR gives 0.
  const std::vector<Case> cases = {
      {"<result>OK</result><value>812</value>", 812},
      {"<result>OK</result><value>abc</value>", 0},
      {"<result>ERR</result><value>no such album</value>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server.SetHandler([&](const ReceivedRequest&) { return Reply::Xml(c.body); });
    EXPECT_EQ(connection->ExistAlbum(kUser, kPass, "trip"), c.number);
    // Starts at -1 so that each case shows CreateAlbum wrote the id, including 0.
    int id = -1;
    connection->CreateAlbum(kUser, kPass, "trip", "<album/>", id);
    EXPECT_EQ(id, c.number);
  }
}

TEST_F(CatalogueTest, NextVideoUploadCarriesBlocksInTemporaryFiles) {
  // Each block goes to a temporary file named upload, then the upload id, then the block index. Id
  // 812 with index 3 gives upload8123 in the user's video folder. The files must exist while the
  // request is served and be gone afterwards.
  std::string folder = GetUserDir(kUser) + "video/";
  std::vector<std::string> seenFiles;
  // The handler runs while the request is being served, so it sees the files the client has
  // written for that request.
  server.SetHandler([&](const ReceivedRequest&) {
    for (const char* name : {"upload8123", "upload8124"})
      if (FileExists(folder + name)) seenFiles.push_back(name);
    return Reply::Ok("<blocks></blocks>");
  });
  CNextVideoDataVector blocks;
  for (int index : {3, 4}) {
    // Each block is "block N" followed by 100 bytes of value N, so the blocks differ and each MD5
    // matches its content.
    std::string bytes = "block " + std::to_string(index) + std::string(100, static_cast<char>(index));
    std::string md5 = platform::Md5Hex(bytes);
    // Each block carries its index, bytes, MD5 and the XML element built by BlockXml from the same
    // values.
    blocks.push_back(std::make_unique<CNextVideoData>(index, bytes.data(), bytes.size(), md5,
                                                      BlockXml(index, static_cast<long long>(bytes.size()), md5)));
  }
  CommandResult r = connection->NextVideoUpload(812, kUser, kPass, blocks, false, &cancel);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(seenFiles, (std::vector<std::string> {"upload8123", "upload8124"}));
  EXPECT_FALSE(FileExists(folder + "upload8123"));
  EXPECT_FALSE(FileExists(folder + "upload8124"));
  // The block keeps the path it was written to, even after that file is deleted.
  EXPECT_EQ(blocks[0]->path, folder + "upload8123");

  ReceivedRequest req = server.Last();
  // The data fields follow the fixed fields, are named data plus the index and come in block order
  // before eof.
  EXPECT_EQ(req.FieldNames(), (std::vector<std::string> {"command", "uploadID", "userName", "userPass", "blocks",
                                                          "data3", "data4", "eof"}));
  EXPECT_EQ(req.Field("command"), "NextVideoUpload");
  // The blocks field is each block's XML, concatenated inside a <blocks> wrapper.
  EXPECT_EQ(req.Field("blocks"), "<blocks>" + blocks[0]->xml + blocks[1]->xml + "</blocks>");
  EXPECT_EQ(req.Field("data3"), std::string("block 3") + std::string(100, '\3'));
  // Fields 5 and 6 are data3 and data4, sent as file parts.
  EXPECT_TRUE(req.fields[5].isFile && req.fields[6].isFile);

  // With the last flag true, only the command name changes.
  connection->NextVideoUpload(812, kUser, kPass, blocks, true, &cancel);
  EXPECT_EQ(server.Last().Field("command"), "NextUnkVideoUpload");

  // The block files also go when the request fails.
  SetUploadHost("127.0.0.1:" + std::to_string(FreePort()));
  // The request cannot connect here, yet the block files must still be deleted.
  EXPECT_FALSE(connection->NextVideoUpload(812, kUser, kPass, blocks, false, &cancel).Succeeded());
  EXPECT_FALSE(FileExists(folder + "upload8123"));
}

TEST_F(CatalogueTest, BlockDescriptionElement) {
  // The whitespace is exact: a space before <block>, a tab and a space before each child, and a
  // space before </block>.
  EXPECT_EQ(BlockXml(3, 262144, "0123456789abcdef0123456789abcdef"),
            " <block>\t <index>3</index>\t <size>262144</size>\t <md5>0123456789abcdef0123456789abcdef</md5> "
            "</block>");
}

TEST_F(CatalogueTest, WatermarkTemplateDownload) {
  std::string target = home / "wm.png";
  server.SetHandler([](const ReceivedRequest&) { return Reply {200, "image/png", "PNG data"}; });
  // This call succeeds and writes the file, so the failing call below must remove a file that
  // already exists.
  EXPECT_TRUE(connection->GetWatermarkTemplate(kUser, kPass, target).Succeeded());
  EXPECT_EQ(ReadFile(target), "PNG data");

  server.SetHandler([](const ReceivedRequest&) { return Reply {403, "text/html", "denied"}; });
  CommandResult r = connection->GetWatermarkTemplate(kUser, kPass, target);
  EXPECT_FALSE(r.Succeeded());
  // A status other than 200 gives errorText "HTTP error" and the status as errorCode.
  EXPECT_EQ(r.errorText, "HTTP error");
  EXPECT_EQ(r.errorCode, "403");
  EXPECT_FALSE(FileExists(target));
}

TEST_F(CatalogueTest, WatermarkPatchMustBeAJpeg) {
  struct Case {
    const char* name;
    Reply reply;
    int ok;
    const char* errorText;
    const char* errorCode;
  };
  // The content type is matched without regard to case. A 200 of another type gives "bad image
  // format" with code "48". A 404 is read for the server's error only when its body holds ERR and
  // fits in memory; otherwise it gives "HTTP error" with the status.
  const std::vector<Case> cases = {
      {"jpeg", {200, "IMAGE/JPEG", "\xff\xd8jpeg"}, 1, "", ""},
      {"text answer", {200, "text/xml", "<result>OK</result>"}, 0, "bad image format", "48"},
      {"server's error", {404, "text/xml", "<result>ERR</result><value>no patch</value><errcode>17</errcode>"}, 0,
       "no patch", "17"},
      {"plain 404 page", {404, "text/html", "<html>not here</html>"}, 0, "HTTP error", "404"},
      {"404 saying OK", {404, "text/xml", "<result>OK</result>"}, 0, "HTTP error", "404"},
      // An error text larger than any answer kept in memory is not read.
      {"oversized 404 text",
       {404, "text/xml",
        "<result>ERR</result><value>no patch</value>" + std::string(CHttpCurl::kMaxBodyBytes, ' ')},
       0, "HTTP error", "404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetHandler([&](const ReceivedRequest&) { return c.reply; });
    // Every case uses the same target, so the file saved by the first case must be removed by each
    // failing case after it.
    std::string target = home / "patch.jpg";
    CommandResult r = connection->GetWatermarkPatch(kUser, kPass, 7, 78, target);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.errorText, c.errorText);
    EXPECT_EQ(r.errorCode, c.errorCode);
    // The file exists only when the call succeeded.
    EXPECT_EQ(FileExists(target), c.ok == 1);
  }
}

}  // namespace
