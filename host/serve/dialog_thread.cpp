// The dialog thread's queue of work.
#include "dialog_thread.h"

namespace pane_harness::serve {

// Callers queue jobs under the mutex and the thread inside run() takes them in order, one per
// turn, running each with the mutex released so that others can post meanwhile.
void DialogThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) throw std::runtime_error("the dialog has closed");
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void DialogThread::run(const std::function<void()>& onTick, std::chrono::milliseconds tick) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, tick, [this] { return !jobs_.empty() || finishing_; });
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            } else if (finishing_) {
                // Set under the lock that found the queue empty, so no job can slip in behind the
                // last look and leave its caller waiting.
                finished_ = true;
                return;
            }
        }
        // A packaged task keeps what its work throws for the caller.
        if (job) job();
        onTick();
    }
}

void DialogThread::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
}

} // namespace pane_harness::serve
