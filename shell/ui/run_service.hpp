#pragma once
// What the shell knows of a generation run: its state as signals, STOP, and the bounded wait at
// exit. Question generation implements it (generation/ui) and installs it into the main frame;
// the main frame, the editor and the export window follow a run through these signals instead of
// being poked by the run's owner.
#include <QObject>
#include <chrono>

namespace kestrin {

class RunService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~RunService() override = default;

  virtual bool running() const = 0;
  // STOP: the run ends after the item in progress.
  virtual void abort_processing() = 0;
  // Program exit: stop and wait, at most `limit`, for the save in progress.
  virtual void shutdown(std::chrono::milliseconds limit) = 0;

 signals:
  void runStarted();
  // An item was written into `sheet` of `workbook` and saved (UI thread).
  void sheetWritten(const QString& workbook, const QString& sheet);
  // The run stopped because another program changed `workbook` (UI thread): the table shows the
  // file as it is now.
  void changedElsewhere(const QString& workbook);
  // The run's `workbook` was gone, and the run saved its work to `rescued` instead (UI thread,
  // after the run ended): the main window opens that file.
  void workbookRescued(const QString& workbook, const QString& rescued);
  // The progress bar's busy sign on (true) or off (false).
  void busyChanged(bool busy);
  // Whether STOP can be pressed.
  void stopAvailableChanged(bool available);
  // The run has ended, normally (true) or through its error end (false).
  void runFinished(bool ok);
};

}  // namespace kestrin
