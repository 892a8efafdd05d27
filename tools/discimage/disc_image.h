// Mode-2 CD images for tests and tools: raw sector encoding (sync, header, XA subheader, EDC,
// P/Q ECC), an ISO9660 volume of given files, optional CD-DA tracks, and cue/bin output.
//
// Every function throws std::runtime_error (or std::invalid_argument for a bad argument) with a
// full message; nothing is written when an image is rejected.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

inline constexpr std::size_t k_disc_sector_bytes = 2352;
inline constexpr std::size_t k_disc_form1_bytes = 2048;
inline constexpr std::size_t k_disc_form2_bytes = 2324;
inline constexpr u32 k_disc_lba_offset = 150;     // LBA 0 is MSF 00:02:00
inline constexpr u32 k_disc_max_sectors = 360000;  // 80 minutes, lead-in offset excluded

// XA subheader submode bits.
inline constexpr u8 k_xa_submode_eor = 0x01;
inline constexpr u8 k_xa_submode_video = 0x02;
inline constexpr u8 k_xa_submode_audio = 0x04;
inline constexpr u8 k_xa_submode_data = 0x08;
inline constexpr u8 k_xa_submode_trigger = 0x10;
inline constexpr u8 k_xa_submode_form2 = 0x20;
inline constexpr u8 k_xa_submode_realtime = 0x40;
inline constexpr u8 k_xa_submode_eof = 0x80;

struct DiscSubheader {
  u8 file = 0;
  u8 channel = 0;
  u8 submode = k_xa_submode_data;
  u8 coding = 0;
};

// ---- sectors ----

// CD-ROM EDC: the reflected CRC-32 of polynomial 0x8001801B, initial value 0, no final inversion.
u32 disc_edc(std::span<const u8> bytes);

// BCD minute, second, frame of an LBA (the 150-sector offset added).
void disc_lba_to_bcd_msf(u32 lba, u8 msf[3]);

// "MM:SS:FF" of a count of sectors, as cue sheets write positions and lengths.
std::string disc_msf_text(u32 sectors);

// Encodes a mode-2 sector at an LBA: Form 2 when the submode has k_xa_submode_form2 (up to 2324
// user bytes, EDC set), Form 1 otherwise (up to 2048 user bytes, EDC, P and Q parity). Shorter
// user data is padded with zeros.
void disc_encode_sector(std::span<u8, k_disc_sector_bytes> out, u32 lba, const DiscSubheader& subheader,
                        std::span<const u8> user);

// Recomputes P and Q parity of a mode-2 Form 1 sector (header taken as zero, as the format asks).
void disc_compute_ecc(std::span<u8, k_disc_sector_bytes> sector);

enum class DiscSectorStatus { ok, bad_size, bad_sync, bad_address, bad_mode, bad_subheader, bad_edc, bad_ecc };

// Checks a mode-2 sector expected at an LBA: sync, BCD address, mode, the two subheader copies,
// EDC (a Form 2 EDC of 0 means "not computed" and passes) and, for Form 1, P and Q parity.
DiscSectorStatus disc_verify_sector(std::span<const u8> sector, u32 lba);
const char* disc_sector_status_text(DiscSectorStatus status);

// ---- images ----

// One file of the volume. iso_path uses '/' between directories: "SYSTEM.CNF", "DATA/LEVEL1.BIN".
// Names are ISO9660 d-characters (A-Z, 0-9, '_'), a file name may hold one '.', up to 30
// characters for a file and 31 for a directory, at most 8 directory levels below the root.
struct DiscFile {
  std::string iso_path;
  std::vector<u8> bytes;
};

// A CD-DA track: 16-bit little-endian stereo PCM at 44.1 kHz (padded with zeros to whole sectors)
// behind a pregap of silence. With pregap_in_file the pregap's sectors are stored in the bin
// (INDEX 00 ... INDEX 01); otherwise the cue sheet has a PREGAP line and the bin lacks them.
struct DiscAudioTrack {
  std::vector<u8> pcm;
  u32 pregap_sectors = 150;
  bool pregap_in_file = true;
};

enum class DiscBinLayout {
  single_bin,     // "<stem>.bin" holds every track
  bin_per_track,  // "<stem> (Track NN).bin", one FILE line per track
};

struct DiscImageSpec {
  std::string volume_id = "HALCYNE";
  std::vector<DiscFile> files;
  std::vector<DiscAudioTrack> audio_tracks;  // tracks 2, 3, ... in order
  DiscBinLayout layout = DiscBinLayout::single_bin;
};

// Where a file of the volume lies.
struct DiscFileExtent {
  std::string iso_path;
  u32 lba = 0;
  u32 size = 0;
};

struct DiscTrackInfo {
  u32 number = 0;
  u32 pregap_lba = 0;    // absolute LBA where the pregap begins (= start_lba without pregap)
  u32 start_lba = 0;     // absolute LBA of INDEX 01
  u32 sectors = 0;       // INDEX 01 to the end of the track
  std::filesystem::path bin;
  u64 bin_offset = 0;    // byte offset of the track's first stored sector in its bin
};

struct DiscDataTrack {
  std::vector<u8> raw;  // 2352-byte sectors from LBA 0
  std::vector<DiscFileExtent> files;
};

struct DiscImageResult {
  std::filesystem::path cue;
  std::vector<DiscTrackInfo> tracks;
  std::vector<DiscFileExtent> files;
};

// Track 1 in memory: the ISO9660 volume (system area, primary volume descriptor with the CD-XA
// signature, terminator, L and M path tables, directories with XA records, files) as mode-2
// Form 1 sectors.
DiscDataTrack disc_build_data_track(const DiscImageSpec& spec);

// Writes the cue sheet and its bin file(s) beside it. Each file appears whole or not at all.
DiscImageResult disc_write_image(const DiscImageSpec& spec, const std::filesystem::path& cue_path);

// Same with a data track built (and possibly altered: Form 2 sectors, damaged sectors) by the
// caller; spec.files and spec.volume_id are not used, the result's files are data.files.
DiscImageResult disc_write_image(const DiscImageSpec& spec, const DiscDataTrack& data,
                                 const std::filesystem::path& cue_path);

// SYSTEM.CNF text booting a file of the root directory: "BOOT = cdrom:\PSX.EXE;1" and the TCB,
// EVENT and STACK lines, CR LF line ends.
std::string disc_system_cnf_text(std::string_view boot_file = "PSX.EXE");

// Every regular file under a folder, ISO paths upper-cased. When the root has no SYSTEM.CNF one
// is added, booting PSX.EXE, or else the only *.EXE of the root. Symbolic links, special files
// and a folder without a boot executable are rejected; empty subfolders are not kept.
std::vector<DiscFile> disc_files_from_folder(const std::filesystem::path& folder);

}  // namespace HalcyneV4
