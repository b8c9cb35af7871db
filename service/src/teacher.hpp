#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config.hpp"
#include "db.hpp"

namespace httplib {
class Server;
}

namespace okurova::service {

class Repo;

// The teacher console: its document at /teacher/ and its JSON routes under /teacher/api/.
// A teacher signs in with name and password and sees and changes only their own students.
class TeacherConsole {
 public:
  using Clock = std::function<std::int64_t()>;
  TeacherConsole(const Config& config, Pool& pool, Clock now = {});
  ~TeacherConsole();
  TeacherConsole(const TeacherConsole&) = delete;
  TeacherConsole& operator=(const TeacherConsole&) = delete;

  // Registers the routes; call before any catch-all route of the same server.
  void install(httplib::Server& server);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `admin teacher add|list|set-password|remove|assign`; `args` starts after "teacher".
int run_teacher_admin(Repo& repo, const std::vector<std::string>& args);

}  // namespace okurova::service
