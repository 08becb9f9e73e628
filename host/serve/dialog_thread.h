// The one thread that touches the dialogs. The panes, their controls and
// the print sessions live on one thread, as in a desktop dialog; the web
// server's threads hand it each piece of work and wait for the answer.
#ifndef PDEHOST_SERVE_DIALOG_THREAD_H
#define PDEHOST_SERVE_DIALOG_THREAD_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace pane_harness::serve {

class DialogThread {
  public:
    // Runs work on the dialog thread and waits for it; what work returns or
    // throws comes back here. Throws std::runtime_error once the thread has
    // finished.
    template <typename Work> auto call(Work work) -> decltype(work()) {
        using Result = decltype(work());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> answer = task->get_future();
        post([task] { (*task)(); });
        return answer.get();
    }

    // Runs the work handed in, on the calling thread, until finish(); every
    // `tick` (and after each piece of work) it calls onTick as well.
    void run(const std::function<void()>& onTick, std::chrono::milliseconds tick);
    // Ends run() once the work handed in so far is done. Any thread may
    // call it.
    void finish();

  private:
    void post(std::function<void()> job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool finishing_ = false;
    bool finished_ = false;
};

} // namespace pane_harness::serve

#endif
