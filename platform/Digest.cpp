/*
 * Computes MD5 and SHA-256 digests of a buffer or a file with OpenSSL EVP contexts, each owned by
 * a unique_ptr that frees it on every return. Results pass through Finish and ToHex, and any
 * failing OpenSSL call yields an empty string.
 */
#include "platform/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace platform {
namespace {

using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string ToHex(const unsigned char* data, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // The high nibble comes first, so byte 0xA5 becomes "a5".
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
  }
  return hex;
}

std::string Finish(EVP_MD_CTX* ctx) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_DigestFinal_ex(ctx, md, &length) != 1) return {};
  return ToHex(md, length);
}

std::string DigestOf(const EVP_MD* type, std::string_view data) {
  MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), type, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1)
    return {};
  return Finish(ctx.get());
}

}  // namespace

std::string Md5Hex(std::string_view data) { return DigestOf(EVP_md5(), data); }

std::string Sha256Hex(std::string_view data) { return DigestOf(EVP_sha256(), data); }

std::string Md5HexOfFile(const std::string& path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The file is fed in 64 KiB chunks, so a large file is never held whole in memory.
  if (!file || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0)
    if (EVP_DigestUpdate(ctx.get(), buf, n) != 1) return {};
  // fread returns 0 both at end of file and on error; ferror tells them apart, so a read error
  // gives "" while an empty file gives the digest of no data.
  if (std::ferror(file.get())) return {};
  return Finish(ctx.get());
}

}  // namespace platform
