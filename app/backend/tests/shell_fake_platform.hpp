// A scripted desktop for the shell's tests: dialog answers come from queues,
// what the page showed or opened is recorded, and work "posted to the main
// loop" waits in a queue until the test runs it, so tests can tell which
// thread delivered a reply.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "host/platform.hpp"
#include "util/error.hpp"

namespace brivel::testing {

class FakePlatform : public shell::Platform {
 public:
  std::deque<std::vector<std::string>> open_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::deque<bool> ask_answers;
  std::vector<shell::MessageOptions> messages;
  std::vector<shell::OpenDialogOptions> open_requests;
  std::vector<std::string> opened_urls;
  int restarts = 0;

  void open_dialog(const shell::OpenDialogOptions& o, std::function<void(std::vector<std::string>)> done) override {
    open_requests.push_back(o);
    auto a = open_answers.empty() ? std::vector<std::string>{} : open_answers.front();
    if (!open_answers.empty()) open_answers.pop_front();
    done(a);
  }
  void save_dialog(const shell::SaveDialogOptions&, std::function<void(std::optional<std::string>)> done) override {
    auto a = save_answers.empty() ? std::nullopt : save_answers.front();
    if (!save_answers.empty()) save_answers.pop_front();
    done(a);
  }
  void show_message(const shell::MessageOptions& o) override { messages.push_back(o); }
  void ask(const shell::MessageOptions& o, std::function<void(bool)> done) override {
    messages.push_back(o);
    bool a = ask_answers.empty() ? true : ask_answers.front();
    if (!ask_answers.empty()) ask_answers.pop_front();
    done(a);
  }
  void open_url(const std::string& url) override { opened_urls.push_back(url); }
  void restart() override { ++restarts; }

  void run_in_background(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
  void post_to_main(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    main_queue_.push_back(std::move(fn));
    cv_.notify_all();
  }
  // Runs posted work on the calling (test) thread, waiting up to `seconds`
  // for at least one item; returns how many ran.
  int pump(int seconds = 30) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return !main_queue_.empty(); });
    int n = 0;
    while (!main_queue_.empty()) {
      auto fn = std::move(main_queue_.front());
      main_queue_.pop_front();
      lock.unlock();
      fn();
      ++n;
      lock.lock();
    }
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> main_queue_;
};

}  // namespace brivel::testing
