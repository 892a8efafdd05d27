// Disc images: the data track (ISO9660 volume in mode-2 Form 1 sectors), CD-DA tracks, cue sheet.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tools/discimage/disc_image.h"
#include "tools/discimage/disc_iso.h"

namespace fs = std::filesystem;

namespace HalcyneV4 {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("disc image: " + what); }

// Rounds up to whole sectors: 7156 bytes of PCM give (7156 + 2351) / 2352 = 4. plan_tracks and
// write_audio both take the length from here, so the planned offsets and the written padding
// agree.
u32 audio_sectors(const DiscAudioTrack& a) { return u32((a.pcm.size() + k_disc_sector_bytes - 1) / k_disc_sector_bytes); }

// Temporary file beside the target, renamed over it only once complete and flushed.
class AtomicFile {
 public:
  // The temporary name lies in the target's own directory, which keeps the later rename within one
  // file system.
  explicit AtomicFile(fs::path path) : path_(std::move(path)), tmp_(path_.string() + ".tmp") {
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) fail(fmt::format("cannot create {}", tmp_.string()));
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Without a commit, for instance when an exception unwinds, the temporary file is removed and an
  // existing target keeps its old contents.
  ~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tmp_.c_str());
  }
  void write(const u8* p, std::size_t n) {
    while (n) {
      const ssize_t w = ::write(fd_, p, n);
      if (w <= 0) fail(fmt::format("cannot write {}", tmp_.string()));
      p += w;
      n -= std::size_t(w);
    }
  }
  void write_zeros(u64 n) {
    static const u8 zeros[k_disc_sector_bytes] = {};
    // The step recomputes the same minimum the body used, because n changes only afterwards: 5000
    // bytes go out as 2352, 2352 and 296.
    for (; n; n -= std::min<u64>(n, sizeof zeros)) write(zeros, std::min<u64>(n, sizeof zeros));
  }
  void commit() {
    const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0;
    fd_ = -1;
    // rename swaps the target in one step, after the data has been flushed. committed_ is set
    // last, so a failed rename still has the destructor remove the temporary file.
    if (!ok || std::rename(tmp_.c_str(), path_.c_str()) != 0) fail(fmt::format("cannot write {}", path_.string()));
    committed_ = true;
  }

 private:
  fs::path path_, tmp_;
  int fd_ = -1;
  bool committed_ = false;
};

void check_cue_path(const fs::path& cue) {
  const std::string stem = cue.stem().string();
  if (stem.empty()) fail(fmt::format("cue sheet path \"{}\" has no file name", cue.string()));
  // The stem ends up between quotes in the FILE lines, where a quote or a line break would cut the
  // name short. Reading it as unsigned char keeps UTF-8 bytes from turning negative and failing
  // the < 0x20 test.
  for (unsigned char c : stem)
    if (c < 0x20 || c == '"' || c == 0x7F)
      fail(fmt::format("cue sheet name \"{}\" holds a character a cue sheet cannot quote", stem));
}

// Lays out the tracks before a file is opened, keeping two positions: lba counts sectors on the
// disc, pregaps included, while bin_pos counts bytes stored in the current bin. They drift apart
// after a pregap that is not stored: after a data track of n sectors, a 4-sector track behind 150
// stored pregap sectors and then a track behind 75 unstored ones, the last starts at LBA n + 229
// but at sector n + 154 of a single bin.
std::vector<DiscTrackInfo> plan_tracks(const DiscImageSpec& spec, u32 data_sectors, const fs::path& cue) {
  const fs::path dir = cue.parent_path();
  const std::string stem = cue.stem().string();
  const bool split = spec.layout == DiscBinLayout::bin_per_track;
  auto bin_of = [&](u32 n) { return dir / (split ? fmt::format("{} (Track {:02}).bin", stem, n) : stem + ".bin"); };
  std::vector<DiscTrackInfo> tracks{{1, 0, 0, data_sectors, bin_of(1), 0}};
  u64 lba = data_sectors, bin_pos = u64(data_sectors) * k_disc_sector_bytes;
  for (std::size_t i = 0; i < spec.audio_tracks.size(); ++i) {
    const DiscAudioTrack& a = spec.audio_tracks[i];
    const u32 n = u32(i + 2);
    if (n > 99) fail("a disc holds at most 99 tracks");
    if (a.pcm.empty()) fail(fmt::format("audio track {} has no samples", n));
    if (split) bin_pos = 0;
    const u32 sectors = audio_sectors(a);
    // A pregap counts against the limit even when the bin lacks it. The sum is 64-bit, and passing
    // this test is what makes the u32 casts below lossless.
    if (lba + a.pregap_sectors + u64(sectors) > k_disc_max_sectors)
      fail(fmt::format("the disc needs more than {} sectors", k_disc_max_sectors));
    tracks.push_back({n, u32(lba), u32(lba + a.pregap_sectors), sectors, bin_of(n), bin_pos});
    lba += a.pregap_sectors + u64(sectors);
    bin_pos += (u64(sectors) + (a.pregap_in_file ? a.pregap_sectors : 0)) * k_disc_sector_bytes;
  }
  return tracks;
}

