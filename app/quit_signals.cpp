#include "app/quit_signals.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace kestrin {
namespace {

int g_signal_fds[2] = {-1, -1};  // [0] written by the handler, [1] read on the UI thread
bool g_in_main_loop = false;     // touched on the UI thread only

void on_quit_signal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  // Non-blocking: when the pair is full, a quit is already on its way.
  [[maybe_unused]] const ssize_t n = ::write(g_signal_fds[0], &byte, 1);
  errno = saved;
}

}  // namespace

bool route_quit_signals(QCoreApplication& app) {
  if (g_signal_fds[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signal_fds) != 0) return false;
  auto* notifier = new QSocketNotifier(g_signal_fds[1], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char bytes[64];
    int number = 0;
    for (ssize_t n; (n = ::read(g_signal_fds[1], bytes, sizeof bytes)) > 0;) number = bytes[n - 1];
    if (!g_in_main_loop && number > 0) {
      // An event loop of a box before (or after) the main loop: end as the signal's default action.
      ::signal(number, SIG_DFL);
      ::raise(number);
    }
    app.quit();
  });
  struct sigaction action = {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool ok = true;
  for (int number : {SIGTERM, SIGHUP, SIGINT}) ok = ::sigaction(number, &action, nullptr) == 0 && ok;
  return ok;
}

int run_main_loop(QCoreApplication& app) {
  g_in_main_loop = true;
  const int code = app.exec();
  g_in_main_loop = false;
  return code;
}

}  // namespace kestrin
