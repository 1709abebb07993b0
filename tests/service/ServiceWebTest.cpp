// The album web pages: an account's page lists only visible albums, a
// protected album opens only with its name and password (or the key its
// owner's program gets), both on the account's host name and under /u/.
#include <signal.h>

#include <filesystem>

#include "app/XmlTags.h"
#include "tests/service/ServiceHarness.h"

namespace servicetest {
namespace {

// Tests the album web pages and site pages of a running service. SetUp gives alice three albums:
// Open; Hidden, marked not visible; and Secret, protected by the login guest and a password. It
// uploads a distinct image and a thumb into each, so a response body shows which album it came
// from. The tests fetch pages both under the account's own host and under /u/alice/, and reach
// protected files through the password form and its cookie, through a keyed photos address, and
// through a login-ticket sign-in. CookiePair returns the name=value part, up to the first ';', of
// the first Set-Cookie value that starts with the album cookie prefix, or an empty string if there
// is none. Further tests cover the map page, site records surviving a SIGTERM restart, the seeded
// demo account, and language files served only from the folder given at start.
std::string CookiePair(const HttpResult& r) {
  for (const std::string& c : r.cookies)
    if (c.rfind("zorvo_album_", 0) == 0) return c.substr(0, c.find(';'));
  return {};
}

class ServiceWebTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    open = CreateAlbum("alice", "Open", {ItemXml("a.jpg")});
    // The extra setting XML marks this album as not visible, which is what keeps it off the
    // account page.
    hidden = CreateAlbum("alice", "Hidden", {ItemXml("a.jpg")}, "\t<albumVisible>0</albumVisible>");
    // The password text holds "&amp;", and the tests use it exactly as written both when signing
    // in and when reading it back.
    secret = CreateAlbum("alice", "Secret", {ItemXml("a.jpg")},
                         "\t<albumSecure>1</albumSecure>\t<albumSecureName>guest</albumSecureName>"
                         "\t<albumSecurePass>s3cret &amp; more</albumSecurePass>");
    ASSERT_TRUE(open > 0 && hidden > 0 && secret > 0);
    // Image bodies are "photo of " plus the folder name and thumbs are "thumb", so a body shows
    // which album answered.
    for (auto [id, dir] : {std::pair {open, "Open"}, {hidden, "Hidden"}, {secret, "Secret"}}) {
      ASSERT_TRUE(Upload("alice", id, std::string(dir) + "/images", "a.jpg", std::string("photo of ") + dir).Succeeded());
      ASSERT_TRUE(Upload("alice", id, std::string(dir) + "/thumb", "a.jpg", "thumb").Succeeded());
    }
  }
  int open = 0, hidden = 0, secret = 0;
};

TEST_F(ServiceWebTest, UserPageListsVisibleAlbumsAndHiddenOnesOpenByAddress) {
  // The same checks run on both address forms of alice's page.
  for (const std::string& base : {service.UserBase("alice"), service.Base() + "u/alice/"}) {
    HttpResult page = Get(base);
    ASSERT_EQ(page.status, 200) << base;
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("Open/"), std::string::npos) << base;
    EXPECT_NE(page.body.find("Secret/"), std::string::npos) << base;
    EXPECT_EQ(page.body.find("Hidden/"), std::string::npos) << base;
    // The hidden album is absent from the list, yet its own address still opens it.
    HttpResult album = Get(base + "Hidden/");
    EXPECT_EQ(album.status, 200);
    EXPECT_NE(album.body.find("images/a.jpg"), std::string::npos);
    EXPECT_EQ(Get(base + "Open/images/a.jpg").body, "photo of Open");
    // An album address without the trailing slash answers with a redirect.
    EXPECT_EQ(Get(base + "Open").status, 302);
    // Watermark patches are never served as files of a page.
    ASSERT_TRUE(Upload("alice", open, "Open/diff", "a.jpg", "patch").Succeeded());
    EXPECT_EQ(Get(base + "Open/diff/a.jpg").status, 404);
  }
  // A host name for an unknown account answers 404.
  EXPECT_EQ(Get(service.UserBase("nobody")).status, 404);
}

