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
    while (::read(g_signal_fds[1], bytes, sizeof bytes) > 0) {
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

}  // namespace kestrin
