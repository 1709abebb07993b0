#pragma once
// The server commands the album model calls while it opens an album. The
// album code asks for exactly these three; ConnectionAlbumServer carries
// them over a connection object with the session's credentials.
#include <string>

#include "app/CommandResult.h"

class CHttpConnect;

class AlbumServer {
 public:
  virtual ~AlbumServer() = default;
  virtual CommandResult GetAlbumPhotos(int albumId) = 0;
  virtual CommandResult GetUploadedFiles(const std::string& albumDirName) = 0;
  virtual CommandResult GetMissingVideos(int albumId) = 0;
};

// The logged-in account as the commands send it.
struct AlbumServerAccount {
  std::string userName;
  std::string userPass;  // the password digest
  int userId = 0;
};

class ConnectionAlbumServer : public AlbumServer {
 public:
  ConnectionAlbumServer(CHttpConnect& connection, AlbumServerAccount account)
      : connection_(connection), account_(std::move(account)) {}
  CommandResult GetAlbumPhotos(int albumId) override;
  CommandResult GetUploadedFiles(const std::string& albumDirName) override;
  CommandResult GetMissingVideos(int albumId) override;

 private:
  CHttpConnect& connection_;
  AlbumServerAccount account_;
};
