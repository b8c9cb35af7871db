/*
 * Checks calls from the page against registered argument lists and runs their handlers. dispatch
 * starts background commands at once and queues the others, and pump then runs the queue one call
 * at a time, moving on when the current call has answered. The queue and its two flags have no
 * lock, so dispatch and the replies of queued commands must happen on one thread.
 */
#include "bridge/bridge.hpp"

#include <memory>

namespace okurova::bridge {
namespace {

bool matches(const json& v, ArgType t) {
  switch (t) {
    case ArgType::String: return v.is_string();
    case ArgType::Boolean: return v.is_boolean();
    case ArgType::Number: return v.is_number();
    case ArgType::Object: return v.is_object();
  }
  return false;
}

}  // namespace

void CommandRegistry::add(std::string name, std::vector<ArgSpec> args, Handler handler) {
  // A repeated name replaces the earlier command. Map nodes do not move, so the Command pointers
  // in queued calls survive later additions.
  commands_[std::move(name)] = Command{std::move(args), std::move(handler)};
}

void CommandRegistry::add_background(std::string name, std::vector<ArgSpec> args, Handler handler) {
  commands_[std::move(name)] = Command{std::move(args), std::move(handler), true};
}

bool CommandRegistry::has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::string CommandRegistry::check(const std::string& name, const json& args) const {
  const auto it = commands_.find(name);
  if (it == commands_.end()) return std::string(messages::kUnknownCommand) + name;
  if (!args.is_object()) return std::string(messages::kNotAnObject);
  // Only listed arguments are checked: extra ones pass, and an explicit null counts as missing.
  for (const ArgSpec& spec : it->second.args) {
    const auto v = args.find(spec.name);
    if (v == args.end() || v->is_null()) return std::string(messages::kMissingArgument) + spec.name;
    if (!matches(*v, spec.type)) return std::string(messages::kWrongType) + spec.name;
  }
  return {};
}

void CommandRegistry::dispatch(const std::string& name, const json& args, Reply reply) {
  if (std::string why = check(name, args); !why.empty()) {
    reply(Outcome::failure(std::move(why)));
    return;
  }
  const Command& command = commands_.find(name)->second;
  if (command.background) {
    // The flag is shared because std::function copies its target; every copy must see that an
    // answer was given, as when a handler replies and then throws.
    auto answered = std::make_shared<bool>(false);
    Reply once = [answered, reply = std::move(reply)](Outcome o) {
      if (*answered) return;
      *answered = true;
      reply(std::move(o));
    };
    try {
      command.handler(args, once);
    } catch (const std::exception& e) {
      once(Outcome::failure(std::string(messages::kCommandFailed) + e.what()));
    }
    return;
  }
  if (queue_.size() >= kMaxQueued) {
    reply(Outcome::failure(std::string(messages::kQueueFull)));
    return;
  }
  // The arguments are copied because the call may wait longer than the caller's object lives.
  queue_.push_back(Call{&command, args, std::move(reply)});
  pump();
}

// Runs queued calls in a loop, never by recursion: a command that answers at once (or a
// reply that queues the next call) hands back to this loop, so any number of queued
// calls uses one stack frame.
void CommandRegistry::pump() {
  if (pumping_) return;
  pumping_ = true;
  while (!running_ && !queue_.empty()) {
    running_ = true;
    Call call = std::move(queue_.front());
    queue_.pop_front();
    auto answered = std::make_shared<bool>(false);
    Reply done = [this, answered, reply = std::move(call.reply)](Outcome o) {
      if (*answered) return;
      *answered = true;
      // Cleared before replying, so a reply that dispatches another call does not find this one
      // still marked as running.
      running_ = false;
      reply(std::move(o));
      // Restarts the queue after a late answer, when the loop has already ended. For an immediate
      // answer pumping_ is still set and this returns at once.
      pump();
    };
    try {
      // call lives only for this loop pass, so a handler that answers later must copy what it
      // needs from args.
      call.command->handler(call.args, done);
    } catch (const std::exception& e) {
      done(Outcome::failure(std::string(messages::kCommandFailed) + e.what()));
    }
  }
  pumping_ = false;
}

}  // namespace okurova::bridge
