#pragma once
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace okurova::bridge {

using json = nlohmann::json;

enum class ArgType { String, Boolean, Number, Object };

struct ArgSpec {
  std::string name;
  ArgType type;
};

// What a command answers: a JSON value, or one rejection string.
struct Outcome {
  bool ok = true;
  json value = nullptr;
  std::string error;

  static Outcome success(json v = nullptr) { return {true, std::move(v), {}}; }
  static Outcome failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

using Reply = std::function<void(Outcome)>;
// A handler answers exactly once, now or later (the full-screen commands wait for the
// window system); the next queued command starts only after that answer.
using Handler = std::function<void(const json& args, Reply reply)>;

// Rejection texts of the bridge itself.
namespace messages {
inline constexpr std::string_view kUnknownCommand = "Bilinmeyen komut: ";
inline constexpr std::string_view kNotAnObject = "Komut bağımsız değişkenleri bir nesne olmalı.";
inline constexpr std::string_view kMissingArgument = "Eksik bağımsız değişken: ";
inline constexpr std::string_view kWrongType = "Bağımsız değişkenin türü yanlış: ";
inline constexpr std::string_view kCommandFailed = "Komut çalıştırılamadı: ";
inline constexpr std::string_view kQueueFull = "Bekleyen komut sayısı çok fazla; komut çalıştırılmadı.";
}  // namespace messages

class CommandRegistry {
 public:
  // Calls waiting behind a running one; past this a call is rejected at once (the caller
  // learns it was not run, instead of the host running out of memory).
  static constexpr std::size_t kMaxQueued = 1024;

  void add(std::string name, std::vector<ArgSpec> args, Handler handler);
  // A command that answers later from a background task (the update check and download:
  // up to 15 s of network). It is checked like any other but does not wait in, or hold,
  // the queue; its handler must post its answer back to the event thread.
  void add_background(std::string name, std::vector<ArgSpec> args, Handler handler);
  bool has(std::string_view name) const;

  // Checks the call against the command's schema; nothing of the command runs when
  // the check fails. Calls run one at a time, in arrival order.
  void dispatch(const std::string& name, const json& args, Reply reply);

  // The rejection for a call, or an empty string when it may run.
  std::string check(const std::string& name, const json& args) const;

 private:
  struct Command {
    std::vector<ArgSpec> args;
    Handler handler;
    bool background = false;
  };
  struct Call {
    const Command* command;
    json args;
    Reply reply;
  };
  void pump();

  std::map<std::string, Command, std::less<>> commands_;
  std::deque<Call> queue_;
  bool running_ = false;  // a command has started and not answered yet
  bool pumping_ = false;  // pump() is on the stack: answers given meanwhile are taken by its loop
};

}  // namespace okurova::bridge