TEST_F(ServiceWebTest, ProtectedAlbumOpensOnlyWithItsPassword) {
  const std::string album = service.UserBase("alice") + "Secret/";
  HttpResult form = Get(album);
  // Without sign-in, the album answers 401 with a password form and lists none of its files, and
  // its image and thumb files answer 403.
  EXPECT_EQ(form.status, 401);
  EXPECT_NE(form.body.find("type=\"password\""), std::string::npos);
  EXPECT_EQ(form.body.find("images/a.jpg"), std::string::npos);
  EXPECT_EQ(Get(album + "images/a.jpg").status, 403);
  EXPECT_EQ(Get(album + "thumb/a.jpg").status, 403);

  // Both a wrong password and a wrong login are refused with 403.
  EXPECT_EQ(Post(album, {{"login", "guest"}, {"password", "wrong"}}, {}, false).status, 403);
  EXPECT_EQ(Post(album, {{"login", "other"}, {"password", "s3cret &amp; more"}}, {}, false).status, 403);
  HttpResult signedIn = Post(album, {{"login", "guest"}, {"password", "s3cret &amp; more"}}, {}, false);
  // The right pair answers 303 and sets the album cookie, which then opens both the page and the
  // files.
  EXPECT_EQ(signedIn.status, 303);
  std::string cookie = CookiePair(signedIn);
  ASSERT_FALSE(cookie.empty());
  HttpResult page = Get(album, {"Cookie: " + cookie});
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("images/a.jpg"), std::string::npos);
  EXPECT_EQ(Get(album + "images/a.jpg", {"Cookie: " + cookie}).body, "photo of Secret");
  // A made-up cookie opens nothing.
  EXPECT_EQ(Get(album + "images/a.jpg", {"Cookie: zorvo_album_" + std::to_string(secret) + "=0000"}).status, 403);

  // The owner's program gets a photos address that carries the album's key.
  CommandResult photos = Call("alice", "GetAlbumPhotos", {{"userID", "0"}, {"albumID", std::to_string(secret)}});
  std::string photosUrl = GetTag(photos.value, "photosUrl");
  // The key travels in the path after "/key-", and the thumb fetched through it matches the
  // uploaded one.
  ASSERT_NE(photosUrl.find("/key-"), std::string::npos) << photosUrl;
  EXPECT_EQ(Get(photosUrl + "thumb/a.jpg").body, "thumb");
  // A key that the service never issued is refused, even though it has the same shape.
  EXPECT_EQ(Get(album + "key-0123456789abcdef0123456789abcdef/thumb/a.jpg").status, 403);
  EXPECT_EQ(GetTag(photos.value, "albumSecurePass"), "s3cret &amp; more");

  // A new password closes the album again, also for the old key.
  ASSERT_TRUE(Call("alice", "SetAlbumUploading", {{"albumID", std::to_string(secret)}, {"uploading", "0"},
                                                  {"albumSetting", AlbumSettingXml("Secret", "Secret", {ItemXml("a.jpg")},
                                                                                   "\t<albumSecure>1</albumSecure>\t<albumSecurePass>new</albumSecurePass>")}})
                  .Succeeded());
  // After the password change, both the old cookie and the old keyed address are refused.
  EXPECT_EQ(Get(album + "images/a.jpg", {"Cookie: " + cookie}).status, 403);
  EXPECT_EQ(Get(photosUrl + "thumb/a.jpg").status, 403);
}

