#pragma once
// The service's web site: the main host's pages, each account's pages on its
// own host name ("<user>.<web host>", or "/u/<user>/" on the main host), the
// album catalogue, the map page, and the files the client downloads.
#include <optional>
#include <string>

#include "service/Accounts.h"
#include "service/ServiceContext.h"
#include "service/WebRequest.h"

namespace service {

// rest is the path below the user's base ("" for the user's page); basePath
// is "/" on the user's host or "/u/<user>/" on the main host.
HttpReply HandleUserSite(ServiceContext& ctx, const WebRequest& req, const std::string& userName,
                         const std::string& rest, const std::string& basePath);
HttpReply HandleCataloguePage(ServiceContext& ctx, const WebRequest& req);
// Pages and files of the main host other than the client's endpoints.
HttpReply HandleSitePage(ServiceContext& ctx, const WebRequest& req);
HttpReply HandleMapPage(ServiceContext& ctx, const WebRequest& req);
// Language files, the update folder, partner logos and banners; nothing
// when the path is none of them.
std::optional<HttpReply> HandleStaticFile(ServiceContext& ctx, const WebRequest& req);
// Writes files.dat and photovideoparams.xml into the update folders when
// they are missing.
bool EnsureUpdateFolders(const ServiceContext& ctx, std::string* error);

// The account signed in on this host: a "k" query field from the sign-in
// page ("<account>-<key>"), or the cookie it leaves. With expected, only that
// account counts. *setCookie receives a Set-Cookie value when the key came
// in the query.
std::optional<Account> OwnerFromRequest(ServiceContext& ctx, const WebRequest& req, const Account* expected,
                                        std::string* setCookie);
std::string OwnerToken(const ServiceContext& ctx, const Account& account);

}  // namespace service
