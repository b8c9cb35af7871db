/*
 * Tests the installation identifier, which is made once, kept in a file in the data folder and
 * read again on each call, and the UTF-8 check beside it. Each identifier case works in a
 * DataFolder of its own, prepares the file or the environment, and then asks for the identifier. A
 * stored value that passes the rules is returned trimmed and left as it is on disk; one that fails
 * them is replaced by a new identifier.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "identity/installation_id.hpp"
#include "identity/utf8.hpp"
#include "vault_test_support.hpp"

using namespace okurova;
using okurova::testing::DataFolder;
using okurova::testing::mode_of;
using okurova::testing::read_file;
using okurova::testing::write_file;

namespace {

// The fixed 4 is the UUID version digit, and 8, 9, a or b is the variant digit that RFC 4122
// requires for random identifiers.
const std::regex kIdPattern("^lx-desktop-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

}  // namespace

TEST(InstallationId, IsMadeOnceWrittenWithoutLineEndAndReadBackEveryCall) {
  DataFolder dir;
  auto first = identity::read_or_create_installation_id();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(std::regex_match(first.value(), kIdPattern)) << first.value();
  // 11 characters of prefix and 36 of UUID make 47, which leaves no room for a line end.
  EXPECT_EQ(first.value().size(), 47u);
  const auto file = dir.path() / "installation.id";
  EXPECT_EQ(read_file(file), first.value());
  // The file is open to its owner alone, and so is the folder that holds it.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir.path()), 0700u);

  auto again = identity::read_or_create_installation_id();
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), first.value());

  // Nothing is cached: a value put in the file by hand is what the next call answers.
  const std::string other = "lx-desktop-00000000-0000-4000-8000-000000000000";
  // The value differs from the first one yet fits the rules, so an answer equal to it can only
  // have come from the file.
  write_file(file, other);
  EXPECT_EQ(identity::read_or_create_installation_id().value(), other);
}

TEST(InstallationId, StoredValuesAreTrimmedAcceptedOrReplaced) {
  struct Case {
    const char* name;
    std::string stored;
    const char* kept;  // the answer when the value is accepted, else null
  };
  // The prefix takes 11 bytes, so nine digits reach the accepted 20 and eight give the refused 19.
  // The length is taken after trimming. In the case with bad bytes the literal is split because a
  // hex escape would swallow the digits that follow it, and the zero-byte case passes its length
  // of 30 because the text would otherwise end at the zero.
  const Case cases[] = {
      {"surrounding white space", " \t lx-desktop-5d1c8a7e-3f7b-4c1e-9a2b-0c4d5e6f7a8b\r\n ",
       "lx-desktop-5d1c8a7e-3f7b-4c1e-9a2b-0c4d5e6f7a8b"},
      {"exactly 20 bytes", "lx-desktop-123456789", "lx-desktop-123456789"},
      {"prefix and four digits between spaces", "  lx-desktop-1234  ", nullptr},
      {"19 bytes", "lx-desktop-12345678", nullptr},
      {"other prefix", "xx-desktop-5d1c8a7e-3f7b-4c1e-9a2b-0c4d5e6f7a8b", nullptr},
      {"prefix in upper case", "LX-DESKTOP-5d1c8a7e-3f7b-4c1e-9a2b-0c4d5e6f7a8b", nullptr},
      {"empty", "", nullptr},
      {"only white space", "   \n", nullptr},
      {"not text", std::string("lx-desktop-\xff\xfe") + "5d1c8a7e-3f7b", nullptr},
      {"holds a zero byte", std::string("lx-desktop-5d1c8a7e\0-3f7b-4c1e", 30), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder dir;
    std::filesystem::create_directories(dir.path());
    const auto file = dir.path() / "installation.id";
    write_file(file, c.stored);
    auto id = identity::read_or_create_installation_id();
    ASSERT_TRUE(id) << id.error();
    // An accepted value must leave the file untouched, surrounding spaces included, while a
    // refused one must be overwritten with exactly the identifier that is returned.
    if (c.kept) {
      EXPECT_EQ(id.value(), c.kept);
      EXPECT_EQ(read_file(file), c.stored) << "an accepted value is not rewritten";
    } else {
      EXPECT_TRUE(std::regex_match(id.value(), kIdPattern)) << id.value();
      EXPECT_EQ(read_file(file), id.value());
    }
  }
}

TEST(InstallationId, FailuresNameTheStepAndTheSystemError) {
  struct Case {
    const char* name;
    void (*setup)(const DataFolder&);
    std::string expect_prefix;
  };
  // Each setup blocks a different step: a folder cannot be created beneath a plain file, a
  // relative path is not accepted as a data folder, and a directory with something inside stands
  // where the identifier file should go.
  const Case cases[] = {
      {"data folder under a file",
       [](const DataFolder& d) {
         write_file(d.root() / "plain-file", "x");
         setenv("OKUROVA_DATA_DIR", (d.root() / "plain-file" / "data").c_str(), 1);
       },
       "Uygulama veri klasörü hazırlanamadı: "},
      {"no usable home folder", [](const DataFolder&) { setenv("OKUROVA_DATA_DIR", "relative/data", 1); },
       "Uygulama veri klasörü açılamadı: "},
      {"identifier file cannot be replaced",
       [](const DataFolder& d) { std::filesystem::create_directories(d.path() / "installation.id" / "inner"); },
       "Kurulum kimliği kaydedilemedi: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder dir;
    // The setup needs the folder's paths, so it runs after the folder object exists and before the
    // identifier is requested.
    c.setup(dir);
    auto id = identity::read_or_create_installation_id();
    ASSERT_FALSE(id);
    EXPECT_TRUE(id.error().starts_with(c.expect_prefix)) << id.error();
    // The prefix alone would not help a user find the cause, so some text has to follow it.
    EXPECT_GT(id.error().size(), c.expect_prefix.size()) << "the system's error text follows";
  }
}

TEST(InstallationId, RandomUuidsAreVersion4AndDistinct) {
  // A set drops duplicates, so a final size of 2000 shows that no value came twice.
  std::set<std::string> seen;
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (int i = 0; i < 2000; ++i) {
    auto u = identity::random_uuid();
    ASSERT_TRUE(u);
    ASSERT_TRUE(std::regex_match(u.value(), uuid)) << u.value();
    seen.insert(u.value());
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The valid rows include the highest code point, U+10FFFF, and the invalid ones the first value
  // above it. Overlong forms are refused although they would decode to an ordinary character,
  // because one character must have one encoding.
  const Case cases[] = {
      {"", true},
      {"düz ASCII ve Türkçe: ğüşıöçĞÜŞİÖÇ", true},
      {"\xf0\x9f\x93\x96 kitap", true},          // four-byte sequence
      {"\xef\xbf\xbf", true},                    // U+FFFF
      {"\xf4\x8f\xbf\xbf", true},                // U+10FFFF
      {"\xc3", false},                           // cut short
      {"\xc0\xaf", false},                       // overlong "/"
      {"\xe0\x80\xaf", false},                   // overlong, three bytes
      {"\xed\xa0\x80", false},                   // surrogate U+D800
      {"\xf4\x90\x80\x80", false},               // above U+10FFFF
      {"\x80", false},                           // lone continuation
      {"a\xe2\x82", false},                      // cut short at the end
      {"\xe2\x28\xa1", false},                   // bad continuation
  };
  // PrintToString escapes the bytes, so a failing row can be read even when it is not valid text.
  for (const Case& c : cases) EXPECT_EQ(identity::valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}