TEST_F(ServiceWebTest, OwnerSeesEverythingAfterTicketSignIn) {
  std::string ticket = Call("alice", "GetLoginTicket", {}).value;
  HttpResult signIn = Get(service.Base() + "prihlasit?act=LoginByTicket&ticket=" + ticket + "&oldURL=" +
                          service.UserBase("alice"));
  // A valid ticket redirects to the given old address, and the redirect target carries a "k="
  // value.
  ASSERT_EQ(signIn.status, 302);
  HttpResult page = Get(signIn.location);
  EXPECT_NE(page.body.find("Hidden/"), std::string::npos);
  std::string cookie;
  for (const std::string& c : page.cookies)
    if (c.rfind("zorvo_owner=", 0) == 0) cookie = c.substr(0, c.find(';'));
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(Get(service.UserBase("alice") + "Secret/images/a.jpg", {"Cookie: " + cookie}).body, "photo of Secret");
  // Alice's key means nothing on bob's pages.
  EXPECT_EQ(Get(service.UserBase("bob") + "?k=" + signIn.location.substr(signIn.location.find("k=") + 2)).cookies.size(), 0u);
}

TEST_F(ServiceWebTest, MapPageReportsPositionsThroughItsTitle) {
  // Without "edit", the page embeds the given position and zoom, reports with 'y' and has no save
  // control.
  HttpResult view = Get(service.Base() + "program/googlemaps.php?lat=49.1950602&lon=16.6068371&zoom=12&dlat=49.213152&dlon=16.5381789");
  ASSERT_EQ(view.status, 200);
  EXPECT_NE(view.body.find("<title>Korvel Google Maps</title>"), std::string::npos);
  EXPECT_NE(view.body.find("lat=49.1950602, lon=16.6068371, zoom=12"), std::string::npos);
  EXPECT_NE(view.body.find("report(lat,lon,'y')"), std::string::npos);
  EXPECT_EQ(view.body.find("id=\"save\""), std::string::npos);
  HttpResult edit = Get(service.Base() + "program/googlemaps.php?lat=0&lon=0&zoom=6&dlat=49.2&dlon=16.5&w=300&h=200"
                                         "&t1=Nenalezeno&t2=%3Cb%3ESave&t3=Find&edit");
  // The label t2 arrives URL-encoded as "<b>Save" and must appear only as escaped text, never as
  // markup.
  EXPECT_NE(edit.body.find("&lt;b&gt;Save"), std::string::npos);
  EXPECT_EQ(edit.body.find("<b>Save"), std::string::npos);
  EXPECT_NE(edit.body.find("has=false"), std::string::npos);
  // In edit mode, the picked position is reported with 'm'.
  EXPECT_NE(edit.body.find("report(pick[0],pick[1],'m')"), std::string::npos);
  // Numbers that are not numbers fall back to the defaults.
  EXPECT_NE(Get(service.Base() + "program/googlemaps.php?lat=alert(1)&lon=x&zoom=3").body.find("lat=49.2131520"),
            std::string::npos);
}

TEST_F(ServiceWebTest, SitePagesAndRecordsSurviveARestart) {
  // Every public site page answers 200; the settings page asks for sign-in with 401.
  for (const char* page : {"", "pravidla/", "stahnout/?aktualizace=error", "heslo/", "novinky/", "prihlasit", "partneri/?id=1"})
    EXPECT_EQ(Get(service.Base() + page).status, 200) << page;
  EXPECT_EQ(Get(service.Base() + "nastaveni/").status, 401);
  EXPECT_EQ(Get(service.Base() + "program/notifyStatus.php?current_status=installed").status, 200);
  // A password-reset request for bob's email leaves a message with a reset link in the outbox
  // record.
  EXPECT_EQ(Post(service.Base() + "heslo/", {{"email", "bob@zorvo.test"}}, {}, false).status, 200);
  // The catalogue, on its own host, lists only the album that is both visible and unprotected.
  HttpResult catalogue = Get("http://katalog.localhost:" + std::to_string(service.Port()) + "/?category=1");
  EXPECT_EQ(catalogue.status, 200);
  EXPECT_NE(catalogue.body.find("/Open/"), std::string::npos);
  EXPECT_EQ(catalogue.body.find("/Hidden/"), std::string::npos);
  EXPECT_EQ(catalogue.body.find("/Secret/"), std::string::npos);

  // A SIGTERM restart must keep the install record and the outbox.
  Restart(SIGTERM);
  EXPECT_NE(service.Records("installs").find("<status>installed</status>"), std::string::npos);
  std::string outbox = service.Records("outbox");
  size_t link = outbox.find("heslo/?token=");
  ASSERT_NE(link, std::string::npos) << outbox;
  // "heslo/?token=" is 13 characters long, so the token is the 40 characters that follow it.
  std::string token = outbox.substr(link + 13, 40);
  EXPECT_EQ(Post(service.Base() + "heslo/", {{"token", token}, {"password", "fresh-pw"}, {"password2", "fresh-pw"}}, {}, false).status,
            200);
  // After the reset, bob logs in with the new password.
  EXPECT_TRUE(ParseAnswer(service.Api("login.php", {{"email", "bob@zorvo.test"}, {"userPass", Md5("fresh-pw")}, {"version", "267"}}).body)
                  .Succeeded());
  EXPECT_EQ(Get(service.UserBase("alice") + "Open/images/a.jpg").body, "photo of Open");
}

