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
//
// Before the main loop runs (and after it ended) there is no quit path to take: QCoreApplication's
// quit() does nothing then, yet a box shown at that time (a start-up error) runs an event loop of
// its own. A signal that arrives then ends the program as the signal's default action would;
// nothing has been started then that a quit would have to end.
class QCoreApplication;

namespace kestrin {

// Installs the handlers once, for `app`'s lifetime. False when the socket pair or a handler could
// not be set up (the signals then keep their default action).
bool route_quit_signals(QCoreApplication& app);

// Runs `app`'s main loop (exec()); while it runs, the routed signals quit it.
int run_main_loop(QCoreApplication& app);

}  // namespace kestrin
