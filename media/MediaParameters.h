#pragma once
// The sizes and qualities of everything the program produces. Built-in
// defaults, which the service may override at start-up with its
// "photovideoparams.xml"; VIP values apply to VIP users. One process-wide
// set, read by the jobs on worker threads.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/CommandResult.h"

struct MediaParameterValues {
  int photoResolution = 1200;
  int photoResolutionVip = 1400;
  int sizeThumb = 100;
  int thumbQuality = 85;
  int photoQuality = 85;
  int photoQualityVip = 85;
  int videoQuality = 25;
  int videoQualityVip = 20;
  int videoResolution = 640;
  int videoResolutionVip = 640;
  int videoMaxArea = 307200;
  int videoBitrate = 560;
  int videoBitrateVip = 650;
  std::string x264Settings;

  MediaParameterValues();
};

extern const char kDefaultX264Settings[];

class CMediaParameters {
 public:
  // The VIP value when a user is logged in and is a VIP, or extended is set
  // and the account's privileges grant the extended limits.
  int PhotoResolution(bool extended = false) const;
  int PhotoQuality(bool extended = false) const;
  int VideoQuality(bool extended = false) const;
  int VideoResolution(bool extended = false) const;
  int VideoBitrate(bool extended = false) const;
  int ThumbSize() const;
  int ThumbQuality() const;
  int VideoMaxArea() const;
  std::string X264Settings() const;
  bool HdAllowed() const;

  MediaParameterValues Values() const;
  void SetValues(const MediaParameterValues& values);
  void Reset();

  // Takes the values of a "photoVideoParams" element: each numeric one only
  // when present, non-empty and inside its range. False (and nothing
  // changed) when the element is missing or empty.
  bool ApplyXml(std::string_view text);

 private:
  bool UseVip(bool extended) const;

  mutable std::mutex mutex_;
  MediaParameterValues values_;
};

// The program's parameters.
CMediaParameters& MediaParameters();

// How the parameters file is fetched: the raw HTTP transfer of a URL into
// text (the connection object's GetUrlToString).
using UrlTextFetcher = std::function<CommandResult(const std::string& url)>;

// Start-up: fetches updateFolderUrl + "photovideoparams.xml" and applies it;
// on any failure the defaults stay. True when the file was taken.
bool LoadMediaParameters(const UrlTextFetcher& fetch, const std::string& updateFolderUrl);

// The same through a connection of the program's HTTP manager from the
// service's update folder.
bool LoadMediaParameters();
