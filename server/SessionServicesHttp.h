#pragma once
// The user session's service calls over the program's HTTP connection, and
// the catalogues the session fills after login.
#include "app/UserSession.h"

class CHttpConnect;
class CategoryCatalogue;
class PartnerList;

class SessionServicesHttp : public SessionServices {
 public:
  // connection is used on the interface thread only, as the session is.
  SessionServicesHttp(CHttpConnect& connection, CategoryCatalogue& categories, PartnerList& partners);

  CommandResult GetLogin(const std::string& email, const std::string& passwordDigest) override;
  CommandResult SetSetting(const std::string& name, const std::string& passwordDigest,
                           const std::string& setting) override;
  CommandResult SetUserDetails(const UserDetails& details) override;
  CommandResult GetInfo(const std::string& name, const std::string& passwordDigest, int language) override;
  void BuildPartners(const std::string& partnersXml) override;
  void PreparePartnerImages() override;
  void LoadCategories(const std::string& name, const std::string& passwordDigest, int userID,
                      int language) override;

 private:
  CHttpConnect& connection_;
  CategoryCatalogue& categories_;
  PartnerList& partners_;
  std::string userName_;
};
