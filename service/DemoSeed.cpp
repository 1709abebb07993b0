/*
 * Creates accounts from the command line and fills the demo account. AddAccount either creates an
 * account or, when the e-mail is already registered, overwrites that account's password. SeedDemo
 * calls it with the fixed demo credentials and then builds one album, but only when the account
 * has none. It draws up to four sample JPEGs with thumbnails into the album's storage folders and
 * writes their item XML through the album store. An album is still stored when drawing fails, just
 * with fewer items or none.
 */
#include "service/DemoSeed.h"

#include <cctype>

#include "app/Files.h"
#include "app/TextFormat.h"
#include "app/XmlTags.h"
#include "service/SampleImages.h"
#include "service/SafeNames.h"
#include "service/ServiceLog.h"

namespace service {

namespace {

// Builds an account name from the part before '@': letters and digits are lower-cased, each run of
// other characters becomes one '-', trailing dashes are cut, and the result is at most 25
// characters. "John.Smith@x" gives "john-smith"; "a@x" is too short and becomes "user-a", and a
// reserved name gets the same prefix.
std::string NameFromEmail(const std::string& email) {
  std::string name;
  for (char c : email.substr(0, email.find('@'))) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) name += static_cast<char>(std::tolower(u));
    else if (!name.empty() && name.back() != '-') name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (name.size() > 25) name.resize(25);
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (name.size() < 2 || IsReservedUserName(name)) name = "user-" + name;
  return name;
}

// Turns a Create result into the reason shown after "cannot be added:"; any code not listed reads
// as a storage failure.
std::string CodeText(CreateUserCode code) {
  switch (code) {
    case kNickEmpty: return "the account name is empty";
    case kNickFormat: return "the account name must be 2 to 25 letters, digits or \"-\"";
    case kNickUsed: return "the account name is taken";
    case kEmailEmpty: return "the e-mail address is empty";
    case kEmailFormat: return "the e-mail address is not valid";
    case kEmailUsed: return "the e-mail address belongs to another account";
    case kPasswordEmpty: return "the password is empty";
    case kPasswordFormat: return "the password holds characters that are not allowed";
    default: return "the account could not be stored";
  }
}

// Builds the tab-indented tags of one item; the original size repeats the stored size because a
// sample has no larger original.
std::string SampleItemXml(const std::string& fileName, const std::string& name, int index, int64_t size, int width,
                          int height, const std::string& gps) {
  std::string xml;
  auto field = [&](const char* tag, const std::string& value) { xml += "\t" + MakeTag(tag, value); };
  field("name", name);
  field("desc", "");
  field("fileName", fileName);
  field("autorID", "");
  field("fileSize", IntToString(size));
  field("fileSizeOriginal", IntToString(size));
  field("width", IntToString(width));
  field("height", IntToString(height));
  field("index", IntToString(index));
  field("exif", "<CameraModel>Sample</CameraModel>");
  field("GPS", gps);
  field("public", "1");
  field("rotate", "0");
  field("OriginalCode", "0");
  field("fileFullName", "");
  field("type", "photo");
  field("isVideo", "0");
  field("isHdPhoto", "0");
  field("hasWatermark", "0");
  return xml;
}

}  // namespace

bool AddAccount(ServiceContext& ctx, const NewAccount& account, std::string* error) {
  // The derived name is used only when a new account is created; an existing account keeps its own
  // name.
  std::string name = account.name.empty() ? NameFromEmail(account.email) : account.name;
  if (std::optional<Account> existing = ctx.accounts->Find(account.email)) {
    // When the given name differs from the existing account's name, the call is refused; the
    // account is neither renamed nor has its password set.
    if (!account.name.empty() && existing->name != account.name) {
      if (error != nullptr)
        *error = "The e-mail address " + account.email + " belongs to the account " + existing->name + ".";
      return false;
    }
    // The command line is authoritative for the password of an account it names.
    if (ctx.accounts->SetPasswordDigest(existing->id, PasswordDigestOf(account.password))) return true;
    if (error != nullptr) *error = "The password of " + account.email + " cannot be stored.";
    return false;
  }
  int64_t id = 0;
  CreateUserCode code = ctx.accounts->Create(name, account.email, PasswordDigestOf(account.password), 1033, &id);
  if (code != kCreateOk) {
    if (error != nullptr) *error = "The account " + account.email + " cannot be added: " + CodeText(code) + ".";
    return false;
  }
  LogInfo("Account " + name + " <" + account.email + "> added");
  return true;
}