TEST(ServiceSeedTest, DemoAccountHasASampleAlbumOnItsPage) {
  testsupport::TempDir dir;
  ServiceProcess service;
  std::string output;
  // --seed-demo makes the service create the demo account with one sample album.
  ASSERT_TRUE(service.Start(dir / "data", {"--seed-demo"}, &output)) << output;
  CommandResult login =
      ParseAnswer(service.Api("login.php", {{"email", "demo@zorvo.test"}, {"userPass", Md5("demo")}, {"version", "267"}}).body);
  ASSERT_TRUE(login.Succeeded());
  EXPECT_EQ(GetTag(login.value, "name"), "demo");
  CommandResult albums = ParseAnswer(service.Command("GetAlbums", {{"userName", "demo"}, {"userPass", Md5("demo")},
                                                                   {"userID", "0"}, {"albumID", "0"}}).body);
  StringList list = GetTagList(albums.value, "album");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_GE(GetTagInt(list[0], "photoCount"), 1);
  // The thumb address is built from the album's photosUrl and thumbName in the GetAlbums answer.
  HttpResult thumb = Get(GetTag(list[0], "photosUrl") + "thumb/" + GetTag(list[0], "thumbName"));
  EXPECT_EQ(thumb.status, 200);
  EXPECT_EQ(thumb.contentType, "image/jpeg");
  EXPECT_EQ(thumb.body.substr(0, 2), "\xff\xd8");
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

TEST(ServiceLangTest, LanguageFilesComeFromTheGivenFolder) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "lang");
  // The exact text of this file must come back unchanged as the response body.
  testsupport::WriteFile(dir / "lang/zorvo-cs.lng", "versionID=12\nmsgInfo=Informace\n<**EndLangFile**>\n");
  // A file beside the language folder that must stay out of reach.
  testsupport::WriteFile(dir / "secret.txt", "not for clients");
  ServiceProcess service;
  std::string output;
  ASSERT_TRUE(service.Start(dir / "data", {"--lang", dir / "lang"}, &output)) << output;
  HttpResult lang = Post(service.Base() + "client14/lang/zorvo-cs.lng", {}, {}, false);
  EXPECT_EQ(lang.status, 200);
  EXPECT_EQ(lang.contentType.rfind("text/plain", 0), 0u);
  EXPECT_EQ(lang.body, "versionID=12\nmsgInfo=Informace\n<**EndLangFile**>\n");
  // A language that has no file answers 404.
  EXPECT_EQ(Get(service.Base() + "client14/lang/zorvo-de-de.lng").status, 404);
  // An encoded "../" in the name answers 404, so files outside the language folder cannot be
  // fetched.
  EXPECT_EQ(Get(service.Base() + "client14/lang/..%2Fsecret.txt").status, 404);
}

}  // namespace
}  // namespace servicetest
