// Packs a page build's output directory into a C++ source file: every file
// Brotli-compressed under its key, identical files stored once, and the hash
// record of the script bundle for the content-security policy.
//
//   morlesk-pack-assets [--function NAME] <input-dir> <output.cpp>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Blob {
  std::string compressed;
  std::size_t size = 0;
};

struct Entry {
  std::string key;
  std::size_t blob = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The smallest window that holds the whole file keeps the decoder's ring buffer small.
int window_bits(std::size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

std::string compress(const std::string& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window_bits(data.size()), BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw PackError("Brotli compression failed");
  }
  out.resize(size);

  // Check the round trip here rather than discover a damaged page at run time.
  std::string back(data.size(), '\0');
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()), &back_size,
                              reinterpret_cast<std::uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != data.size() || back != data) {
    throw PackError("Brotli round trip failed");
  }
  return out;
}

// "'sha256-" + standard Base64 of the SHA-256 digest + "'"
std::string sha256_source(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    throw PackError("SHA-256 failed");
  }
  unsigned char base64[64];
  int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  std::string source = "'sha256-";
  source.append(reinterpret_cast<char*>(base64), static_cast<std::size_t>(written));
  source += '\'';
  return source;
}

// One byte inside a C++ string literal: printable ASCII as is, anything else as
// a three-digit octal escape (which, unlike \x, cannot swallow a following digit).
void put_escaped(std::string& out, unsigned char c) {
  static constexpr char kOctal[] = "01234567";
  if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
    out.push_back(static_cast<char>(c));
    return;
  }
  out += '\\';
  out += kOctal[(c >> 6) & 7];
  out += kOctal[(c >> 3) & 7];
  out += kOctal[c & 7];
}

// A long byte string as adjacent literals, one short line each.
void put_literal_lines(std::ostream& out, std::string_view bytes) {
  std::string line;
  for (unsigned char c : bytes) {
    put_escaped(line, c);
    if (line.size() >= 96) {
      out << "\n    \"" << line << '"';
      line.clear();
    }
  }
  if (!line.empty() || bytes.empty()) out << "\n    \"" << line << '"';
}

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) put_escaped(out, c);
  return out + '"';
}

struct Packed {
  std::vector<Blob> blobs;
  std::vector<Entry> entries;
  std::string bundle_key;
  std::string bundle_hash;
};

Packed pack(const fs::path& root) {
  if (!fs::is_directory(root)) throw PackError(root.string() + " is not a directory");

  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::string key = "/";
    key += item.path().lexically_relative(root).generic_string();
    files.emplace_back(std::move(key), item.path());
  }
  // Plain byte order, so the program can binary-search with string_view's <.
  std::sort(files.begin(), files.end());

  Packed packed;
  std::map<std::string, std::size_t> blob_of_content;
  std::vector<std::string> bundles;
  for (const auto& [key, path] : files) {
    std::string data = read_file(path);
    auto [it, fresh] = blob_of_content.try_emplace(data, packed.blobs.size());
    if (fresh) packed.blobs.push_back(Blob{compress(data), data.size()});
    packed.entries.push_back(Entry{key, it->second});

    if (key.starts_with("/assets/") && key.ends_with(".js")) {
      bundles.push_back(key);
      packed.bundle_hash = sha256_source(data);
    }
  }

  if (std::none_of(packed.entries.begin(), packed.entries.end(), [](const Entry& e) { return e.key == "/index.html"; })) {
    throw PackError(root.string() + " has no index.html: every request falls back to it");
  }
  if (bundles.size() != 1) {
    throw PackError(root.string() + " must hold exactly one script bundle under assets/, found " +
                    std::to_string(bundles.size()));
  }
  packed.bundle_key = bundles.front();
  return packed;
}

void write_source(std::ostream& out, const Packed& packed, const std::string& function) {
  out << "// Generated by morlesk-pack-assets. Do not edit.\n"
         "#include \"asset_set.h\"\n\n"
         "namespace morlesk {\nnamespace {\n\n";
  for (std::size_t i = 0; i < packed.blobs.size(); ++i) {
    out << "constexpr unsigned char kBlob" << i << "[] =";
    put_literal_lines(out, packed.blobs[i].compressed);
    out << ";\n\n";
  }
  out << "constexpr AssetEntry kEntries[] = {\n";
  for (const auto& e : packed.entries) {
    const auto& blob = packed.blobs[e.blob];
    out << "    {" << literal(e.key) << ", {kBlob" << e.blob << ", " << blob.compressed.size() << "}, " << blob.size
        << "},\n";
  }
  out << "};\n\n"
         "// The script bundle "
      << literal(packed.bundle_key)
      << ".\n"
         "constexpr HashRecord kGlobalHashes[] = {\n"
         "    {HashTag::Script, \""
      << packed.bundle_hash
      << "\"},\n"
         "};\n\n"
         "constexpr AssetSet kAssets{kEntries, kGlobalHashes, {}};\n\n"
         "}  // namespace\n\n"
         "const AssetSet& "
      << function << "() { return kAssets; }\n\n}  // namespace morlesk\n";
}

bool is_identifier(const std::string& s) {
  return !s.empty() && !std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string function = "embedded_assets";
  if (args.size() >= 2 && args[0] == "--function") {
    function = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 || !is_identifier(function)) {
    std::cerr << "usage: morlesk-pack-assets [--function NAME] <input-dir> <output.cpp>\n";
    return 2;
  }
  const fs::path input = args[0];
  const fs::path output = args[1];
  try {
    Packed packed = pack(input);

    // Write beside the target and rename, so a failed run never leaves a
    // half-written table that looks up to date.
    fs::path partial = output;
    partial += ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      if (!out) throw PackError("cannot write " + partial.string());
      write_source(out, packed, function);
      if (!out.flush()) throw PackError("cannot write " + partial.string());
    }
    fs::rename(partial, output);

    std::size_t raw = 0, stored = 0;
    for (const auto& b : packed.blobs) {
      raw += b.size;
      stored += b.compressed.size();
    }
    std::cout << "packed " << packed.entries.size() << " files (" << packed.blobs.size() << " distinct, " << raw
              << " -> " << stored << " bytes) from " << input.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "morlesk-pack-assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
