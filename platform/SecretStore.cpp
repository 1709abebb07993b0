/*
 * Turns a named secret into text fit for a settings file, and back. ProtectSecret prefers the
 * Secret Service: it stores the secret under the attribute entry=name and returns only a marker.
 * Otherwise it seals the secret with XChaCha20-Poly1305 under a per-user key file, uses the name
 * as associated data, and returns prefixed base64. UnprotectSecret and ForgetSecret choose their
 * path by the prefix. The key is created only on the sealing path.
 */
#include "platform/SecretStore.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace platform {
namespace {

// Both prefixes mark protected values; text without either prefix passes through UnprotectSecret
// unchanged.
constexpr std::string_view kFilePrefix = "zsec1:";
constexpr std::string_view kKeyringPrefix = "zsec-keyring:";
constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

const SecretSchema* Schema() {
  // The schema is static so the pointer handed to libsecret stays valid; items are matched by the
  // single string attribute "entry".
  static const SecretSchema schema = {
      "net.zorvo.Secret", SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The Secret Service is used only when a session bus is configured and the
// service's name is owned right now; asking otherwise could start programs or
// wait for time-outs.
bool KeyringAvailable() {
  // ZORVO_SECRET_STORE=file forces the key-file path for new secrets.
  if (const char* forced = std::getenv("ZORVO_SECRET_STORE"); forced && std::string_view(forced) == "file")
    return false;
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // Asks the bus daemon whether anyone owns the service name, with a 2000 ms time-out; any error
  // counts as not owned.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, &error);
  bool owned = false;
  if (reply != nullptr) {
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    owned = has;
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return owned;
}

std::string KeyPath() {
  std::string dir = DataDir();
  return dir.empty() ? std::string() : dir + "secret.key";
}

// Loads the per-user key, creating it on first use. Creation writes a private
// temporary file and links it into place, so two processes racing here end up
// with the same key and nobody reads a half-written one.
std::optional<std::vector<unsigned char>> LoadKey(bool create) {
  // The mutex orders threads of this process; the link step below orders separate processes.
  static std::mutex mutex;
  std::lock_guard<std::mutex> guard(mutex);
  std::string path = KeyPath();
  if (path.empty()) return std::nullopt;
  std::string content;
  if (!ReadFile(path, content)) {
    if (!create || !EnsurePrivateDir(DataDir())) return std::nullopt;
    std::vector<unsigned char> key(kKeyBytes);
    randombytes_buf(key.data(), key.size());
    // The pid in the staged name keeps concurrent creators from writing the same file.
    std::string staged = path + "." + std::to_string(::getpid()) + ".new";
    std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
    if (!WriteFileAtomically(staged, staged + ".tmp", bytes, 0600, nullptr)) return std::nullopt;
    // link fails when secret.key already exists. A process that loses the race therefore drops its
    // own key and reads the winner's. The staged name is removed either way.
    int linked = ::link(staged.c_str(), path.c_str());
    ::unlink(staged.c_str());
    if (linked == 0) return key;
    if (!ReadFile(path, content)) return std::nullopt;
  }
  // A file of any other length is rejected rather than used as a key.
  if (content.size() != kKeyBytes) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
  return std::vector<unsigned char>(content.begin(), content.end());
}

std::optional<std::string> SealWithFileKey(std::string_view name, std::string_view secret) {
  auto key = LoadKey(true);
  if (!key) return std::nullopt;
  // The layout is the nonce, then the ciphertext and tag. A 5-byte secret makes 24 + 5 + 16 = 45
  // bytes, which encode as 60 base64 characters.
  std::vector<unsigned char> box(kNonceBytes + secret.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  randombytes_buf(box.data(), kNonceBytes);
  unsigned long long cipherLength = 0;
  // The name is the associated data, so the value fails to open under any other name.
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      box.data() + kNonceBytes, &cipherLength, reinterpret_cast<const unsigned char*>(secret.data()),
      secret.size(), reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr,
      box.data(), key->data());
  box.resize(kNonceBytes + cipherLength);
  // The encoded length counts the terminating zero, which the resize below trims off.
  std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return std::string(kFilePrefix) + text;
}

std::optional<std::string> OpenWithFileKey(std::string_view name, std::string_view encoded) {
  std::vector<unsigned char> box(encoded.size());
  size_t boxLength = 0;
  // Decoded data is never longer than its base64 text, so encoded.size() bytes suffice. The
  // minimum length keeps the subtractions below from wrapping.
  if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxLength,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      boxLength < kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
    return std::nullopt;
  // Opening never creates a key; without the key file the value cannot be opened.
  auto key = LoadKey(false);
  if (!key) return std::nullopt;
  std::string plain(boxLength - kNonceBytes, '\0');
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
          box.data() + kNonceBytes, boxLength - kNonceBytes,
          reinterpret_cast<const unsigned char*>(name.data()), name.size(), box.data(),
          key->data()) != 0)
    return std::nullopt;
  plain.resize(plainLength);
  return plain;
}

bool StoreInKeyring(std::string_view name, std::string_view secret) {
  // The copies give the C calls zero-terminated strings.
  std::string entry(name), value(secret), label = "zorvo: " + entry;
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                           value.c_str(), nullptr, &error, "entry", entry.c_str(),
                                           nullptr);
  g_clear_error(&error);
  return ok;
}

bool SodiumReady() {
  // sodium_init runs once, and each sodium path checks this before it uses the library.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool IsProtectedForm(std::string_view stored) {
  return stored.starts_with(kFilePrefix) || stored.starts_with(kKeyringPrefix);
}

std::optional<std::string> ProtectSecret(std::string_view name, std::string_view secret) {
  // An empty secret stays empty. That is not a protected form, so it reads back unchanged.
  if (secret.empty()) return std::string();
  // A secret holding a zero byte cannot pass through the keyring's C strings.
  if (secret.find('\0') == std::string_view::npos && KeyringAvailable() &&
      StoreInKeyring(name, secret))
    return std::string(kKeyringPrefix) + "1";
  if (!SodiumReady()) return std::nullopt;
  return SealWithFileKey(name, secret);
}

std::optional<std::string> UnprotectSecret(std::string_view name, std::string_view stored) {
  if (stored.starts_with(kFilePrefix)) {
    if (!SodiumReady()) return std::nullopt;
    return OpenWithFileKey(name, stored.substr(kFilePrefix.size()));
  }
  if (stored.starts_with(kKeyringPrefix)) {
    // Only the bus variable is checked here, not whether the service owns its name.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return std::nullopt;
    std::string entry(name);
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "entry", entry.c_str(), nullptr);
    g_clear_error(&error);
    if (value == nullptr) return std::nullopt;
    std::string result(value);
    secret_password_free(value);
    return result;
  }
  return std::string(stored);
}

void ForgetSecret(std::string_view name, std::string_view stored) {
  // Sealed file values keep nothing outside themselves, so only keyring items are cleared.
  if (!stored.starts_with(kKeyringPrefix) || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  std::string entry(name);
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, "entry", entry.c_str(), nullptr);
  g_clear_error(&error);
}

}  // namespace platform
