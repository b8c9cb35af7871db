/*
 * Connects three page commands to the shared updater. Check and download each run on a thread of
 * their own and send the outcome back through the post hook, because replies belong to the event
 * thread. Install runs directly in its handler and ends the program after a successful hand-over.
 */
#include "updates/commands.hpp"

#include <thread>

namespace okurova::updates {
namespace {

using bridge::Outcome;

template <class Work>
void in_background(const Post& post, bridge::Reply reply, Work work) {
  // The thread keeps its own copies; the answer goes back through the event thread.
  std::thread([post, reply = std::move(reply), work = std::move(work)]() mutable {
    Outcome outcome = work();
    post([reply = std::move(reply), outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); });
  }).detach();
}

}  // namespace

void register_update_commands(bridge::CommandRegistry& registry, std::shared_ptr<Updater> updater,
                              UpdateCommandHooks hooks) {
  // The handlers share one copy of the hooks, which lives as long as any of them.
  auto h = std::make_shared<UpdateCommandHooks>(std::move(hooks));

  registry.add_background("student_update_version", {}, [updater, h](const bridge::json&, bridge::Reply reply) {
    in_background(h->post, std::move(reply), [updater]() {
      auto r = updater->check();
      if (!r) return Outcome::failure(r.error());
      // With no update, the command succeeds with null rather than failing.
      return r.value() ? Outcome::success(*r.value()) : Outcome::success(nullptr);
    });
  });

  registry.add_background("download_student_update", {{"version", bridge::ArgType::String}},
                          [updater, h](const bridge::json& args, bridge::Reply reply) {
                            // Copied out because the thread may outlive the arguments.
                            std::string version = args.at("version").get<std::string>();
                            in_background(h->post, std::move(reply), [updater, version]() {
                              Status s = updater->download(version);
                              return s ? Outcome::success() : Outcome::failure(s.error());
                            });
                          });

  registry.add("install_student_update", {{"version", bridge::ArgType::String}},
               [updater, h](const bridge::json& args, bridge::Reply reply) {
                 auto taken = updater->take_for_install(args.at("version").get<std::string>());
                 if (!taken) return reply(Outcome::failure(taken.error()));
                 // On failure the program keeps running and the page gets the text.
                 if (Status s = h->hand_over(taken.value()); !s) return reply(Outcome::failure(s.error()));
                 // The reply goes first, since quit starts closing the window.
                 reply(Outcome::success());
                 h->quit();
               });
}

}  // namespace okurova::updates
