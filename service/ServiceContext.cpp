/*
 * Builds the addresses handed to clients from webHost. It also derives the keys that open
 * protected albums and owner pages by signing text with the service secret. Albums sit under the
 * owner's host name, and the file base of a secure album adds a key segment.
 */
#include "service/ServiceContext.h"

#include "app/TextFormat.h"
#include "service/FormData.h"

namespace service {

std::string ServiceContext::WebBase() const { return "http://" + webHost + "/"; }

std::string ServiceContext::UserBase(const std::string& userName) const {
  return "http://" + userName + "." + webHost + "/";
}

std::string ServiceContext::AlbumPageUrl(const std::string& userName, const AlbumRecord& album) const {
  return UserBase(userName) + UrlEncode(album.serverDir) + "/";
}

std::string ServiceContext::PhotosUrl(const std::string& userName, const AlbumRecord& album) const {
  std::string url = AlbumPageUrl(userName, album);
  if (album.settings.secure) url += "key-" + AlbumKey(album) + "/";
  return url;
}

std::string ServiceContext::VideosUrl(const std::string& userName, const AlbumRecord& album) const {
  return PhotosUrl(userName, album) + "video/";
}

std::string ServiceContext::AlbumKey(const AlbumRecord& album) const {
  // Because securePass is part of the signed text, changing the album password changes the key;
  // passHash has the same role for OwnerKey. Both keys are cut to 32 characters.
  return secret.Sign("album:" + IntToString(album.id) + ":" + album.settings.securePass).substr(0, 32);
}

std::string ServiceContext::OwnerKey(const Account& account) const {
  return secret.Sign("owner:" + IntToString(account.id) + ":" + account.passHash).substr(0, 32);
}

}  // namespace service
