#pragma once
// The service's partners, listed in the login answer, with their logos.
#include <string>
#include <string_view>
#include <vector>

class CHttpConnect;

struct PartnerInfo {
  int partnerID = 0;
  std::string name;
  std::string desc;
  std::string url;
  int flag = 0;
  // The downloaded logo on disk; "" until a usable file is there. The header
  // band draws it.
  std::string logoPath;
};

class PartnerList {
 public:
  // An empty text keeps the list as it was; partners with an id of 0 or less are dropped.
  void ParsePartnerList(std::string_view text);
  // Downloads every partner's logo into the user's temporary folder.
  void PreparePartnerLogos(CHttpConnect& connection, const std::string& userName);

  const std::vector<PartnerInfo>& Partners() const { return partners_; }
  const std::string& RawText() const { return raw_; }

 private:
  std::string raw_;
  std::vector<PartnerInfo> partners_;
};

// The program's partner list.
PartnerList& Partners();
