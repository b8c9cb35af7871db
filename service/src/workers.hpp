#pragma once
// A fixed set of threads that runs one kind of work: the caller hands a job over and waits
// for it. Separate sets keep kinds of work from crowding each other out: uploads cannot
// take the cores a student at the sign-in screen needs.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace okurova::service {

class Workers {
 public:
  // nice: how much lower than the service's own the threads' scheduling priority is (0:
  // the same); only raising it needs no privilege, so a set never asks for more.
  Workers(std::size_t threads, int nice);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs job on one of the threads and returns when it is done; its exception comes back.
  void run(const std::function<void()>& job);

 private:
  void loop(int nice);
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace okurova::service
