/*
 * Runs jobs on pool threads while each caller blocks on a future. Callers and threads meet in one
 * queue guarded by mu_, and the destructor joins the threads only after they have drained it.
 */
#include "workers.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace okurova::service {

Workers::Workers(std::size_t threads, int nice) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, nice] { loop(nice); });
}

Workers::~Workers() {
  {
    std::lock_guard l(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Workers::run(const std::function<void()>& job) {
  std::packaged_task<void()> task(job);
  std::future<void> done = task.get_future();
  {
    std::lock_guard l(mu_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  done.get();
}

void Workers::loop(int nice) {
  if (nice > 0) {
    // Linux keeps a nice value per thread; failing to lower our own priority is harmless.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, getpriority(PRIO_PROCESS, tid) + nice);
  }
  while (true) {
    std::packaged_task<void()> task;
    {
      std::unique_lock l(mu_);
      cv_.wait(l, [&] { return stopping_ || !queue_.empty(); });
      // stopping_ alone does not end a thread: jobs still queued are run first, so their futures
      // are fulfilled.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so other threads can take jobs meanwhile.
    task();
  }
}

}  // namespace okurova::service
