// ISO9660 layout: system area (LBA 0-15), primary volume descriptor (16), terminator (17), the
// L and M path tables, every directory in path-table order, then the files directory by directory.
// Directory records carry the 14-byte XA system-use field, as on PlayStation discs; the PVD
// carries the "CD-XA001" signature. Dates are fixed so that equal inputs give equal images.
#include "tools/discimage/disc_iso.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

namespace HalcyneV4 {
namespace {

constexpr u32 k_block = 2048;
constexpr u32 k_pvd_lba = 16;
constexpr u32 k_first_free_lba = 18;
constexpr std::size_t k_max_depth = 8;
// The record identifier gets ";1" appended, so the longest file identifier is 32 characters and
// its record is 33 + 32 + 1 + 14 = 80 bytes, which fits the one-byte length field of put_record.
constexpr std::size_t k_max_file_name = 30;
constexpr std::size_t k_max_dir_name = 31;
constexpr std::size_t k_xa_record = 14;
constexpr u8 k_record_date[7] = {99, 1, 1, 0, 0, 0, 0};  // 1999-01-01 00:00:00 GMT
constexpr u8 k_last_sector = k_xa_submode_data | k_xa_submode_eor | k_xa_submode_eof;

// Links are indices, not pointers, so they survive growth of the vector that holds the
// directories; order_dirs must rewrite them when it moves entries. The root is entry 0 with an
// empty name and is its own parent.
struct Dir {
  std::string name;
  std::size_t parent = 0;
  std::map<std::string, std::size_t> dirs;   // name -> index into dirs
  std::map<std::string, std::size_t> files;  // name -> index into the spec's files
  u32 lba = 0, size = 0;
};

struct Tree {
  std::vector<Dir> dirs;          // path-table order after order_dirs
  // Indexed like the spec's files, not in disc order.
  std::vector<u32> file_lba;      // start sector of each requested file
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("disc image: " + what); }

bool is_d_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Directories may hold no dot at all, since '.' then falls through to the character test. For
// files one dot may stand anywhere, so "A." passes, while "." and "A.B.C" fail.
void check_name(const std::string& path, const std::string& name, bool is_file) {
  const std::size_t limit = is_file ? k_max_file_name : k_max_dir_name;
  if (name.empty() || name.size() > limit)
    fail(fmt::format("\"{}\": name \"{}\" must have 1 to {} characters", path, name, limit));
  std::size_t dots = 0;
  for (char c : name) {
    if (c == '.' && is_file) {
      ++dots;
    } else if (!is_d_char(c)) {
      fail(fmt::format("\"{}\": name \"{}\" may only hold A-Z, 0-9, '_'{}", path, name, is_file ? " and one '.'" : ""));
    }
  }
  if (dots > 1 || name == ".") fail(fmt::format("\"{}\": file name \"{}\" may hold one '.' at most", path, name));
}

// "DATA/A.BIN" gives {"DATA", "A.BIN"}. A leading, trailing or doubled slash yields an empty part,
// which check_name rejects. The last part is checked as a file name, the others as directory
// names.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() > k_max_depth + 1) fail(fmt::format("\"{}\" is nested deeper than {} directories", path, k_max_depth));
  for (std::size_t i = 0; i < parts.size(); ++i) check_name(path, parts[i], i + 1 == parts.size());
  return parts;
}

// Walks down from the root and creates missing directories on the way. One name can't be both a
// file and a directory in the same place; the other functions rely on that when they look names up
// again.
void add_file(Tree& t, const std::vector<DiscFile>& files, std::size_t index) {
  const std::string& path = files[index].iso_path;
  if (files[index].bytes.size() > std::size_t(k_disc_max_sectors) * k_block)
    fail(fmt::format("\"{}\" of {} bytes does not fit on a disc", path, files[index].bytes.size()));
  const std::vector<std::string> parts = split_path(path);
  std::size_t d = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (t.dirs[d].files.count(parts[i])) fail(fmt::format("\"{}\": \"{}\" is a file", path, parts[i]));
    auto it = t.dirs[d].dirs.find(parts[i]);
    if (it == t.dirs[d].dirs.end()) {
      // push_back may reallocate t.dirs, so the parent is reached again through its index d
      // instead of a reference kept across the call.
      t.dirs.push_back(Dir{parts[i], d, {}, {}, 0, 0});
      it = t.dirs[d].dirs.emplace(parts[i], t.dirs.size() - 1).first;
    }
    d = it->second;
  }
  if (t.dirs[d].dirs.count(parts.back()) || !t.dirs[d].files.emplace(parts.back(), index).second)
    fail(fmt::format("\"{}\" appears twice", path));
}

