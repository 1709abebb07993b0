#include "server/SessionServicesHttp.h"

#include "app/XmlTags.h"
#include "server/CategoryCatalogue.h"
#include "server/HttpConnect.h"
#include "server/Partners.h"

SessionServicesHttp::SessionServicesHttp(CHttpConnect& connection, CategoryCatalogue& categories,
                                         PartnerList& partners)
    : connection_(connection), categories_(categories), partners_(partners) {}

CommandResult SessionServicesHttp::GetLogin(const std::string& email, const std::string& passwordDigest) {
  CommandResult result = connection_.GetLogin(email, passwordDigest);
  userName_ = result.Succeeded() ? GetTag(result.value, "name") : std::string();
  return result;
}

CommandResult SessionServicesHttp::SetSetting(const std::string& name, const std::string& passwordDigest,
                                              const std::string& setting) {
  return connection_.SetSetting(name, passwordDigest, setting);
}

CommandResult SessionServicesHttp::SetUserDetails(const UserDetails& d) {
  return connection_.SetUserDetails(d.name, d.passwordDigest, d.userID, d.fullName, d.description, d.www,
                                    d.language, d.newPassword, d.changePassword, d.pageOrder,
                                    d.defaultWatermark);
}

CommandResult SessionServicesHttp::GetInfo(const std::string& name, const std::string& passwordDigest,
                                           int language) {
  return connection_.GetInfo(name, passwordDigest, language);
}

void SessionServicesHttp::BuildPartners(const std::string& partnersXml) { partners_.ParsePartnerList(partnersXml); }

void SessionServicesHttp::PreparePartnerImages() { partners_.PreparePartnerLogos(connection_, userName_); }

void SessionServicesHttp::LoadCategories(const std::string& name, const std::string& passwordDigest,
                                         int userID, int language) {
  categories_.LoadCategories(connection_, name, passwordDigest, userID, language);
}
