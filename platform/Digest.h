#pragma once
// Message digests through OpenSSL's EVP interface, as lower-case hexadecimal.
#include <string>
#include <string_view>

namespace platform {

std::string Md5Hex(std::string_view data);
std::string Sha256Hex(std::string_view data);

// MD5 of a whole file read in chunks; "" when the file cannot be read.
std::string Md5HexOfFile(const std::string& path);

}  // namespace platform