// Renumbers the directories breadth first, children by name: the path-table order.
void order_dirs(Tree& t) {
  // The list is also the queue of the walk: it grows while the outer loop reads it, so size() has
  // to be read again on each pass.
  std::vector<std::size_t> order{0};
  for (std::size_t i = 0; i < order.size(); ++i)
    for (const auto& [name, child] : t.dirs[order[i]].dirs) order.push_back(child);
  // Inverse of order, from old to new index. Adding "B/X/F" and then "A/F" creates root 0, B 1, X
  // 2, A 3; order is {0, 3, 1, 2} and new_index {0, 2, 3, 1}, so the parent of X changes from 1 to
  // 2.
  std::vector<std::size_t> new_index(t.dirs.size());
  for (std::size_t i = 0; i < order.size(); ++i) new_index[order[i]] = i;
  std::vector<Dir> sorted;
  for (std::size_t old : order) {
    Dir d = t.dirs[old];
    d.parent = new_index[d.parent];
    for (auto& [name, child] : d.dirs) child = new_index[child];
    sorted.push_back(std::move(d));
  }
  t.dirs = std::move(sorted);
}

// An identifier of even length gets a pad byte, which keeps the record length even. The one-byte
// "." gives 33 + 1 + 0 + 14 = 48, and "README.TXT;1" gives 33 + 12 + 1 + 14 = 60.
std::size_t record_size(std::size_t id_len) { return 33 + id_len + (id_len % 2 == 0 ? 1 : 0) + k_xa_record; }

// Identifiers of a directory's records after "." and "..", in ISO order, with their kind.
std::vector<std::pair<std::string, bool>> child_ids(const Dir& d) {
  std::vector<std::pair<std::string, bool>> ids;  // (name, is_dir)
  for (const auto& [name, child] : d.dirs) ids.emplace_back(name, true);
  for (const auto& [name, file] : d.files) ids.emplace_back(name, false);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Simulates the placement done by write_dir and must stay in step with it, or records would run
// past the extent reserved here. A record can't cross a sector boundary: after the first 96 bytes,
// 32 records of 60 bytes reach 2016, and the 33rd opens a second sector.
u32 dir_bytes(const Dir& d) {
  u32 sectors = 1, used = 2 * u32(record_size(1));
  for (const auto& [name, is_dir] : child_ids(d)) {
    const u32 r = u32(record_size(name.size() + (is_dir ? 0 : 2)));
    if (used + r > k_block) {
      ++sectors;
      used = 0;
    }
    used += r;
  }
  return sectors * k_block;
}

u32 path_table_bytes(const Tree& t) {
  u32 n = 0;
  for (std::size_t i = 0; i < t.dirs.size(); ++i) {
    // The root has an empty name here but is written as a single zero byte. Root plus "DATA" is (8
    // + 1 + 1) + (8 + 4) = 22 bytes.
    const std::size_t len = i == 0 ? 1 : t.dirs[i].name.size();
    n += u32(8 + len + (len % 2));
  }
  return n;
}

// Rounds up: 2049 bytes take 2 sectors, and 0 bytes take none.
u32 sectors_of(u64 bytes) { return u32((bytes + k_block - 1) / k_block); }

// Little-endian copy first, then big-endian: 0x12 becomes 12 00 00 00 00 00 00 12.
void put_both32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = u8(v >> (8 * i));
    p[7 - i] = u8(v >> (8 * i));
  }
}

void put_both16(u8* p, u16 v) {
  p[0] = p[3] = u8(v);
  p[1] = p[2] = u8(v >> 8);
}

void put_text(u8* p, std::size_t width, const std::string& s) {
  std::memset(p, ' ', width);
  std::memcpy(p, s.data(), std::min(width, s.size()));
}