std::string cue_text(const DiscImageSpec& spec, const std::vector<DiscTrackInfo>& tracks) {
  std::string cue;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const DiscTrackInfo& t = tracks[i];
    // Neighbouring tracks with the same bin share one FILE line, and the positions under it are
    // relative to that bin, not to the disc.
    if (i == 0 || tracks[i - 1].bin != t.bin) cue += fmt::format("FILE \"{}\" BINARY\r\n", t.bin.filename().string());
    const u32 pos = u32(t.bin_offset / k_disc_sector_bytes);
    if (i == 0) {
      cue += "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
      continue;
    }
    const DiscAudioTrack& a = spec.audio_tracks[i - 1];
    cue += fmt::format("  TRACK {:02} AUDIO\r\n", t.number);
    if (a.pregap_sectors && a.pregap_in_file) {
      cue += fmt::format("    INDEX 00 {}\r\n    INDEX 01 {}\r\n", disc_msf_text(pos), disc_msf_text(pos + a.pregap_sectors));
    } else {
      if (a.pregap_sectors) cue += fmt::format("    PREGAP {}\r\n", disc_msf_text(a.pregap_sectors));
      cue += fmt::format("    INDEX 01 {}\r\n", disc_msf_text(pos));
    }
  }
  return cue;
}

// Must store the same sectors plan_tracks counted into bin_pos, or the offsets of later tracks in
// a shared bin would be wrong.
void write_audio(AtomicFile& out, const DiscAudioTrack& a) {
  if (a.pregap_in_file) out.write_zeros(u64(a.pregap_sectors) * k_disc_sector_bytes);
  out.write(a.pcm.data(), a.pcm.size());
  out.write_zeros(u64(audio_sectors(a)) * k_disc_sector_bytes - a.pcm.size());
}

void write_bins(const DiscImageSpec& spec, const DiscDataTrack& data, const std::vector<DiscTrackInfo>& tracks) {
  std::vector<std::unique_ptr<AtomicFile>> bins;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (i == 0 || tracks[i - 1].bin != tracks[i].bin) bins.push_back(std::make_unique<AtomicFile>(tracks[i].bin));
    if (i == 0) {
      bins.back()->write(data.raw.data(), data.raw.size());
    } else {
      write_audio(*bins.back(), spec.audio_tracks[i - 1]);
    }
  }
  // Renaming waits until the last bin is written, so a write error in a later track leaves the
  // bins of a previous run in place.
  for (auto& b : bins) b->commit();
}

std::string upper_ascii(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<u8> read_host_file(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) fail(fmt::format("cannot read {}: {}", path.string(), ec.message()));
  if (size > std::uintmax_t(k_disc_max_sectors) * k_disc_form1_bytes)
    fail(fmt::format("{} of {} bytes does not fit on a disc", path.string(), size));
  std::vector<u8> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
    fail(fmt::format("cannot read {}", path.string()));
  return bytes;
}

// Expects upper-cased paths. PSX.EXE wins whatever else the root holds; otherwise exactly one root
// *.EXE must exist, and files in subfolders, recognised by the '/', do not count.
std::string boot_file_of(const std::vector<DiscFile>& files, const fs::path& folder) {
  std::vector<std::string> exes;
  for (const DiscFile& f : files) {
    if (f.iso_path == "PSX.EXE") return f.iso_path;
    if (f.iso_path.find('/') == std::string::npos && f.iso_path.ends_with(".EXE")) exes.push_back(f.iso_path);
  }
  if (exes.size() != 1)
    fail(fmt::format("{} has no SYSTEM.CNF and no single boot executable (PSX.EXE or one *.EXE in its root)",
                     folder.string()));
  return exes.front();
}

}  // namespace

