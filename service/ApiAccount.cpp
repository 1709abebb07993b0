// Handlers of the account operations: sign-in, settings, details, account
// creation, e-mail, tickets, reports, catalogues and the watermark template.
#include <algorithm>

#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/Api.h"
#include "service/Catalogue.h"
#include "service/Records.h"
#include "service/SafeNames.h"
#include "service/SampleImages.h"
#include "service/ServiceLog.h"

namespace service {

namespace {

// Size limits checked before anything is stored. A request over a limit is refused with
// kErrBadRequest, and nothing is written.
constexpr size_t kMaxSettingBytes = 256 * 1024;
constexpr size_t kMaxMailBytes = 64 * 1024;
constexpr size_t kMaxRecipients = 50;
constexpr size_t kMaxReportBytes = 256 * 1024;
constexpr size_t kMaxReportFileBytes = 20 * 1024 * 1024;
// Sent to the client in the GetLogin answer as the "timeout" tag. It is only reported here and is
// not checked anywhere in this file.
constexpr int kSessionTimeoutMinutes = 30;

// Pins a 64-bit count into the int range. For example, a quota of 5,000,000,000 becomes
// 2147483647, and -3 becomes 0.
int ClampInt(int64_t value) {
  if (value > 0x7fffffff) return 0x7fffffff;
  if (value < 0) return 0;
  return static_cast<int>(value);
}

std::string Trim(const std::string& text) {
  constexpr const char* kSpace = " \t\r\n\v\f";
  return TrimLeft(TrimRight(text, kSpace), kSpace);
}

}  // namespace

// Dereferences call.account, so the dispatcher must have signed the caller in before this runs.
HttpReply GetLogin(ServiceContext& ctx, const ApiCall& call) {
  const Account& a = *call.account;
  std::string history;
  // Each earlier recipient address becomes its own emailHistory element, and all of them are
  // nested in the single emailA tag further down.
  for (const std::string& email : ctx.accounts->EmailHistory(a.id)) history += MakeTag("emailHistory", email);
  // The client takes the first element of each name anywhere in the answer,
  // so the account's own "name" and "description" come before the partner
  // list, whose entries reuse such names.
  std::string v;
  v += MakeTag("login", a.name);
  v += MakeTag("userID", IntToString(a.id));
  v += MakeTag("name", a.name);
  v += MakeTag("email", a.email);
  v += MakeTag("fullName", a.fullName);
  v += MakeTag("description", a.description);
  v += MakeTag("www", a.www);
  v += MakeTag("setting", a.setting);
  // Every GetLogin call issues a fresh session code through the accounts store. Ping later checks
  // codes against that same store.
  v += MakeTag("code", ctx.accounts->NewSessionCode(a.id));
  v += MakeTag("timeout", IntToString(kSessionTimeoutMinutes));
  // Quota and used size go through ClampInt, so values above the int range are reported as
  // 2147483647 and negative ones as 0.
  v += MakeTag("quota", IntToString(ClampInt(a.quota)));
  v += MakeTag("usedSize", IntToString(ClampInt(ctx.accounts->UsedSize(a.id))));
  v += MakeTag("emailA", history);
  v += MakeTag("userType", IntToString(a.userType));
  v += MakeTag("lang", IntToString(a.lang));
  v += MakeTag("watermarkWidth", IntToString(kWatermarkWidth));
  v += MakeTag("watermarkHeight", IntToString(kWatermarkHeight));
  v += MakeTag("userPageOrder", a.pageOrder);
  v += MakeTag("canPublishOnFB", a.canPublishFb ? "1" : "0");
  v += MakeTag("defaultWatermark", a.defaultWatermark ? "1" : "0");
  v += MakeTag("partners", PartnerListXml(ctx.db, ctx.WebBase()));
  LogInfo("GetLogin: " + a.name + " signed in from " + call.remote);
  return HttpReply::Ok(v);
}

// Sends back the stored settings text exactly as it is, wrapped only in the OK answer.
HttpReply GetSetting(ServiceContext&, const ApiCall& call) { return HttpReply::Ok(call.account->setting); }

// An empty or missing "setting" field passes the size check and is stored as an empty text.
HttpReply SetSetting(ServiceContext& ctx, const ApiCall& call) {
  std::string setting = call.form.Get("setting");
  if (setting.size() > kMaxSettingBytes)
    return HttpReply::Error("The settings text is larger than " + IntToString(kMaxSettingBytes) + " bytes.",
                            kErrBadRequest);
  if (!ctx.accounts->SetSetting(call.account->id, setting))
    return HttpReply::Error("The settings could not be stored.", kErrStorage);
  return HttpReply::Ok("");
}

// Only the "code" field is checked, against the accounts store's known codes. An unknown or empty
// code gets kErrNotFound, and a known one gets "alive".
HttpReply Ping(ServiceContext& ctx, const ApiCall& call) {
  std::string code = call.form.Get("code");
  if (!ctx.accounts->SessionCodeKnown(code)) return HttpReply::Error("The session code is not known.", kErrNotFound);
  return HttpReply::Ok("alive");
}

HttpReply GetInfo(ServiceContext& ctx, const ApiCall& call) {
  // Only 1029 selects the Czech texts. The default 1033, and any other value, gives the English
  // ones.
  int lang = static_cast<int>(call.form.GetInt("userLang", 1033));
  std::string caption = lang == 1029 ? "Co je nového ve službě" : "What is new in the service";
  std::string description = lang == 1029 ? "Alba nyní mohou obsahovat i videa ve vysokém rozlišení."
                                         : "Albums can now hold videos in high resolution.";
  std::string v;
  v += MakeTag("url", ctx.WebBase() + "novinky/");
  v += MakeTag("caption", caption);
  v += MakeTag("description", description);
  v += MakeTag("interval", "3600");
  return HttpReply::Ok(v);
}

// Name and email are trimmed but the password is passed on untouched. The answer is always OK and
// carries the store's result in the code tag, so a refused name or address is not sent as an error
// answer.
HttpReply CreateUser(ServiceContext& ctx, const ApiCall& call) {
  std::string name = Trim(call.form.Get("userName"));
  std::string email = Trim(call.form.Get("email"));
  std::string password = call.form.Get("password");
  int lang = static_cast<int>(call.form.GetInt("userLang", 1033));
  int64_t userId = 0;
  CreateUserCode code = ctx.accounts->Create(name, email, password, lang, &userId);
  std::string v = MakeTag("code", IntToString(code));
  // userID is added only when the account was actually created.
  if (code == kCreateOk) {
    v += MakeTag("userID", IntToString(userId));
    LogInfo("CreateUser: account " + name + " created");
  }
  return HttpReply::Ok(v);
}

// Like CheckUserMail below, this returns the store's numeric verdict in a code tag of an OK
// answer.
HttpReply CheckUserName(ServiceContext& ctx, const ApiCall& call) {
  return HttpReply::Ok(MakeTag("code", IntToString(ctx.accounts->CheckName(Trim(call.form.Get("userName"))))));
}

HttpReply CheckUserMail(ServiceContext& ctx, const ApiCall& call) {
  return HttpReply::Ok(MakeTag("code", IntToString(ctx.accounts->CheckEmail(Trim(call.form.Get("email"))))));
}

HttpReply SetUserDetails(ServiceContext& ctx, const ApiCall& call) {
  const Form& f = call.form;
  std::string fullName = f.Get("fullName");
  std::string description = f.Get("description");
  std::string www = f.Get("www");
  std::string pageOrder = f.Get("userPageOrder");
  // Limits in bytes: full name 200, description 10000, www 500, page order 40. Any one over its
  // limit refuses the whole request.
  if (fullName.size() > 200 || description.size() > 10000 || www.size() > 500 || pageOrder.size() > 40)
    return HttpReply::Error("A detail of the account is too long.", kErrBadRequest);
  // Any nonzero changePass asks for a password change. The new password must already be a digest,
  // which IsPasswordDigest checks.
  if (f.GetInt("changePass", 0) != 0) {
    std::string digest = f.Get("newPass");
    if (!IsPasswordDigest(digest))
      return HttpReply::Error("The new password must arrive as its MD5 digest.", kErrBadRequest);
    if (!ctx.accounts->SetPasswordDigest(call.account->id, digest))
      return HttpReply::Error("The new password could not be stored.", kErrStorage);
  }
  // The password is stored before the details. If SetDetails then fails, the new digest has
  // already been written.
  if (!ctx.accounts->SetDetails(call.account->id, fullName, description, www,
                                static_cast<int>(f.GetInt("langClient", 0)), pageOrder,
                                f.GetInt("defaultWatermark", 0) != 0))
    return HttpReply::Error("The account details could not be stored.", kErrStorage);
  // Echoes only the three text fields. Language, page order and the watermark flag are stored but
  // not returned.
  std::string v = MakeTag("fullName", fullName) + MakeTag("description", description) + MakeTag("www", www);
  return HttpReply::Ok(v);
}

HttpReply SendEmail(ServiceContext& ctx, const ApiCall& call) {
  const Form& f = call.form;
  std::string to = f.Get("mailTo");
  std::string subject = f.Get("mailSubject");
  std::string message = f.Get("mailMessage");
  std::vector<std::string> recipients;
  std::string current;
  for (char c : to + ";") {
    if (c == ';' || c == ',') {
      std::string address = Trim(current);
      current.clear();
      // Empty pieces, as from ";;" or a trailing comma, are skipped instead of refused.
      if (address.empty()) continue;
      // The first malformed address refuses the whole message, so nothing is stored.
      if (!IsValidEmail(address))
        return HttpReply::Error("\"" + address + "\" is not an e-mail address.", kErrBadRequest);
      if (std::find(recipients.begin(), recipients.end(), address) == recipients.end()) recipients.push_back(address);
    } else {
      current += c;
    }
  }
  // The recipient count limit applies after duplicates are removed.
  if (recipients.empty()) return HttpReply::Error("The message has no recipient.", kErrBadRequest);
  if (recipients.size() > kMaxRecipients)
    return HttpReply::Error("A message may go to at most " + IntToString(kMaxRecipients) + " recipients.",
                            kErrBadRequest);
  if (subject.size() > 1000 || message.size() > kMaxMailBytes)
    return HttpReply::Error("The message is too long.", kErrBadRequest);
  std::string joined;
  // Recipients are stored joined by ";" only, whatever separators the client used.
  for (const std::string& r : recipients) joined += (joined.empty() ? "" : ";") + r;
  // The sender is always the account's own address; the outbox never sends
  // in someone else's name.
  if (StoreMail(ctx.db, call.account->id, joined, subject, message, call.account->email) == 0)
    return HttpReply::Error("The message could not be stored.", kErrStorage);
  // The address history is extended only after the message was stored.
  ctx.accounts->AddEmailHistory(call.account->id, recipients);
  return HttpReply::Ok(MakeTag("sent", IntToString(static_cast<long long>(recipients.size()))));
}

HttpReply DeleteEmailAddress(ServiceContext& ctx, const ApiCall& call) {
  // An address that is not in the history gives removed 0, still inside an OK answer.
  bool removed = ctx.accounts->RemoveEmailHistory(call.account->id, Trim(call.form.Get("email")));
  return HttpReply::Ok(MakeTag("removed", removed ? "1" : "0"));
}

HttpReply GetLoginTicket(ServiceContext& ctx, const ApiCall& call) {
  std::string ticket = NewLoginTicket(ctx.db, call.account->id);
  if (ticket.empty()) return HttpReply::Error("No ticket could be issued.", kErrStorage);
  return HttpReply::Ok(ticket);
}

HttpReply SendBug(ServiceContext& ctx, const ApiCall& call) {
  const Form& f = call.form;
  const FormField* file = f.Find("soubor");
  // If a file is attached or "chyba" is present, the text comes from "chyba". Otherwise it comes
  // from "whatIsWrong", and a missing field gives an empty report.
  std::string report = file != nullptr || f.Has("chyba") ? f.Get("chyba") : f.Get("whatIsWrong");
  if (report.size() > kMaxReportBytes) return HttpReply::Error("The report is too long.", kErrBadRequest);
  if (file != nullptr && file->value.size() > kMaxReportFileBytes)
    return HttpReply::Error("The attached file is larger than 20 MB.", kErrBadRequest);
  std::string fileName;
  if (file != nullptr) {
    fileName = file->filename;
    // A file name that fails the name check is stored as "attachment" instead of refusing the
    // report.
    if (!CheckNameComponent(fileName, nullptr)) fileName = "attachment";
  }
  // Reports are accepted without sign-in, and they are stored under user 0 then.
  int64_t userId = call.account != nullptr ? call.account->id : 0;
  int64_t logId = StoreBugReport(ctx.db, userId, report, fileName);
  if (logId == 0) return HttpReply::Error("The report could not be stored.", kErrStorage);
  if (file != nullptr) {
    // The log number prefix keeps attachments of equal names apart. For example, report 42 with
    // "crash.txt" is stored as "42-crash.txt".
    std::string stored = IntToString(logId) + "-" + fileName;
    std::string error;
    // A failed write is only logged. The report row stays, the file is not linked to it, and the
    // client still gets the report number.
    if (Storage::WriteReplacing(ctx.storage.BugFolder(), stored, file->value, ctx.storage.BugFolder() + "tmp/", &error))
      SetBugReportFile(ctx.db, logId, stored);
    else
      LogError("SendBugFile: " + error);
  }
  LogInfo("Bug report " + IntToString(logId) + " received");
  return HttpReply::Ok(IntToString(logId));
}

HttpReply SendStat(ServiceContext& ctx, const ApiCall& call) {
  std::string uuid = call.form.Get("uuid");
  std::string statistic = call.form.Get("statistic");
  // The identifier must be 1 to 64 bytes long.
  if (uuid.empty() || uuid.size() > 64) return HttpReply::Error("The installation identifier is missing.", kErrBadRequest);
  if (statistic.size() > kMaxReportBytes) return HttpReply::Error("The statistics text is too long.", kErrBadRequest);
  // A zero return from the store means failure.
  if (StoreStatistic(ctx.db, uuid, statistic) == 0)
    return HttpReply::Error("The statistics could not be stored.", kErrStorage);
  return HttpReply::Ok("");
}

HttpReply GetCategory(ServiceContext& ctx, const ApiCall&) {
  return HttpReply::Ok(CategoryCatalogueXml(ctx.db, ctx.WebBase()));
}

HttpReply GetPartners(ServiceContext& ctx, const ApiCall&) {
  return HttpReply::Ok(PartnerListXml(ctx.db, ctx.WebBase()));
}

// The banners are the same for every album; the album number reads nothing.
HttpReply GetBanners(ServiceContext& ctx, const ApiCall&) {
  return HttpReply::Ok(BannerListXml(ctx.WebBase()));
}

// Returns the PNG template bytes directly, not an XML answer.
HttpReply GetWatermarkTemplate(ServiceContext&, const ApiCall&) {
  return HttpReply::Text(WatermarkPng(), "image/png");
}

}  // namespace service
