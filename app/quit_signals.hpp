#pragma once
// The termination signals a logout, a shutdown or the terminal sends (SIGTERM, SIGHUP, SIGINT) end
// the program through its own quit path, as closing the root window does: the event loop ends,
// aboutToQuit runs (which, among other things, ends a running converter's whole process group and
// waits for it), and the program exits. Without this the program would die at once and leave its
// child processes running.
//
// The handler does only async-signal-safe work: it writes the signal's number into a socket pair,
// whose other end a QSocketNotifier watches on the UI thread; there QCoreApplication::quit() is
// called. Both ends are close-on-exec, so no child process inherits them.
class QCoreApplication;

namespace kestrin {

// Installs the handlers once, for `app`'s lifetime. False when the socket pair or a handler could
// not be set up (the signals then keep their default action).
bool route_quit_signals(QCoreApplication& app);

}  // namespace kestrin