// Writes only the nonzero fields and leaves the pad byte and the rest as they are, so the target
// must already be zeroed. Without the XA field the root record is 34 bytes, which exactly fills
// offsets 156 to 189 of the volume descriptor.
void put_record(u8* p, std::string_view id, u32 lba, u32 size, bool is_dir, bool xa) {
  const std::size_t len = xa ? record_size(id.size()) : 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0);
  p[0] = u8(len);
  put_both32(p + 2, lba);
  put_both32(p + 10, size);
  std::memcpy(p + 18, k_record_date, 7);
  p[25] = is_dir ? 0x02 : 0x00;
  put_both16(p + 28, 1);
  p[32] = u8(id.size());
  std::memcpy(p + 33, id.data(), id.size());
  if (!xa) return;
  // Counted back from the record's end, so the pad byte after an even identifier falls before the
  // XA field.
  u8* su = p + len - k_xa_record;
  su[4] = is_dir ? 0x8D : 0x0D;  // attributes 0x8D55 / 0x0D55: readable Form 1 data
  su[5] = 0x55;
  su[6] = 'X';
  su[7] = 'A';
}

void write_dir(const Tree& t, const std::vector<DiscFile>& files, std::size_t di, u8* out) {
  const Dir& d = t.dirs[di];
  const Dir& parent = t.dirs[d.parent];
  // The explicit length is needed, since a plain "\0" literal would give an empty view.
  put_record(out, std::string_view("\0", 1), d.lba, d.size, true, true);
  // For the root, parent is the root itself, so ".." repeats the extent of ".".
  put_record(out + record_size(1), std::string_view("\1", 1), parent.lba, parent.size, true, true);
  u32 pos = 2 * u32(record_size(1));
  for (const auto& [name, is_dir] : child_ids(d)) {
    const std::string id = is_dir ? name : name + ";1";
    const u32 r = u32(record_size(id.size()));
    // Moves a record that would cross a boundary to the next sector: at pos 2016 a 60-byte record
    // goes to 2048. The skipped bytes stay zero.
    if (pos % k_block + r > k_block) pos = (pos / k_block + 1) * k_block;
    if (is_dir) {
      const Dir& c = t.dirs[d.dirs.at(name)];
      put_record(out + pos, id, c.lba, c.size, true, true);
    } else {
      const std::size_t f = d.files.at(name);
      put_record(out + pos, id, t.file_lba[f], u32(files[f].bytes.size()), false, true);
    }
    pos += r;
  }
}

void write_path_table(const Tree& t, u8* out, bool big_endian) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < t.dirs.size(); ++i) {
    const std::string id = i == 0 ? std::string(1, '\0') : t.dirs[i].name;
    const u32 lba = t.dirs[i].lba;
    // Directory numbers in the path table start at 1, so the root names itself as parent 1. The
    // limit of 65535 directories in disc_iso_build keeps this within 16 bits.
    const u16 parent = u16(t.dirs[i].parent + 1);
    out[pos] = u8(id.size());
    for (int b = 0; b < 4; ++b) out[pos + 2 + (big_endian ? 3 - b : b)] = u8(lba >> (8 * b));
    out[pos + 6 + (big_endian ? 1 : 0)] = u8(parent);
    out[pos + 6 + (big_endian ? 0 : 1)] = u8(parent >> 8);
    std::memcpy(out + pos + 8, id.data(), id.size());
    pos += 8 + id.size() + (id.size() % 2);
  }
}

void write_pvd(u8* p, const std::string& volume_id, u32 total, u32 pt_bytes, u32 l_lba, u32 m_lba, const Dir& root) {
  p[0] = 1;
  std::memcpy(p + 1, "CD001", 5);
  p[6] = 1;
  put_text(p + 8, 32, "PLAYSTATION");
  put_text(p + 40, 32, volume_id);
  put_both32(p + 80, total);
  put_both16(p + 120, 1);
  put_both16(p + 124, 1);
  put_both16(p + 128, u16(k_block));
  put_both32(p + 132, pt_bytes);
  for (int b = 0; b < 4; ++b) {
    p[140 + b] = u8(l_lba >> (8 * b));
    p[148 + 3 - b] = u8(m_lba >> (8 * b));
  }
  put_record(p + 156, std::string_view("\0", 1), root.lba, root.size, true, false);
  put_text(p + 190, 128, "");
  put_text(p + 318, 128, "");
  put_text(p + 446, 128, "");
  put_text(p + 574, 128, "PLAYSTATION");
  put_text(p + 702, 37 * 3, "");
  // Each date field is 17 bytes: 16 digits and a time zone byte that stays zero. The all-'0'
  // digits below mean that no date is given.
  for (std::size_t off : {813u, 830u}) std::memcpy(p + off, "1999010100000000", 16);
  for (std::size_t off : {847u, 864u}) std::memcpy(p + off, "0000000000000000", 16);
  p[881] = 1;
  std::memcpy(p + 1024, "CD-XA001", 8);
}

