// Pages of the main host: the front page, ticket sign-in, password recovery,
// account settings, terms, download and news pages, partner pages, the
// installation report and the album catalogue.
#include <algorithm>
#include <cctype>

#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/Catalogue.h"
#include "service/Credentials.h"
#include "service/Records.h"
#include "service/SafeNames.h"
#include "service/ServiceLog.h"
#include "service/WebPages.h"

namespace service {

namespace {

// Wraps a body in the common HTML layout with the service's web base; every page in this file is
// built through here, and the status defaults to 200.
HttpReply Page(ServiceContext& ctx, const std::string& title, const std::string& body, int status = 200) {
  return HttpReply::Html(HtmlPage(title, body, ctx.WebBase()), status);
}

// Where a signed-in visitor may be sent on: addresses of this service only,
// so the sign-in page cannot be used to send people elsewhere.
bool IsOwnAddress(const ServiceContext& ctx, const std::string& url) {
  const std::string prefix = "http://";
  if (url.rfind(prefix, 0) != 0) return false;
  size_t hostEnd = url.find_first_of("/?#", prefix.size());
  std::string host = url.substr(prefix.size(), hostEnd == std::string::npos ? std::string::npos : hostEnd - prefix.size());
  // The comparison ignores case, and a host containing any character other than a letter, digit,
  // '.', '-' or ':' (for example '@') is refused.
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':') return false;
  std::string web = ctx.webHost;
  std::transform(web.begin(), web.end(), web.begin(), [](unsigned char c) { return std::tolower(c); });
  // Accepts the web host itself or any subdomain of it: with webHost "localhost:47080",
  // "a.localhost:47080" passes. "xlocalhost:47080" fails because a '.' must come right before the
  // web host, and the size check requires at least one character in front of that dot.
  if (host == web) return true;
  return host.size() > web.size() + 1 && host.compare(host.size() - web.size() - 1, std::string::npos, "." + web) == 0;
}

std::string WithQuery(const std::string& url, const std::string& pair) {
  size_t hash = url.find('#');
  std::string base = hash == std::string::npos ? url : url.substr(0, hash);
  std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + pair + fragment;
}

// The form posts to /prihlasit, where SignIn treats a POST as a password sign-in; the error text
// is HTML-escaped.
HttpReply SignInForm(ServiceContext& ctx, const std::string& error, int status) {
  std::string body;
  if (!error.empty()) body += "<p class=\"error\">" + HtmlEscape(error) + "</p>";
  body += "<form method=\"post\" action=\"/prihlasit\"><p><label for=\"email\">E-mail</label>"
          "<input id=\"email\" name=\"email\"></p><p><label for=\"password\">Password</label>"
          "<input id=\"password\" type=\"password\" name=\"password\"></p>"
          "<p><button type=\"submit\">Sign in</button></p></form>"
          "<p><a href=\"/heslo/\">Forgotten password?</a></p>";
  return Page(ctx, "Sign in", body, status);
}

HttpReply SignIn(ServiceContext& ctx, const WebRequest& req) {
  // A login ticket is tried before the method is looked at, so a ticket link works with any
  // method.
  if (req.query.Get("act") == "LoginByTicket") {
    int64_t userId = RedeemLoginTicket(ctx.db, req.query.Get("ticket"));
    std::optional<Account> account = userId > 0 ? ctx.accounts->FindById(userId) : std::nullopt;
    // A non-positive id from RedeemLoginTicket, or an id with no account behind it, ends at the
    // form with 403.
    if (!account)
      return SignInForm(ctx, "The sign-in link has expired or was used already. Please sign in.", 403);
    std::string target = req.query.Get("oldURL");
    // oldURL is followed only when IsOwnAddress accepts it; otherwise the account's own base is
    // used.
    if (!IsOwnAddress(ctx, target)) target = ctx.UserBase(account->name);
    // WithQuery keeps any query or fragment already in oldURL and adds the owner token.
    return HttpReply::Redirect(WithQuery(target, "k=" + OwnerToken(ctx, *account)));
  }
  // Without a ticket, anything but POST only shows the empty form.
  if (req.method != "POST") return SignInForm(ctx, "", 200);
  std::string password = req.body.Get("password");
  // An empty password never reaches Authenticate. Otherwise only PasswordDigestOf(password) is
  // handed to the account store.
  std::optional<Account> account =
      password.empty() ? std::nullopt : ctx.accounts->Authenticate(req.body.Get("email"), PasswordDigestOf(password));
  // The same message is given for an unknown e-mail and for a wrong password.
  if (!account) return SignInForm(ctx, "The e-mail address or the password is wrong.", 403);
  return HttpReply::Redirect(ctx.UserBase(account->name) + "?k=" + OwnerToken(ctx, *account));
}

// Handles three states: a reset token is present (show or process the new-password form), a POST
// without a token (request a link), or neither (the request form).
HttpReply PasswordRecovery(ServiceContext& ctx, const WebRequest& req) {
  std::string token = req.Field("token");
  if (!token.empty()) {
    // This first check, made with false, only decides whether the form is shown; 0 means the token
    // cannot be used.
    int64_t userId = CheckPasswordReset(ctx.db, token, false);
    if (userId == 0) return Page(ctx, "Password recovery", "<p class=\"error\">This link is no longer valid.</p>", 403);
    std::string error;
    // The second CheckPasswordReset, made with true, must return the same user as the first check
    // before the new digest is stored; any other result gives the generic error.
    if (req.method == "POST") {
      std::string password = req.body.Get("password");
      if (!IsValidPasswordText(password)) error = "The password must be 1 to 128 letters, digits or signs.";
      else if (password != req.body.Get("password2")) error = "The two passwords differ.";
      else if (CheckPasswordReset(ctx.db, token, true) == userId &&
               ctx.accounts->SetPasswordDigest(userId, PasswordDigestOf(password)))
        return Page(ctx, "Password recovery", "<p>Your password was changed. You can sign in with it now.</p>");
      else error = "The password could not be changed.";
    }
    // On GET, or after an error, the form is shown again and carries the token back as an escaped
    // hidden field.
    std::string body;
    if (!error.empty()) body += "<p class=\"error\">" + HtmlEscape(error) + "</p>";
    body += "<form method=\"post\"><input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) + "\">"
            "<p><label for=\"p1\">New password</label><input id=\"p1\" type=\"password\" name=\"password\"></p>"
            "<p><label for=\"p2\">Once more</label><input id=\"p2\" type=\"password\" name=\"password2\"></p>"
            "<p><button type=\"submit\">Change the password</button></p></form>";
    return Page(ctx, "Password recovery", body);
  }
  if (req.method == "POST") {
    std::optional<Account> account = ctx.accounts->Find(req.body.Get("email"));
    // A reset is created only for a found account that has a non-empty e-mail address.
    if (account && account->email.size() > 0) {
      std::string reset = NewPasswordReset(ctx.db, account->id);
      // The port is cut from the web host for the sender, so "localhost:47080" gives
      // "noreply@localhost".
      std::string host = ctx.webHost.substr(0, ctx.webHost.find(':'));
      // The message is stored in the database with the link WebBase + "heslo/?token=" + reset;
      // nothing is sent from here.
      StoreMail(ctx.db, account->id, account->email, "Password recovery",
                "Open this address to choose a new password:\r\n" + ctx.WebBase() + "heslo/?token=" + reset + "\r\n",
                "noreply@" + host);
    }
    // The reply is the same whether or not the address matched, so the page does not reveal which
    // addresses have accounts.
    return Page(ctx, "Password recovery",
                "<p>If the address belongs to an account, a message with a link to choose a new password is on "
                "its way.</p>");
  }
  return Page(ctx, "Password recovery",
              "<form method=\"post\"><p><label for=\"email\">E-mail</label><input id=\"email\" name=\"email\"></p>"
              "<p><button type=\"submit\">Send me a link</button></p></form>");
}

HttpReply AccountSettings(ServiceContext& ctx, const WebRequest& req) {
  std::string cookie;
  std::optional<Account> account = OwnerFromRequest(ctx, req, nullptr, &cookie);
  HttpReply reply;
  // This act is checked before the sign-in check, so even a visitor who is not signed in sees that
  // page.
  if (req.query.Get("act") == "FacebookAuthorize") {
    reply = Page(ctx, "Social networks",
                 "<p>Publishing albums on a social network is not offered by this service.</p>"
                 "<p><a href=\"/nastaveni/\">Back to the settings</a></p>");
  } else if (!account) {
    reply = Page(ctx, "Account settings", "<p>Please <a href=\"/prihlasit\">sign in</a> first.</p>", 401);
  } else {
    std::string note;
    if (req.method == "POST") {
      std::string fullName = req.body.Get("fullName");
      std::string description = req.body.Get("description");
      std::string www = req.body.Get("www");
      // The limits are in bytes of the submitted text: 200, 10000 and 500.
      if (fullName.size() > 200 || description.size() > 10000 || www.size() > 500) {
        note = "<p class=\"error\">A detail is too long.</p>";
      } else if (ctx.accounts->SetDetails(account->id, fullName, description, www, 0, account->pageOrder,
                                          account->defaultWatermark)) {
        note = "<p>Saved.</p>";
        // The account is reloaded so the form shows the stored values.
        account = ctx.accounts->FindById(account->id);
      }
    }
    int64_t used = ctx.accounts->UsedSize(account->id);
    // Used space is shown in kB by integer division (1536 bytes becomes 1), and the quota in whole
    // MB (1048576 bytes each).
    std::string body = note + "<p>Account <b>" + HtmlEscape(account->name) + "</b> (" + HtmlEscape(account->email) +
                       "), " + IntToString(used / 1024) + " kB of " + IntToString(account->quota / 1048576) +
                       " MB used. <a href=\"" + HtmlEscape(ctx.UserBase(account->name) + "?k=" + OwnerToken(ctx, *account)) +
                       "\">Your albums</a></p>"
                       "<form method=\"post\"><p><label for=\"fn\">Full name</label><input id=\"fn\" name=\"fullName\" value=\"" +
                       HtmlEscape(account->fullName) + "\"></p><p><label for=\"d\">About you</label><textarea id=\"d\" name=\"description\">" +
                       HtmlEscape(account->description) + "</textarea></p><p><label for=\"w\">Web</label><input id=\"w\" name=\"www\" value=\"" +
                       HtmlEscape(account->www) + "\"></p><p><button type=\"submit\">Save</button></p></form>"
                       "<p><a href=\"/nastaveni/?act=FacebookAuthorize\">Social networks</a></p>";
    reply = Page(ctx, "Account settings", body);
  }
  if (!cookie.empty()) reply.headers.emplace_back("Set-Cookie", cookie);
  return reply;
}

// An album whose owner cannot be found is left out. The thumbnail URL is the album link plus
// "thumb/" and the URL-encoded file name, and a card falls back to serverDir when the album has no
// name.
std::string AlbumCards(ServiceContext& ctx, const std::vector<AlbumRecord>& albums) {
  std::string body = "<div class=\"grid\">";
  for (const AlbumRecord& album : albums) {
    std::optional<Account> owner = ctx.accounts->FindById(album.userId);
    if (!owner) continue;
    std::string link = ctx.AlbumPageUrl(owner->name, album);
    body += "<div class=\"card\"><a href=\"" + HtmlEscape(link) + "\">";
    if (!album.settings.thumbName.empty())
      body += "<img src=\"" + HtmlEscape(link + "thumb/" + UrlEncode(album.settings.thumbName)) + "\" alt=\"\">";
    body += "<b>" + HtmlEscape(album.settings.name.empty() ? album.serverDir : album.settings.name) +
            "</b></a><br><span class=\"note\">" + HtmlEscape(owner->name) + ", " + IntToString(album.photoCount) +
            " items</span></div>";
  }
  return body + "</div>";
}

HttpReply FrontPage(ServiceContext& ctx) {
  std::string body = "<p>Photo albums made with the zorvo program. <a href=\"/prihlasit\">Sign in</a> · "
                     "<a href=\"/novinky/\">News</a> · <a href=\"/pravidla/\">Terms</a> · "
                     "<a href=\"/stahnout/\">Download</a></p><h2>Categories</h2><ul>";
  // The categories come back as XML from the catalogue and are read with the tag helpers.
  std::string catalogue = CategoryCatalogueXml(ctx.db, ctx.WebBase());
  for (const std::string& category : GetTagList(catalogue, "category")) {
    // Only top-level categories (parentID 0) are listed.
    if (GetTagInt(category, "parentID") != 0) continue;
    // Each link goes to the catalogue subdomain of the web host with the category index in the
    // query; underscores in names are shown as spaces.
    body += "<li><a href=\"http://" + std::string(kCatalogueLabel) + "." + HtmlEscape(ctx.webHost) + "/?category=" +
            IntToString(GetTagInt(category, "index")) + "\">" +
            HtmlEscape(ReplaceAll(GetTag(category, "name"), "_", " ")) + "</a></li>";
  }
  body += "</ul>";
  return Page(ctx, "zorvo albums", body);
}

HttpReply InstallReport(ServiceContext& ctx, const WebRequest& req) {
  std::string status = req.query.Get("current_status");
  // Any other status gets a 400, and nothing is stored.
  if (status != "installed" && status != "uninstalled")
    return Page(ctx, "Installation", "<p class=\"error\">Unknown installation status.</p>", 400);
  // The status is stored with the remote address and the user agent.
  StoreInstallReport(ctx.db, status, req.remote, req.userAgent);
  return Page(ctx, "Installation", status == "installed" ? "<p>Thank you for installing zorvo.</p>"
                                                         : "<p>zorvo was removed. Thank you for using it.</p>");
}

HttpReply PartnerPage(ServiceContext& ctx, const WebRequest& req) {
  // A missing id reads as 0.
  long long id = req.query.GetInt("id", 0);
  std::string partners = PartnerListXml(ctx.db, ctx.WebBase());
  for (const std::string& partner : GetTagList(partners, "partner")) {
    // A linear search through the partner list for a matching partnerID; the logo path used here
    // is served by HandleStaticFile.
    if (GetTagInt(partner, "partnerID") != id) continue;
    std::string body = "<p><img src=\"/partners/logos/" + IntToString(id) + ".jpg\" alt=\"\"></p><p>" +
                       HtmlEscape(GetTag(partner, "desc")) + "</p>";
    return Page(ctx, ReplaceAll(GetTag(partner, "name"), "_", " "), body);
  }
  return NotFoundPage(ctx.WebBase());
}

}  // namespace