bool SeedDemo(ServiceContext& ctx, std::string* error) {
  NewAccount demo {kDemoEmail, kDemoPassword, kDemoName};
  if (!AddAccount(ctx, demo, error)) return false;
  std::optional<Account> account = ctx.accounts->Find(kDemoEmail);
  if (!account) return false;
  // Any album on the demo account ends seeding here, so a later start does not add a second sample
  // album.
  if (!ctx.albums->List(account->id).empty()) return true;
  ctx.accounts->SetDetails(account->id, "Demo User", "Sample albums of the demo account.", "", 0, "createDateDesc", false);

  AlbumSettings settings;
  settings.name = "Sample album";
  settings.desc = "A few photos drawn for the demo.";
  settings.serverDir = "Sample_album";
  settings.maxSizeImage = 1200;
  settings.maxSizeThumb = 100;
  settings.category = "1";
  settings.thumbName = "photo1.jpg";
  settings.startDate = "2024-05-01 10:00:00";
  settings.endDate = "2024-05-03 18:30:00";
  // Create fills error itself; an id of zero ends seeding.
  int64_t albumId = ctx.albums->Create(account->id, settings.serverDir, settings, {}, error);
  if (albumId == 0) return false;

  struct Sample {
    const char* name;
    int width;
    int height;
    const char* gps;
  };
  const Sample samples[] = {
      {"Morning", 800, 600, "POINT(16.6068371 49.1950602)"},
      {"Patterns", 800, 600, ""},
      {"Colours", 600, 800, ""},
      {"Evening", 800, 600, "POINT(14.4212535 50.0874654)"},
  };
  std::vector<ItemInput> items;
  std::string drawError;
  int index = 0;
  for (const Sample& sample : samples) {
    ++index;
    std::string fileName = "photo" + IntToString(index) + ".jpg";
    std::string images = ctx.storage.KindFolder(account->id, albumId, "images");
    std::string thumbs = ctx.storage.KindFolder(account->id, albumId, "thumb");
    Storage::MakeFolder(images);
    Storage::MakeFolder(thumbs);
    // Thumbnails keep the aspect ratio within 100 pixels: 800x600 gives 100x75, and 600x800 gives
    // 75x100.
    int thumbW = sample.width >= sample.height ? 100 : 100 * sample.width / sample.height;
    int thumbH = sample.width >= sample.height ? 100 * sample.height / sample.width : 100;
    // The first failed drawing ends the loop. Samples drawn before it are kept, and drawError
    // holds the reason for the warning below.
    if (!MakeSampleJpeg(images + fileName, sample.width, sample.height, index - 1, &drawError) ||
        !MakeSampleJpeg(thumbs + fileName, thumbW, thumbH, index - 1, &drawError))
      break;
    ItemInput item;
    item.fileName = fileName;
    item.name = sample.name;
    item.index = index;
    item.xml = SampleItemXml(fileName, sample.name, index, FileSize(images + fileName), sample.width, sample.height,
                             sample.gps);
    items.push_back(item);
  }
  if (!drawError.empty()) LogWarning("Demo album without photos: " + drawError);
  // With no photos the album gets no cover image, because photo1.jpg was never written.
  if (items.empty()) settings.thumbName.clear();
  std::optional<AlbumRecord> album = ctx.albums->Get(albumId);
  // The record is read back after Create so that Apply works on what was actually stored.
  if (!album || !ctx.albums->Apply(*album, settings, items, 0, error)) return false;
  ctx.albums->RefreshSize(*album);
  LogInfo("Demo account " + std::string(kDemoEmail) + " with a sample album");
  return true;
}

}  // namespace service
