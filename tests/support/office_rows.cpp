/*
 * Turns a list of row jobs into JSON, hands it to an embedded Python script on stdin, and judges
 * the run by the JSON the script prints and by the output files on disk. The script starts one
 * office, connects to it through a named pipe, and loads, changes, stores and closes one workbook
 * after another. The first job that fails ends the list, and its message travels back in "error"
 * while "done" keeps the number of jobs finished before it. The office and its profile folder are
 * cleared away before the result is printed.
 */
#include "office_rows.hpp"

#include <nlohmann/json.hpp>

#include "office_slot.hpp"

namespace kestrin::test {
namespace {

// Reads the jobs (JSON) from stdin; prints {"done": n, "error": "..."}. argv[1]: the time limit in
// seconds. A watchdog kills the office's group when the limit passes, so a call that hangs in the
// office returns with an error and the run still ends the office.
const char* kOfficeRowsScript = R"py(
import json, os, shutil, signal, subprocess, sys, tempfile, threading, time
import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.table import CellAddress, CellRangeAddress, TableSortField

def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

def kill_group(office):
    try:
        os.killpg(office.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass

def end_office(office, desktop):
    if desktop is not None:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass
    kill_group(office)
    office.wait()
    # The office's own children are in its group too: gone once the group is empty.
    end = time.monotonic() + 20
    while time.monotonic() < end:
        try:
            os.killpg(office.pid, 0)
        except (ProcessLookupError, PermissionError):
            return
        time.sleep(0.05)

signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
limit = float(sys.argv[1])
deadline = time.monotonic() + limit
jobs = json.load(sys.stdin)
profile = tempfile.mkdtemp(prefix="kestrin-office-rows-")
pipe = "kestrin_rows_%d_%d" % (os.getpid(), time.monotonic_ns())
result = {"done": 0, "error": ""}
office = subprocess.Popen(
    ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
     "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.join(profile, "profile")),
     "--accept=pipe,name=%s;urp;" % pipe],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
watchdog = threading.Timer(limit, kill_group, (office,))
watchdog.daemon = True
watchdog.start()
desktop = None
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    while True:
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if office.poll() is not None:
                raise RuntimeError("soffice ended (exit %s) before it answered" % office.returncode)
            if time.monotonic() > deadline:
                raise RuntimeError("soffice did not answer within %g s" % limit)
            time.sleep(0.1)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    for number, job in enumerate(jobs):
        what = "job %d (%s %s row %d x%d)" % (number, job["in"], job["op"], job["row"], job["count"])
        try:
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(job["in"]), "_blank", 0,
                                               (prop("Hidden", True),))
            if doc is None:
                raise RuntimeError("the file did not load")
            try:
                rows = doc.getSheets().getByName(job["sheet"]).getRows()
                if job["op"] == "delete":
                    rows.removeByIndex(job["row"] - 1, job["count"])
                elif job["op"] == "insert":
                    rows.insertByIndex(job["row"] - 1, job["count"])
                elif job["op"] == "move":
                    sheet = doc.getSheets().getByName(job["sheet"])
                    first, count, before = job["row"], job["count"], job["before"]
                    rows.insertByIndex(before - 1, count)
                    cut = first if first < before else first + count
                    block = CellRangeAddress()
                    block.Sheet = sheet.getRangeAddress().Sheet
                    block.StartColumn, block.EndColumn = 0, sheet.getColumns().getCount() - 1
                    block.StartRow, block.EndRow = cut - 1, cut + count - 2
                    to = CellAddress()
                    to.Sheet, to.Column, to.Row = block.Sheet, 0, before - 1
                    sheet.moveRange(to, block)
                    rows.removeByIndex(cut - 1, count)
                else:
                    sheet = doc.getSheets().getByName(job["sheet"])
                    cursor = sheet.createCursor()
                    cursor.gotoEndOfUsedArea(False)
                    block = sheet.getCellRangeByPosition(0, job["row"] - 1, cursor.getRangeAddress().EndColumn,
                                                         job["row"] + job["count"] - 2)
                    key = TableSortField()
                    key.Field, key.IsAscending, key.IsCaseSensitive = 0, not job["descending"], False
                    settings = []
                    for p in block.createSortDescriptor():
                        if p.Name == "SortFields":
                            p.Value = uno.Any("[]com.sun.star.table.TableSortField", (key,))
                        elif p.Name == "BindFormatsToContent":
                            p.Value = True
                        elif p.Name == "ContainsHeader":
                            p.Value = False
                        settings.append(p)
                    uno.invoke(block, "sort", (tuple(settings),))
                doc.storeToURL(uno.systemPathToFileUrl(job["out"]),
                               (prop("FilterName", "Calc MS Excel 2007 XML"),))
            finally:
                doc.close(True)
        except Exception as e:
            raise RuntimeError("%s: %s" % (what, e))
        result["done"] = number + 1
except BaseException as e:
    result["error"] = str(e) or type(e).__name__
finally:
    watchdog.cancel()
    end_office(office, desktop)
    shutil.rmtree(profile, ignore_errors=True)
print(json.dumps(result))
)py";

}  // namespace

