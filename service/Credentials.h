#pragma once
// Secrets of the service: the stored password hash (a slow, salted hash of
// the client's password digest, never the digest itself), random tokens,
// keyed digests for cookies and capability links, and a cache that spares a
// slow hash on every request of a signed-in client.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

// Initialises libsodium once; false when it cannot start.
bool InitCrypto();

// The client's password digest: MD5 as 32 lower-case hexadecimal digits.
bool IsPasswordDigest(const std::string& text);

// Slow salted hash (Argon2id) of the digest in libsodium's text form; "" on failure.
// Tests may switch to the smallest work factors (the hash stays salted, and
// verification reads the factors from each stored hash).
std::string HashPasswordDigest(const std::string& digest);
void SetFastPasswordHash(bool fast);
bool VerifyPasswordDigest(const std::string& storedHash, const std::string& digest);

// count random bytes as lower-case hexadecimal text.
std::string RandomHex(size_t count);

bool ConstantTimeEquals(const std::string& a, const std::string& b);

// The service's own key for keyed digests, kept in a file readable only by
// its owner and made on first start.
class ServerSecret {
 public:
  bool Load(const std::string& path, std::string* error);
  // Keyed digest (HMAC-SHA-256) of text as hexadecimal.
  std::string Sign(const std::string& text) const;

 private:
  std::string key_;
};

// Remembers which (account, digest) pairs verified recently, as keyed
// digests, so a client's parallel requests do not each pay the slow hash.
// Entries of an account are dropped when its password changes.
class CredentialCache {
 public:
  explicit CredentialCache(const ServerSecret& secret) : secret_(secret) {}
  bool Contains(int64_t userId, const std::string& storedHash, const std::string& digest);
  void Remember(int64_t userId, const std::string& storedHash, const std::string& digest);
  void Forget(int64_t userId);

 private:
  std::string Key(int64_t userId, const std::string& storedHash, const std::string& digest) const;
  const ServerSecret& secret_;
  std::mutex mutex_;
  std::unordered_map<std::string, int64_t> entries_;
};

}  // namespace service
