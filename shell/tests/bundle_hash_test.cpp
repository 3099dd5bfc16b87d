// The packer's hash of the script bundle, against published SHA-256 answers: the policy admits
// the bundle by this text alone, so an encoding slip (hex for Base64, a missing pad) blocks the app.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Creating the parent directories lets nested paths such as pages/assets be written into a fresh
// tree.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct KnownAnswer {
  const char* name;
  std::string bundle;
  const char* source;
};

TEST(BundleHash, ThePackerWritesThePublishedDigestInBase64) {
  const KnownAnswer cases[] = {
      {"abc", "abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "'sha256-JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE='"},
      {"a million a", std::string(1'000'000, 'a'), "'sha256-zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA='"},
  };
  // The process id keeps concurrent runs apart. The tree is wiped before each case so that no file
  // from one case leaks into the next.
  const fs::path work = fs::temp_directory_path() / ("bundle-hash-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    fs::remove_all(work);
    write(work / "pages/index.html", "<!doctype html><title>x</title>");
    write(work / "pages/assets/index-x.js", c.bundle);
    const fs::path out = work / "assets.cpp";
    // MORLESK_PACK_ASSETS holds the packer's path; the packer's own output is discarded and only
    // its exit status and written file are checked.
    const std::string command = std::string("'") + MORLESK_PACK_ASSETS + "' '" + (work / "pages").string() + "' '" +
                                out.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
    const std::string source = read(out);
    // The generated source must contain the record text exactly, including the single quotes
    // around the sha256 token.
    EXPECT_NE(source.find(std::string("{HashTag::Script, \"") + c.source + "\"}"), std::string::npos)
        << c.name << ": no record with " << c.source;
  }
  fs::remove_all(work);
}

}  // namespace
