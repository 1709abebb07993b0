// An account's pages: the list of its albums and each album's page with its
// photos, HD copies and videos, honouring visibility and the album password.
#include <algorithm>

#include "app/TextFormat.h"
#include "service/Credentials.h"
#include "service/SafeNames.h"
#include "service/WebPages.h"

namespace service {

namespace {

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string AlbumCookieName(const AlbumRecord& album) { return "zorvo_album_" + IntToString(album.id); }

bool AlbumOpen(ServiceContext& ctx, const WebRequest& req, const AlbumRecord& album, bool owner,
               const std::string& keyFromPath) {
  if (!album.settings.secure || owner) return true;
  std::string key = ctx.AlbumKey(album);
  if (!keyFromPath.empty() && ConstantTimeEquals(keyFromPath, key)) return true;
  auto cookie = req.cookies.find(AlbumCookieName(album));
  return cookie != req.cookies.end() && ConstantTimeEquals(cookie->second, key);
}

// Sorts in place by the account's order text, a column name followed by "Asc" or "Desc".
// stable_sort keeps the stored order among equal keys.
void SortForPage(std::vector<AlbumRecord>& albums, const std::string& order) {
  auto byKey = [&](auto key, bool ascending) {
    std::stable_sort(albums.begin(), albums.end(), [&](const AlbumRecord& a, const AlbumRecord& b) {
      return ascending ? key(a) < key(b) : key(b) < key(a);
    });
  };
  // "viewCountAsc" ends in "Asc" and is longer than three characters, so it sorts ascending.
  // "viewCountDesc" does not end in "Asc", and because it is longer than four characters its last
  // four are cut, giving "viewCount". A bare "date" of four characters is kept whole and sorts
  // descending.
  bool ascending = order.size() > 3 && order.compare(order.size() - 3, 3, "Asc") == 0;
  std::string column = order.substr(0, order.size() - (ascending ? 3 : (order.size() > 4 ? 4 : 0)));
  // An unknown column, including an empty order, falls back to the update date, newest first,
  // whatever its suffix.
  if (column == "createDate") byKey([](const AlbumRecord& a) { return a.createDate; }, ascending);
  else if (column == "viewCount") byKey([](const AlbumRecord& a) { return a.viewCount; }, ascending);
  else if (column == "albumName") byKey([](const AlbumRecord& a) { return a.settings.name; }, ascending);
  else if (column == "date") byKey([](const AlbumRecord& a) { return a.settings.startDate; }, ascending);
  else if (column == "lastComment") byKey([](const AlbumRecord& a) { return a.updateDate; }, ascending);
  else byKey([](const AlbumRecord& a) { return a.updateDate; }, false);
}

HttpReply WithCookie(HttpReply reply, const std::string& cookie) {
  if (!cookie.empty()) reply.headers.emplace_back("Set-Cookie", cookie);
  return reply;
}

HttpReply UserPage(ServiceContext& ctx, const Account& account, bool owner, const std::string& basePath) {
  std::vector<AlbumRecord> albums = ctx.albums->List(account.id);
  SortForPage(albums, account.pageOrder);
  std::string title = account.fullName.empty() ? account.name : account.fullName;
  std::string body;
  if (!account.description.empty()) body += "<p>" + HtmlText(account.description) + "</p>";
  if (!account.www.empty()) body += "<p class=\"note\">" + HtmlEscape(account.www) + "</p>";
  body += "<div class=\"grid\">";
  int shown = 0;
  for (const AlbumRecord& album : albums) {
    // Hidden albums are listed only to the owner. shown counts only the listed ones, so a visitor
    // who can see nothing gets the "No albums" note.
    if (!album.settings.visible && !owner) continue;
    ++shown;
    std::string link = basePath + UrlEncode(album.serverDir) + "/";
    body += "<div class=\"card\"><a href=\"" + HtmlEscape(link) + "\">";
    // A protected album's thumbnail is withheld from visitors, because without the key AlbumOpen
    // would refuse the thumb file anyway.
    if (!album.settings.thumbName.empty() && (!album.settings.secure || owner))
      body += "<img src=\"" + HtmlEscape(link + "thumb/" + UrlEncode(album.settings.thumbName)) + "\" alt=\"\">";
    body += "<b>" + HtmlEscape(album.settings.name.empty() ? album.serverDir : album.settings.name) + "</b></a><br>";
    body += "<span class=\"note\">" + IntToString(album.photoCount) + " items</span>";
    if (album.settings.secure) body += " <span class=\"mark\">protected</span>";
    if (!album.settings.visible) body += " <span class=\"mark\">hidden</span>";
    body += "</div>";
  }
  body += "</div>";
  if (shown == 0) body += "<p class=\"note\">No albums to show.</p>";
  return HttpReply::Html(HtmlPage(title, body, ctx.WebBase()));
}

// Renders the login form, which posts back to the album's own URL. status is 401 on first display
// and 403 after a wrong name or password.
HttpReply PasswordForm(ServiceContext& ctx, const AlbumRecord& album, const std::string& error, int status) {
  std::string body = "<p>This album is protected. Enter the name and password its author gave you.</p>";
  if (!error.empty()) body += "<p class=\"error\">" + HtmlEscape(error) + "</p>";
  body += "<form method=\"post\"><p><label for=\"login\">Name</label><input id=\"login\" name=\"login\"></p>"
          "<p><label for=\"password\">Password</label><input id=\"password\" type=\"password\" name=\"password\"></p>"
          "<p><button type=\"submit\">Open the album</button></p></form>";
  return HttpReply::Html(HtmlPage(album.settings.name.empty() ? album.serverDir : album.settings.name, body,
                                  ctx.WebBase()),
                         status);
}

HttpReply AlbumPage(ServiceContext& ctx, const Account& account, const AlbumRecord& album) {
  const int64_t user = account.id;
  std::string body;
  const AlbumSettings& s = album.settings;
  // A FileLength below zero is taken to mean the file is absent. So the cover image, inline videos
  // and HD links appear only for files that exist on disk.
  if (!s.thumbName.empty() && Storage::FileLength(ctx.storage.KindFolder(user, album.id, "thumb") + s.thumbName) >= 0)
    body += "<p><img src=\"thumb/" + HtmlEscape(UrlEncode(s.thumbName)) + "\" alt=\"\"></p>";
  if (!s.desc.empty()) body += "<p>" + HtmlText(s.desc) + "</p>";
  // Only the first ten characters of each date are shown. The end date is added only when its
  // prefix differs from the start's, so a single-day album shows one date.
  std::string dates = s.startDate.substr(0, 10);
  if (!s.endDate.empty() && s.endDate.substr(0, 10) != dates) dates += " – " + s.endDate.substr(0, 10);
  body += "<p class=\"note\">" + IntToString(album.photoCount) + " items";
  if (!dates.empty()) body += ", " + HtmlEscape(dates);
  body += ", by <a href=\"../\">" + HtmlEscape(account.fullName.empty() ? account.name : account.fullName) + "</a></p>";
  if (album.uploading != 0) body += "<p class=\"note\">The author is still adding items to this album.</p>";
  body += "<div class=\"grid\">";
  std::string hdFolder = ctx.storage.KindFolder(user, album.id, "hdimages");
  std::string videoFolder = ctx.storage.KindFolder(user, album.id, "video");
  for (const ItemRecord& item : ctx.albums->Items(album.id)) {
    // Items that are not public are left out for everyone, the owner included.
    if (!item.isPublic) continue;
    std::string file = UrlEncode(item.fileName);
    std::string caption = item.name.empty() ? item.fileName : item.name;
    body += "<div class=\"card\">";
    // A video item whose video file exists plays inline, with its image as poster. Otherwise the
    // item shows its thumbnail, linked to the full image.
    if (item.isVideo && !item.videoFile.empty() && Storage::FileLength(videoFolder + item.videoFile) >= 0) {
      body += "<video controls preload=\"none\" poster=\"images/" + HtmlEscape(file) + "\" src=\"video/" +
              HtmlEscape(UrlEncode(item.videoFile)) + "\"></video>";
    } else {
      body += "<a href=\"images/" + HtmlEscape(file) + "\"><img src=\"thumb/" + HtmlEscape(file) + "\" alt=\"" +
              HtmlEscape(caption) + "\"></a>";
    }
    body += "<div>" + HtmlEscape(caption) + "</div>";
    if (!item.desc.empty()) body += "<div class=\"note\">" + HtmlText(item.desc) + "</div>";
    if (Storage::FileLength(hdFolder + item.fileName) >= 0)
      body += "<div><a href=\"hdimages/" + HtmlEscape(file) + "\">HD</a></div>";
    body += "</div>";
  }
  body += "</div>";
  return HttpReply::Html(HtmlPage(s.name.empty() ? album.serverDir : s.name, body, ctx.WebBase()));
}

}  // namespace

// The owner token is the account id, a dash and ctx.OwnerKey, for example "42-" followed by the
// key for account 42. OwnerFromRequest rebuilds it to check a token it is given.
std::string OwnerToken(const ServiceContext& ctx, const Account& account) {
  return IntToString(account.id) + "-" + ctx.OwnerKey(account);
}

// A "k" query parameter takes precedence over the owner cookie. The text before the first dash
// must parse strictly as an id. The account must exist and, when expected is given, be that
// account. The whole token must then equal OwnerToken in constant time; any failure yields
// nullopt.
std::optional<Account> OwnerFromRequest(ServiceContext& ctx, const WebRequest& req, const Account* expected,
                                        std::string* setCookie) {
  std::string token = req.query.Get("k");
  bool fromQuery = !token.empty();
  if (!fromQuery) {
    auto cookie = req.cookies.find("zorvo_owner");
    if (cookie != req.cookies.end()) token = cookie->second;
  }
  size_t dash = token.find('-');
  long long userId = 0;
  if (dash == std::string::npos || !ParseStrictInt(token.substr(0, dash), &userId)) return std::nullopt;
  std::optional<Account> account = ctx.accounts->FindById(userId);
  if (!account || (expected != nullptr && expected->id != account->id)) return std::nullopt;
  if (!ConstantTimeEquals(token, OwnerToken(ctx, *account))) return std::nullopt;
  // Only a token from the query sets the cookie, so after one visit through the link later pages
  // recognise the owner without it.
  if (fromQuery && setCookie != nullptr) *setCookie = "zorvo_owner=" + token + "; Path=/; HttpOnly; SameSite=Lax";
  return account;
}

HttpReply HandleUserSite(ServiceContext& ctx, const WebRequest& req, const std::string& userName,
                         const std::string& rest, const std::string& basePath) {
  std::optional<Account> account = ctx.accounts->Find(userName);
  // The stored name must equal the requested one, ignoring letter case, or the site is reported as
  // not found.
  if (!account || !SameText(account->name, userName)) return NotFoundPage(ctx.WebBase());
  std::string cookie;
  bool owner = OwnerFromRequest(ctx, req, &*account, &cookie).has_value();

  // Splitting keeps empty parts. "" gives [""]; "trip/" gives ["trip", ""], whose empty last part
  // is dropped below; "trip/images/a.jpg" gives three parts.
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    parts.push_back(rest.substr(pos, slash - pos));
    pos = slash + 1;
  }
  bool trailingSlash = !rest.empty() && rest.back() == '/';
  if (trailingSlash) parts.pop_back();
  // An empty rest or a bare "/" leaves one empty part, which means the account's album list.
  if (parts.size() == 1 && parts[0].empty()) return WithCookie(UserPage(ctx, *account, owner, basePath), cookie);
  for (const std::string& part : parts)
    if (!CheckNameComponent(part, nullptr)) return NotFoundPage(ctx.WebBase());

