#pragma once
// What the media code needs to know about the logged-in account. The user
// session installs a source when it starts; without one nobody is logged in.
// The source is called from worker threads too, so it must only read.
#include <functional>
#include <string>

struct MediaUser {
  bool loggedIn = false;
  std::string name;              // the account's name: album owner and user folder
  bool vip = false;              // account type 111
  bool extendedVip = false;      // the account's privileges grant the extended VIP limits
  bool hdAllowed = false;        // the account may send HD copies
  bool useExifName = false;      // take item names from the photo's metadata
  bool useExifDesc = false;      // take item descriptions from the photo's metadata
  bool defaultWatermark = false; // new photos get a watermark
  bool canPublishOnFB = false;   // the account publishes albums to its social-network page
};

constexpr int kVipUserType = 111;

using MediaUserSource = std::function<MediaUser()>;

// Installs (or, with an empty function, removes) the source.
void SetMediaUserSource(MediaUserSource source);
MediaUser CurrentMediaUser();

// The user's folder of prepared files: the work folder + the user's name +
// "/" ("" when nobody is logged in).
std::string CurrentUserDir();
