#include "server/Partners.h"

#include <unistd.h>

#include "app/Files.h"
#include "app/Trace.h"
#include "app/XmlTags.h"
#include "server/Hosts.h"
#include "server/HttpConnect.h"

PartnerList& Partners() {
  static PartnerList list;
  return list;
}

void PartnerList::ParsePartnerList(std::string_view text) {
  if (text.empty()) return;
  raw_ = text;
  partners_.clear();
  for (const std::string& element : GetTagList(text, "partner")) {
    PartnerInfo partner;
    partner.partnerID = GetTagInt(element, "partnerID");
    partner.flag = GetTagInt(element, "flag");
    partner.name = GetTag(element, "name");
    partner.desc = GetTag(element, "desc");
    partner.url = GetTag(element, "url");
    if (partner.partnerID > 0) partners_.push_back(std::move(partner));
    else TraceText(kTraceWarning, "Partner \"" + partner.name + "\" skipped: its partnerID is not above 0");
  }
}

void PartnerList::PreparePartnerLogos(CHttpConnect& connection, const std::string& userName) {
  for (PartnerInfo& partner : partners_) {
    std::string path = PartnerLogoLocalPath(userName, partner.partnerID);
    // A logo that cannot be fetched is simply not drawn; one that broke off
    // half way is removed, so that neither this run nor a later one draws it.
    CommandResult result = connection.DownloadFile(PartnerLogoUrl(partner.partnerID), path, nullptr, "");
    if (!result.Succeeded()) ::unlink(path.c_str());
    partner.logoPath = result.Succeeded() && FileSize(path) > 0 ? path : std::string();
  }
}