  std::optional<AlbumRecord> album = ctx.albums->FindByDir(account->id, parts[0]);
  if (!album) return NotFoundPage(ctx.WebBase());
  // "trip" without its slash is redirected to "trip/". This lets the relative links that AlbumPage
  // writes resolve inside the album.
  if (parts.size() == 1 && !trailingSlash) return HttpReply::Redirect(basePath + UrlEncode(album->serverDir) + "/");

  std::string keyFromPath;
  size_t next = 1;
  // A second part of the form "key-<value>" carries the album key in the path, as in
  // "trip/key-abc/images/a.jpg". next then points past it, at the kind.
  if (parts.size() > 1 && parts[1].rfind("key-", 0) == 0) {
    keyFromPath = parts[1].substr(4);
    next = 2;
  }
  if (parts.size() == next) {
    // A POST to a protected album's page is a login attempt. The name is checked only when the
    // album sets one; the password is always checked. Both comparisons run in constant time.
    if (req.method == "POST" && album->settings.secure) {
      bool nameOk = album->settings.secureName.empty() ||
                    ConstantTimeEquals(req.body.Get("login"), album->settings.secureName);
      bool passOk = ConstantTimeEquals(req.body.Get("password"), album->settings.securePass);
      if (!nameOk || !passOk) return PasswordForm(ctx, *album, "The name or the password is wrong.", 403);
      HttpReply redirect = HttpReply::Redirect(basePath + UrlEncode(album->serverDir) + "/");
      // A 303 makes the browser fetch the album page with GET. It then carries the new cookie,
      // whose value is the same album key that AlbumOpen compares.
      redirect.status = 303;
      redirect.headers.emplace_back("Set-Cookie", AlbumCookieName(*album) + "=" + ctx.AlbumKey(*album) +
                                                      "; Path=/; HttpOnly; SameSite=Lax");
      return redirect;
    }
    if (!AlbumOpen(ctx, req, *album, owner, keyFromPath))
      return WithCookie(PasswordForm(ctx, *album, "", 401), cookie);
    // Views are counted only for visitors who pass AlbumOpen, and only for the page itself, not
    // for its files.
    if (!owner) ctx.albums->CountView(album->id);
    return WithCookie(AlbumPage(ctx, *account, *album), cookie);
  }
  // A file of the album: <kind>/<file name>. Watermark patches hold the
  // pixels under the watermark and are never served as pages' files.
  if (parts.size() != next + 2 || trailingSlash) return NotFoundPage(ctx.WebBase());
  // Only the four file kinds are served, each from its own folder of the album.
  const std::string& kind = parts[next];
  const std::string& file = parts[next + 1];
  if (kind != "images" && kind != "hdimages" && kind != "thumb" && kind != "video") return NotFoundPage(ctx.WebBase());
  // Files of a protected album need the same key or cookie as its page. They are refused with a
  // plain 403 page instead of the login form.
  if (!AlbumOpen(ctx, req, *album, owner, keyFromPath))
    return HttpReply::Html(HtmlPage("Protected album", "<p>This album is protected by a password.</p>", ctx.WebBase()),
                           403);
  std::string path = ctx.storage.KindFolder(account->id, album->id, kind) + file;
  if (Storage::FileLength(path) < 0) return NotFoundPage(ctx.WebBase());
  return HttpReply::File(path, ContentTypeFor(file));
}

}  // namespace service
