// A writer killed at any point must leave a record that loads as the old or the new
// payload: never nothing, never a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "vault/vault.hpp"
#include "vault_test_support.hpp"

using namespace okurova;
using namespace okurova::vault;
using okurova::testing::DataFolder;
using okurova::testing::FakeStore;
namespace fs = std::filesystem;

namespace {

const std::string kNs = "progress-sync";

// Killing processes needs no real disk; memory-backed folders keep a thousand runs quick.
fs::path scratch_base() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// Text payloads of random length, mixing ASCII and Turkish letters.
std::string random_payload(std::mt19937_64& rng, std::size_t max_len) {
  static const char* const kPieces[] = {"a", "k", " ", "{", "\"", "1", "ğ", "ü", "ş", "ı", "İ", "ö", "ç"};
  std::uniform_int_distribution<std::size_t> len(0, max_len);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::string out;
  const std::size_t n = len(rng);
  while (out.size() < n) out += kPieces[pick(rng)];
  return out;
}

// Payload number k of the looping writer, rebuilt the same way by the checker.
std::string numbered_payload(std::uint64_t seed, int k) {
  std::mt19937_64 rng(seed * 1'000'003 + static_cast<std::uint64_t>(k));
  return "kayıt:" + std::to_string(k) + ";" + random_payload(rng, 20000);
}

int payload_number(const std::string& p) {
  if (!p.starts_with("kayıt:")) return -1;
  return std::stoi(p.substr(std::string("kayıt:").size()));
}

struct Boundary {
  WriteStep step;
  bool new_payload_expected;
};

}  // namespace

TEST(VaultCrash, WriterKilledAtEveryStepBoundaryLeavesOldOrNew) {
  DataFolder dir(scratch_base());
  FakeStore keys;
  Vault v(keys);
  ASSERT_TRUE(v.store(kNs, "başlangıç"));  // makes the identifier and the key the children inherit
  std::string current = "başlangıç";

  const Boundary boundaries[] = {
      {WriteStep::TmpHalfWritten, false}, {WriteStep::TmpWritten, false}, {WriteStep::PreviousCleared, false},
      {WriteStep::VaultBackedUp, false},  {WriteStep::Committed, true},   {WriteStep::Done, true},
  };
  // Boundaries in random order, so every state a kill leaves is also the starting
  // state of a write killed at each other boundary.
  std::mt19937_64 rng(20261218);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(boundaries) - 1);
  std::bernoulli_distribution clean_store(0.15);
  int kills = 0;
  for (int round = 0; round < 1200; ++round) {
    const Boundary& b = boundaries[pick(rng)];
    const std::string next = random_payload(rng, 70000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      v.set_step_hook([&](WriteStep s) {
        if (s == b.step) raise(SIGKILL);
      });
      (void)v.store(kNs, next);
      _exit(0);  // not reached when the hook fires
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
    ++kills;

    auto got = v.load(kNs);
    ASSERT_TRUE(got) << "round " << round << ": " << got.error();
    ASSERT_TRUE(got.value().has_value()) << "round " << round << " answered null";
    const std::string& expected = b.new_payload_expected ? next : current;
    ASSERT_EQ(*got.value(), expected) << "round " << round << " step " << static_cast<int>(b.step);
    current = *got.value();

    // Now and then a clean store runs on top of whatever the kill left behind.
    if (clean_store(rng)) {
      const std::string clean = random_payload(rng, 3000);
      ASSERT_TRUE(v.store(kNs, clean));
      current = clean;
    }
  }
  RecordProperty("kills", kills);
  std::cout << "[          ] writer killed " << kills << " times at step boundaries\n";
}

TEST(VaultCrash, WriterKilledAtRandomMomentsLeavesAWholeRecord) {
  DataFolder dir(scratch_base());
  FakeStore keys;
  Vault v(keys);
  std::string current = numbered_payload(0, 0);
  ASSERT_TRUE(v.store(kNs, current));

  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  int kills = 0;
  int advanced = 0;
  for (int round = 1; round <= 150; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 1;; ++k) (void)v.store(kNs, numbered_payload(round, k));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ++kills;

    auto got = v.load(kNs);
    ASSERT_TRUE(got) << "round " << round << ": " << got.error();
    ASSERT_TRUE(got.value().has_value()) << "round " << round << " answered null";
    const std::string& text = *got.value();
    // The record before this round, or one this round's writer finished, whole.
    if (text != current) {
      const int k = payload_number(text);
      ASSERT_GE(k, 1) << "round " << round;
      ASSERT_EQ(text, numbered_payload(round, k)) << "round " << round;
      ++advanced;
    }
    current = text;
  }
  EXPECT_GT(advanced, 0) << "no writer ever finished a record; the test proved nothing";
  std::cout << "[          ] writer killed " << kills << " times at random moments, " << advanced
            << " rounds moved to a newer record\n";
}
