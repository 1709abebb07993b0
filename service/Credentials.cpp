/*
 * Wraps libsodium for passwords and server secrets. Client digests of 32 lowercase hex characters
 * are stored as pwhash strings and verified against them. A 32-byte key kept in a file signs text
 * with HMAC-SHA256. CredentialCache keys successful sign-ins by that signature, so a repeat check
 * can skip the slow hash. InitCrypto must succeed before any other function here is used.
 */
#include "service/Credentials.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <vector>

#include "platform/AtomicFile.h"

namespace service {

namespace {

// sodium_bin2hex writes a terminating NUL, which needs the extra byte that is trimmed afterwards.
std::string ToHex(const unsigned char* data, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.resize(size * 2);
  return out;
}

constexpr size_t kSecretBytes = 32;
std::atomic<bool> gFastHash {false};
constexpr size_t kCacheLimit = 10000;

}  // namespace

bool InitCrypto() { return sodium_init() >= 0; }

bool IsPasswordDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void SetFastPasswordHash(bool fast) { gFastHash = fast; }

// The speed setting is read once per call, and fast mode uses libsodium's minimum limits. Returns
// an empty string when hashing fails.
std::string HashPasswordDigest(const std::string& digest) {
  char out[crypto_pwhash_STRBYTES];
  bool fast = gFastHash;
  if (crypto_pwhash_str(out, digest.data(), digest.size(),
                        fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool VerifyPasswordDigest(const std::string& storedHash, const std::string& digest) {
  // A stored string that is empty, or too long to fit with its NUL in crypto_pwhash_STRBYTES,
  // fails without being verified.
  if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(storedHash.c_str(), digest.data(), digest.size()) == 0;
}

// Produces 2*count hex characters.
std::string RandomHex(size_t count) {
  std::vector<unsigned char> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  return ToHex(bytes.data(), bytes.size());
}

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A file of exactly 32 bytes is reused. A missing, unreadable or wrong-sized file is replaced by a
// new random key, written through path.tmp with mode 0600.
bool ServerSecret::Load(const std::string& path, std::string* error) {
  std::string content;
  if (platform::ReadFile(path, content) && content.size() == kSecretBytes) {
    key_ = content;
    return true;
  }
  std::string fresh(kSecretBytes, '\0');
  randombytes_buf(fresh.data(), fresh.size());
  if (!platform::WriteFileAtomically(path, path + ".tmp", fresh, 0600, error)) return false;
  key_ = fresh;
  return true;
}

std::string ServerSecret::Sign(const std::string& text) const {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return ToHex(mac, sizeof mac);
}

// The stored hash is part of the key, so a changed password hash makes old entries miss.
std::string CredentialCache::Key(int64_t userId, const std::string& storedHash, const std::string& digest) const {
  return secret_.Sign("login:" + std::to_string(userId) + ":" + storedHash + ":" + digest);
}

bool CredentialCache::Contains(int64_t userId, const std::string& storedHash, const std::string& digest) {
  std::string key = Key(userId, storedHash, digest);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  return it != entries_.end() && it->second == userId;
}

void CredentialCache::Remember(int64_t userId, const std::string& storedHash, const std::string& digest) {
  std::string key = Key(userId, storedHash, digest);
  std::lock_guard<std::mutex> lock(mutex_);
  // At the limit the whole cache is emptied instead of evicting single entries.
  if (entries_.size() >= kCacheLimit) entries_.clear();
  entries_[key] = userId;
}

void CredentialCache::Forget(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second == userId) it = entries_.erase(it);
    else ++it;
  }
}

}  // namespace service
