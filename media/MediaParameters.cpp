/*
 * Holds the photo and video tuning values in one process-wide object, starting from the defaults
 * of MediaParameterValues and updated from a photovideoparams.xml file fetched from the update
 * folder. ApplyXml copies each known element into its field only when the number lies within that
 * field's range. The per-user getters choose between the normal and the VIP value from the current
 * media user, and every read or write of the values goes through one mutex, so a reader sees the
 * values from before or after an update.
 */
#include "media/MediaParameters.h"

#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/XmlTags.h"
#include "media/MediaUser.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"

// Default encoder options; replaced as a whole when the file has a non-empty X264Settings element,
// and restored by Reset.
const char kDefaultX264Settings[] =
    "-coder 1 -flags +loop -cmp +chroma -partitions +parti8x8+parti4x4+partp8x8+partb8x8 -me_method hex "
    "-subq 6 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 -qcomp 0.6 "
    "-qmin 10 -qmax 51 -qdiff 4 -bf 3 -refs 2 -directpred 1 -trellis 1 -flags2 +bpyramid+mixed_refs+wpred";

MediaParameterValues::MediaParameterValues() : x264Settings(kDefaultX264Settings) {}

namespace {

struct Range {
  const char* element;
  // A pointer to member, so one table entry both names the element and writes the matching int
  // field.
  int MediaParameterValues::*field;
  int low, high;
};

// In the order the file is read.
const Range kRanges[] = {
    {"PhotoResolution", &MediaParameterValues::photoResolution, 700, 2400},
    {"PhotoResolutionVip", &MediaParameterValues::photoResolutionVip, 700, 2400},
    {"SizeThumb", &MediaParameterValues::sizeThumb, 64, 480},
    {"ThumbQuality", &MediaParameterValues::thumbQuality, 20, 100},
    {"PhotoQuality", &MediaParameterValues::photoQuality, 20, 100},
    {"PhotoQualityVip", &MediaParameterValues::photoQualityVip, 20, 100},
    {"VideoQuality", &MediaParameterValues::videoQuality, 10, 50},
    {"VideoQualityVip", &MediaParameterValues::videoQualityVip, 10, 50},
    {"VideoResolution", &MediaParameterValues::videoResolution, 480, 1600},
    {"VideoResolutionVip", &MediaParameterValues::videoResolutionVip, 480, 1600},
    {"VideoMaxArea", &MediaParameterValues::videoMaxArea, 64000, 1920000},
    {"VideoBitrate", &MediaParameterValues::videoBitrate, 240, 3200},
    {"VideoBitrateVip", &MediaParameterValues::videoBitrateVip, 240, 3200},
};

}  // namespace

// extended lets the extended-VIP flag count as well; a user who is not logged in gets the normal
// values.
bool CMediaParameters::UseVip(bool extended) const {
  MediaUser user = CurrentMediaUser();
  return user.loggedIn && (user.vip || (extended && user.extendedVip));
}

int CMediaParameters::PhotoResolution(bool extended) const {
  // The user is looked up before the mutex is taken, so CurrentMediaUser never runs under it.
  bool vip = UseVip(extended);
  std::lock_guard<std::mutex> lock(mutex_);
  return vip ? values_.photoResolutionVip : values_.photoResolution;
}

int CMediaParameters::PhotoQuality(bool extended) const {
  bool vip = UseVip(extended);
  std::lock_guard<std::mutex> lock(mutex_);
  return vip ? values_.photoQualityVip : values_.photoQuality;
}

int CMediaParameters::VideoQuality(bool extended) const {
  bool vip = UseVip(extended);
  std::lock_guard<std::mutex> lock(mutex_);
  return vip ? values_.videoQualityVip : values_.videoQuality;
}

int CMediaParameters::VideoResolution(bool extended) const {
  bool vip = UseVip(extended);
  std::lock_guard<std::mutex> lock(mutex_);
  return vip ? values_.videoResolutionVip : values_.videoResolution;
}

int CMediaParameters::VideoBitrate(bool extended) const {
  bool vip = UseVip(extended);
  std::lock_guard<std::mutex> lock(mutex_);
  return vip ? values_.videoBitrateVip : values_.videoBitrate;
}

int CMediaParameters::ThumbSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.sizeThumb;
}

int CMediaParameters::ThumbQuality() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.thumbQuality;
}

int CMediaParameters::VideoMaxArea() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.videoMaxArea;
}

std::string CMediaParameters::X264Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.x264Settings;
}

bool CMediaParameters::HdAllowed() const {
  MediaUser user = CurrentMediaUser();
  return user.loggedIn && user.hdAllowed;
}

MediaParameterValues CMediaParameters::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

void CMediaParameters::SetValues(const MediaParameterValues& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = values;
}

void CMediaParameters::Reset() { SetValues(MediaParameterValues {}); }

bool CMediaParameters::ApplyXml(std::string_view text) {
  std::string params = GetTag(text, "photoVideoParams");
  // Without the photoVideoParams element nothing changes and false is returned; with it the result
  // is true even when no element inside was usable.
  if (params.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Range& range : kRanges) {
    std::string value = GetTag(params, range.element);
    // An empty or missing element keeps the current value.
    if (value.empty()) continue;
    int number = ParseDecimal(value);
    // Bounds are inclusive: SizeThumb 480 is taken, while 481 is traced and the old value kept.
    if (number >= range.low && number <= range.high) {
      values_.*range.field = number;
    } else {
      WriteTrace(kTraceWarning, static_cast<int>(value.size()),
                 "Media parameter %s = %s lies outside %d..%d, kept %d\n", range.element, value.c_str(),
                 range.low, range.high, values_.*range.field);
    }
  }
  std::string x264 = GetTag(params, "X264Settings");
  if (!x264.empty()) values_.x264Settings = x264;
  return true;
}

CMediaParameters& MediaParameters() {
  // A function-local static, created on first use; C++ makes that creation thread-safe.
  static CMediaParameters parameters;
  return parameters;
}

bool LoadMediaParameters(const UrlTextFetcher& fetch, const std::string& updateFolderUrl) {
  if (!fetch) return false;
  // The file name is appended directly, so updateFolderUrl must end with its separator.
  std::string url = updateFolderUrl + "photovideoparams.xml";
  CommandResult answer = fetch(url);
  if (!answer.Succeeded()) {
    TraceText(kTraceWarning, "Media parameters not loaded from " + url + ": " + answer.errorText);
    return false;
  }
  // A failed fetch and a file without the element are both traced and give false, leaving the
  // values as they were.
  if (!MediaParameters().ApplyXml(answer.value)) {
    TraceText(kTraceWarning, "Media parameters: no photoVideoParams element in " + url);
    return false;
  }
  return true;
}

bool LoadMediaParameters() {
  ConnectionPtr connection = HttpManager().CreateConnection();
  // connection is captured by reference; it lives until the call returns, and the fetcher is only
  // used during that call.
  return LoadMediaParameters([&](const std::string& url) { return connection->GetUrlToString(url); },
                             UpdateFolderUrl());
}