DiscDataTrack disc_build_data_track(const DiscImageSpec& spec) {
  const IsoVolume v = disc_iso_build(spec.volume_id, spec.files);
  DiscDataTrack t;
  // The volume has one submode per sector, so their number is the sector count, and the same index
  // finds the 2048-byte block in v.user.
  const std::size_t sectors = v.submodes.size();
  t.raw.resize(sectors * k_disc_sector_bytes);
  for (std::size_t lba = 0; lba < sectors; ++lba) {
    const DiscSubheader sh{0, 0, v.submodes[lba], 0};
    disc_encode_sector(std::span<u8, k_disc_sector_bytes>(t.raw.data() + lba * k_disc_sector_bytes, k_disc_sector_bytes),
                       u32(lba), sh, std::span<const u8>(v.user.data() + lba * k_disc_form1_bytes, k_disc_form1_bytes));
  }
  t.files = v.files;
  return t;
}

DiscImageResult disc_write_image(const DiscImageSpec& spec, const fs::path& cue_path) {
  check_cue_path(cue_path);
  return disc_write_image(spec, disc_build_data_track(spec), cue_path);
}

DiscImageResult disc_write_image(const DiscImageSpec& spec, const DiscDataTrack& data, const fs::path& cue_path) {
  check_cue_path(cue_path);
  if (data.raw.empty() || data.raw.size() % k_disc_sector_bytes)
    fail(fmt::format("a data track of {} bytes is not whole 2352-byte sectors", data.raw.size()));
  if (data.raw.size() / k_disc_sector_bytes > k_disc_max_sectors)
    fail(fmt::format("the disc needs more than {} sectors", k_disc_max_sectors));
  DiscImageResult r;
  r.cue = cue_path;
  r.tracks = plan_tracks(spec, u32(data.raw.size() / k_disc_sector_bytes), cue_path);
  r.files = data.files;
  // The plan and the cue text are complete before the first file is created, so a rejected spec
  // leaves no output. The cue sheet is committed after its bins, so a new one does not appear
  // before the data it names.
  const std::string cue = cue_text(spec, r.tracks);
  write_bins(spec, data, r.tracks);
  AtomicFile out(cue_path);
  out.write(reinterpret_cast<const u8*>(cue.data()), cue.size());
  out.commit();
  return r;
}

std::string disc_system_cnf_text(std::string_view boot_file) {
  return fmt::format("BOOT = cdrom:\\{};1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n", boot_file);
}

std::vector<DiscFile> disc_files_from_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fail(fmt::format("{} is not a folder", folder.string()));
  std::vector<DiscFile> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    // Comes first because is_directory and is_regular_file follow links and would accept one.
    if (e.is_symlink()) fail(fmt::format("{} is a symbolic link; only regular files go on a disc", e.path().string()));
    if (e.is_directory()) continue;
    if (!e.is_regular_file()) fail(fmt::format("{} is not a regular file", e.path().string()));
    files.push_back({upper_ascii(e.path().lexically_relative(folder).generic_string()), read_host_file(e.path())});
  }
  // An error ends the loop as well, so this test separates a full listing from a broken one.
  if (ec) fail(fmt::format("cannot list {}: {}", folder.string(), ec.message()));
  // Directory order is unspecified; sorting makes the same folder give the same list.
  std::sort(files.begin(), files.end(), [](const DiscFile& a, const DiscFile& b) { return a.iso_path < b.iso_path; });
  const bool has_cnf = std::any_of(files.begin(), files.end(), [](const DiscFile& f) { return f.iso_path == "SYSTEM.CNF"; });
  if (!has_cnf) {
    const std::string text = disc_system_cnf_text(boot_file_of(files, folder));
    files.push_back({"SYSTEM.CNF", std::vector<u8>(text.begin(), text.end())});
  }
  return files;
}

}  // namespace HalcyneV4
