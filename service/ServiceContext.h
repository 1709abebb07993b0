#pragma once
// Everything a request handler of the service needs: the stores, the
// service's secret, the test knobs and the addresses it hands out.
#include <memory>
#include <mutex>
#include <string>

#include "service/Accounts.h"
#include "service/AlbumXml.h"
#include "service/Albums.h"
#include "service/Credentials.h"
#include "service/Database.h"
#include "service/ServiceOptions.h"
#include "service/Storage.h"
#include "service/TestKnobs.h"
#include "service/VideoUploads.h"

namespace service {

struct ServiceContext {
  ServiceOptions options;
  Database db;
  Storage storage;
  ServerSecret secret;
  TestKnobs knobs;
  std::unique_ptr<AccountStore> accounts;
  std::unique_ptr<AlbumStore> albums;
  std::unique_ptr<VideoUploads> uploads;
  std::string webHost;  // "localhost:47080": the host of every page address
  std::mutex picturesMutex;  // lazily drawn logos and banners

  // "http://" + webHost + "/"
  std::string WebBase() const;
  // The user's pages: "http://" + name + "." + webHost + "/"
  std::string UserBase(const std::string& userName) const;
  std::string AlbumPageUrl(const std::string& userName, const AlbumRecord& album) const;
  // Base of the album's files; a protected album's address carries a key so
  // that its owner's program can fetch the files without the album password.
  std::string PhotosUrl(const std::string& userName, const AlbumRecord& album) const;
  std::string VideosUrl(const std::string& userName, const AlbumRecord& album) const;
  // Keys that open a protected album, and an owner's own pages.
  std::string AlbumKey(const AlbumRecord& album) const;
  std::string OwnerKey(const Account& account) const;
};

}  // namespace service