void check_volume_id(const std::string& id) {
  if (id.empty() || id.size() > 32) fail(fmt::format("volume id \"{}\" must have 1 to 32 characters", id));
  for (char c : id)
    if (!is_d_char(c)) fail(fmt::format("volume id \"{}\" may only hold A-Z, 0-9 and '_'", id));
}

void mark_extent(IsoVolume& v, u32 lba, u32 sectors) {
  // An extent without sectors has no last one to mark; lba - 1 belongs to the extent before it.
  if (sectors) v.submodes[lba + sectors - 1] = k_last_sector;
}

}  // namespace

// Places everything first and writes afterwards, because directory records and path tables hold
// the sectors of entries that come later. With one 3000-byte file in the root, the path tables
// take LBA 18 and 19, the root 20 and the file 21 to 22, so total is 23.
IsoVolume disc_iso_build(const std::string& volume_id, const std::vector<DiscFile>& files) {
  check_volume_id(volume_id);
  Tree t;
  t.dirs.push_back(Dir{});
  for (std::size_t i = 0; i < files.size(); ++i) add_file(t, files, i);
  order_dirs(t);
  if (t.dirs.size() > 0xFFFF) fail("more than 65535 directories");
  const u32 pt_bytes = path_table_bytes(t), pt_sectors = sectors_of(pt_bytes);
  // Summed in 64 bits so that the limit check below sees the real size. The u32 casts in between
  // may lose bits, but nothing uses those values before that check.
  u64 next = k_first_free_lba + 2ull * pt_sectors;
  for (Dir& d : t.dirs) {
    d.size = dir_bytes(d);
    d.lba = u32(next);
    next += d.size / k_block;
  }
  t.file_lba.assign(files.size(), 0);
  for (const Dir& d : t.dirs) {
    for (const auto& [name, f] : d.files) {
      t.file_lba[f] = u32(next);
      next += sectors_of(files[f].bytes.size());
    }
  }
  if (next > k_disc_max_sectors) fail(fmt::format("the volume needs more than {} sectors", k_disc_max_sectors));
  const u32 total = u32(next);
  IsoVolume v;
  v.user.assign(std::size_t(total) * k_block, 0);
  v.submodes.assign(total, k_xa_submode_data);
  const u32 l_lba = k_first_free_lba, m_lba = k_first_free_lba + pt_sectors;
  write_pvd(&v.user[k_pvd_lba * k_block], volume_id, total, pt_bytes, l_lba, m_lba, t.dirs[0]);
  v.submodes[k_pvd_lba] = k_xa_submode_data | k_xa_submode_eor;
  u8* term = &v.user[(k_pvd_lba + 1) * k_block];
  term[0] = 255;
  std::memcpy(term + 1, "CD001", 5);
  term[6] = 1;
  v.submodes[k_pvd_lba + 1] = k_last_sector;
  write_path_table(t, &v.user[std::size_t(l_lba) * k_block], false);
  write_path_table(t, &v.user[std::size_t(m_lba) * k_block], true);
  mark_extent(v, l_lba, pt_sectors);
  mark_extent(v, m_lba, pt_sectors);
  for (std::size_t i = 0; i < t.dirs.size(); ++i) {
    write_dir(t, files, i, &v.user[std::size_t(t.dirs[i].lba) * k_block]);
    mark_extent(v, t.dirs[i].lba, t.dirs[i].size / k_block);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    // An empty file placed last has a start sector equal to total, so indexing v.user with it
    // would be out of range.
    if (!files[f].bytes.empty())
      std::memcpy(&v.user[std::size_t(t.file_lba[f]) * k_block], files[f].bytes.data(), files[f].bytes.size());
    mark_extent(v, t.file_lba[f], sectors_of(files[f].bytes.size()));
    v.files.push_back(DiscFileExtent{files[f].iso_path, t.file_lba[f], u32(files[f].bytes.size())});
  }
  return v;
}

}  // namespace HalcyneV4