HttpReply HandleCataloguePage(ServiceContext& ctx, const WebRequest& req) {
  int id = static_cast<int>(req.query.GetInt("category", 0));
  std::string name = CategoryName(ctx.db, id);
  // An empty name from CategoryName marks an unknown category and gives the not-found page.
  if (name.empty()) return NotFoundPage(ctx.WebBase());
  std::vector<AlbumRecord> albums = ctx.albums->ListInCategory(id);
  std::string body = albums.empty() ? "<p class=\"note\">No public album in this category yet.</p>"
                                    : AlbumCards(ctx, albums);
  return Page(ctx, name, body);
}

// Paths are compared exactly, mostly with and without the trailing slash; the query is read from
// req.query by each handler, and any unmatched path gets the not-found page.
HttpReply HandleSitePage(ServiceContext& ctx, const WebRequest& req) {
  const std::string& p = req.path;
  if (p == "/") return FrontPage(ctx);
  if (p == "/prihlasit" || p == "/prihlasit/") return SignIn(ctx, req);
  if (p == "/heslo/" || p == "/heslo") return PasswordRecovery(ctx, req);
  if (p == "/nastaveni/" || p == "/nastaveni") return AccountSettings(ctx, req);
  if (p == "/pravidla/" || p == "/pravidla")
    return Page(ctx, "Terms",
                "<ol><li>Upload only photos and videos you may publish.</li><li>Protected albums are shown only "
                "to visitors who know their password.</li><li>The service keeps your albums until you delete "
                "them.</li></ol>");
  if (p == "/stahnout/" || p == "/stahnout") {
    // The failure notice appears only when the query has aktualizace=error.
    std::string body = req.query.Get("aktualizace") == "error"
                           ? "<p class=\"error\">The program could not update itself. Please download and install "
                             "the current version.</p>"
                           : "";
    body += "<p>The current version of the zorvo program is 1.59.52.267.</p>";
    return Page(ctx, "Download", body);
  }
  if (p == "/novinky/" || p == "/novinky")
    return Page(ctx, "News", "<p>Albums can now hold videos in high resolution.</p>");
  if (p == "/partneri/" || p == "/partneri") return PartnerPage(ctx, req);
  if (p == "/program/notifyStatus.php") return InstallReport(ctx, req);
  if (p == "/program/googlemaps.php") return HandleMapPage(ctx, req);
  if (p == "/katalog/" || p == "/katalog") return HandleCataloguePage(ctx, req);
  return NotFoundPage(ctx.WebBase());
}

}  // namespace service
