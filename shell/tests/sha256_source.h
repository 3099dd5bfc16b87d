#pragma once

#include <openssl/evp.h>

#include <string>

namespace morlesk {

// The policy source that admits exactly this text, worked out apart from the shell's own code.
inline std::string sha256_source(const std::string& data) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[45];
  EVP_EncodeBlock(base64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

}  // namespace morlesk