// Checks soffice first and then the Python module, and returns the reason for the first one that
// fails, so a machine without either names only soffice.
std::optional<std::string> office_rows_missing() {
  // `command -v` is built into the shell, hence the sh. Success means that soffice is found on the
  // PATH, not that it starts.
  const CommandResult soffice = run_command({"sh", "-c", "command -v soffice"});
  if (soffice.exit_code != 0) return "soffice is not installed (libreoffice-calc-nogui)";
  // The import is really run, so a module that is there but cannot load counts as missing too,
  // with Python's own message in the answer.
  const CommandResult uno = run_python("import uno\n");
  if (uno.exit_code != 0) return "python3-uno is not installed: " + uno.err;
  return std::nullopt;
}

// Row numbers go to the script from 1 and it subtracts 1 for the office. A move of rows 2 to 4
// before row 7 inserts 3 rows at index 6, moves indexes 1 to 3 there, then deletes those 3 emptied
// rows, leaving the block in rows 4 to 6. When the block lies below its target, the insert pushes
// it down first: row 7, count 2, before 3 is cut from row 9.
OfficeRowRun libreoffice_change_rows(const std::vector<OfficeRowJob>& jobs, int time_limit_seconds) {
  // Each job carries every key, though the script reads "before" only for a move and "descending"
  // only for a sort. "sort" is the fallback both here and in the script, so a new Op needs a
  // branch in both places or it would sort.
  nlohmann::json list = nlohmann::json::array();
  for (const OfficeRowJob& j : jobs)
    list.push_back({{"in", j.in.string()},
                    {"out", j.out.string()},
                    {"sheet", j.sheet},
                    {"op", j.op == OfficeRowJob::Op::Delete   ? "delete"
                           : j.op == OfficeRowJob::Op::Insert ? "insert"
                           : j.op == OfficeRowJob::Op::Move   ? "move"
                                                              : "sort"},
                    {"before", j.before},
                    {"descending", j.descending},
                    {"row", j.row},
                    {"count", j.count}});
  OfficeRowRun out;
  // The script ends the office itself within the limit; `timeout` only guards the script.
  OfficeSlot slot;
  // The slot is already held here, so waiting for it uses up none of the limit. With 240 s the
  // script is stopped after 300 s and killed 5 s later; the extra 60 s leave room for its two
  // waits of up to 20 s each, for the office to quit and for its process group to empty.
  out.run = run_command({"timeout", "-k", "5", std::to_string(time_limit_seconds + 60), kSystemPython, "-c",
                         kOfficeRowsScript, std::to_string(time_limit_seconds)},
                        list.dump());
  // With exceptions off, empty or broken output gives a discarded value, which is not an object
  // and so falls into the failure branch below.
  nlohmann::json result = nlohmann::json::parse(out.run.out, nullptr, false);
  // A failed job still exits with 0 and reports through "error", so another exit code means that
  // the script itself broke or ran out of time.
  if (out.run.exit_code != 0 || !result.is_object()) {
    out.error = "the script failed (exit " + std::to_string(out.run.exit_code) + "): " + out.run.err;
    return out;
  }
  out.error = result.value("error", std::string());
  // With an error code, exists() does not throw; a path that cannot be examined counts as not
  // written.
  std::error_code ec;
  // Runs only if the script reported no error, and stops at the first absent file. Jobs are
  // numbered from 0, as in the script's own messages.
  for (std::size_t i = 0; out.error.empty() && i < jobs.size(); ++i)
    if (!std::filesystem::exists(jobs[i].out, ec)) out.error = "job " + std::to_string(i) + " wrote no file";
  // "done" rises only after a job's file is stored and its workbook closed: if the second of three
  // jobs fails, it stays 1. An empty list gives 0 == 0 and is ok once the office has started and
  // answered.
  out.ok = out.error.empty() && result.value("done", 0) == static_cast<int>(jobs.size());
  return out;
}

}  // namespace kestrin::test
