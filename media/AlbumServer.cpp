/*
 * Forwards the three album commands to the connection, adding the stored account's name and
 * password digest. GetAlbumPhotos and GetUploadedFiles also send the user id; GetMissingVideos
 * does not.
 */
#include "media/AlbumServer.h"

#include "server/HttpConnect.h"

CommandResult ConnectionAlbumServer::GetAlbumPhotos(int albumId) {
  return connection_.GetAlbumPhotos(account_.userName, account_.userPass, account_.userId, albumId);
}

CommandResult ConnectionAlbumServer::GetUploadedFiles(const std::string& albumDirName) {
  return connection_.GetUploadedFiles(account_.userName, account_.userPass, account_.userId, albumDirName);
}

CommandResult ConnectionAlbumServer::GetMissingVideos(int albumId) {
  return connection_.GetMissingVideos(account_.userName, account_.userPass, albumId);
}
