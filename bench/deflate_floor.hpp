#pragma once
// The floor of a workbook save: the least work a save after some sheets changed must do, measured
// in the benchmark's own process. The entries are read once, beforehand, and the buffers are kept
// from round to round. Two figures:
// - deflate + copy: zlib deflate (level 6, raw, as in a zip entry) of each changed sheet's XML, and
//   a copy of every other entry's compressed bytes after them into one output buffer, in memory
//   only (it leaves out the write every save must do);
// - durable write: the same deflate, then the file written straight from where the bytes lie (one
//   gathered write of the deflated sheets and the other entries' compressed bytes, no copy),
//   flushed (fsync), renamed over the target, and the folder flushed so the rename lasts. No zip
//   headers, no locking, no sweep of stale temp files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"

namespace kestrin::bench {

struct Times {
  double wall = 1e9, cpu = 1e9;
  void keep_best(double w, double c) {
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
  }
};

template <class F>
void timed(Times& t, F&& f) {
  const double w = wall_now(), c = cpu_now();
  f();
  t.keep_best(wall_now() - w, cpu_now() - c);
}

class DeflateFloor {
 public:
  // `changed_parts`: the package names of the changed sheets ("xl/worksheets/sheet1.xml").
  DeflateFloor(const std::filesystem::path& file, const std::vector<std::string>& changed_parts)
      : target_(file.parent_path() / "floor.xlsx") {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!z) return;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, zip_uint64_t(i), 0, &st);
      const bool changed =
          std::find(changed_parts.begin(), changed_parts.end(), std::string(st.name)) != changed_parts.end();
      zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), changed ? 0 : ZIP_FL_COMPRESSED);
      std::string data(std::size_t(changed ? st.size : st.comp_size), '\0');
      if (f && !data.empty()) zip_fread(f, data.data(), data.size());
      if (f) zip_fclose(f);
      if (changed)
        xml_.push_back(std::move(data));
      else
        others_.push_back(std::move(data));
    }
    zip_discard(z);
    out_.resize(xml_.size());
  }
  // Whether every changed part was found in the package.
  bool complete(std::size_t parts) const { return xml_.size() == parts; }

  struct Round {
    Times copy, write;  // deflate + copy; deflate + durable write
  };
  Round round() {
    Round r;
    timed(r.copy, [&] {
      deflate_sheets();
      all_.clear();
      for (const auto& o : out_) all_.append(o);
      for (const auto& o : others_) all_.append(o);
      benchmark::DoNotOptimize(all_.data());
    });
    timed(r.write, [&] {
      deflate_sheets();
      const std::filesystem::path temp = target_.parent_path() / ".floor.xlsx.tmp";
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return;
      std::vector<iovec> pieces;
      for (auto& o : out_) pieces.push_back({o.data(), o.size()});
      for (auto& o : others_) pieces.push_back({o.data(), o.size()});
      for (std::size_t at = 0; at < pieces.size();) {
        const int count = int(std::min<std::size_t>(pieces.size() - at, IOV_MAX));
        ssize_t n = ::writev(fd, pieces.data() + at, count);
        if (n <= 0) break;
        while (at < pieces.size() && std::size_t(n) >= pieces[at].iov_len) n -= ssize_t(pieces[at++].iov_len);
        if (at < pieces.size()) {
          pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + n;
          pieces[at].iov_len -= std::size_t(n);
        }
      }
      ::fsync(fd);
      ::close(fd);
      ::rename(temp.c_str(), target_.c_str());
      const int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    });
    return r;
  }

 private:
  // Each changed sheet deflated into its out_ buffer (level 6, raw deflate as in a zip entry).
  void deflate_sheets() {
    for (std::size_t i = 0; i < xml_.size(); ++i) {
      std::string& xml = xml_[i];
      std::string& out = out_[i];
      z_stream s{};
      deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      out.resize(deflateBound(&s, uLong(xml.size())));
      s.next_in = reinterpret_cast<Bytef*>(xml.data());
      s.avail_in = uInt(xml.size());
      s.next_out = reinterpret_cast<Bytef*>(out.data());
      s.avail_out = uInt(out.size());
      deflate(&s, Z_FINISH);
      out.resize(s.total_out);
      deflateEnd(&s);
    }
  }

  std::filesystem::path target_;
  std::vector<std::string> xml_;
  std::vector<std::string> others_;
  std::vector<std::string> out_;
  std::string all_;
};

}  // namespace kestrin::bench
