// Raw mode-2 sectors: 12 sync bytes, BCD address and mode, the XA subheader twice, user data,
// EDC and (Form 1) the Reed-Solomon product code over GF(2^8) with x^8+x^4+x^3+x^2+1.
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "tools/discimage/disc_image.h"

namespace HalcyneV4 {
namespace {

// Offsets count from the start of the raw sector. P parity takes 172 bytes from 0x81C up to 0x8C8,
// and Q parity the last 104 bytes up to 2352.
constexpr std::size_t k_header = 12;
constexpr std::size_t k_subheader = 16;
constexpr std::size_t k_user = 24;
constexpr std::size_t k_form1_edc = 0x818;
constexpr std::size_t k_form2_edc = 0x92C;
constexpr std::size_t k_p_parity = 0x81C;
constexpr std::size_t k_q_parity = 0x8C8;
constexpr u8 k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

struct EdcTable {
  std::array<u32, 256> v{};
  EdcTable() {
    for (u32 i = 0; i < 256; ++i) {
      u32 c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xD8018001u : 0);  // 0x8001801B reflected
      v[i] = c;
    }
  }
};

struct Gf {
  // The powers are stored twice in a row, so the sum of two exponents below 255 can index the
  // table without a reduction.
  std::array<u8, 512> exp{};
  std::array<u8, 256> log{};
  Gf() {
    u32 x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = exp[i + 255] = u8(x);
      log[x] = u8(i);
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
  }
  // Zero has no logarithm, so it is handled apart; log[0] is only a filler.
  u8 mul(u8 a, int alpha_power) const { return a ? exp[log[a] + alpha_power % 255] : 0; }
  // Alpha is 2, so alpha + 1 is 3. Adding 255 keeps the difference of the logarithms from going
  // negative.
  u8 div_by_alpha_plus_1(u8 a) const { return a ? exp[(log[a] + 255 - log[3]) % 255] : 0; }
};

const EdcTable& edc_table() {
  static const EdcTable t;
  return t;
}

const Gf& gf() {
  static const Gf g;
  return g;
}

// One RS(n+2, n) vector of the product code: data bytes at (start + k * step) mod size of the
// region that begins at the header, then two parity bytes.
struct CodeShape {
  std::size_t vectors, length, major_step, minor_step, parity;
};
constexpr CodeShape k_p_code{86, 24, 2, 86, k_p_parity};
// Q covers 52 * 43 = 2236 bytes: the 2064 bytes of P's data plus P's 172 parity bytes. P therefore
// has to be written before Q is computed.
constexpr CodeShape k_q_code{52, 43, 86, 88, k_q_parity};

// Even and odd vectors take the low and high bytes of 16-bit words. The modulo matters for the Q
// diagonals: v = 3, k = 30 gives 86 + 1 + 2640 = 2727, which wraps to 491.
std::size_t code_index(const CodeShape& c, std::size_t v, std::size_t k) {
  return ((v >> 1) * c.major_step + (v & 1) + k * c.minor_step) % (c.vectors * c.length);
}

// Parity (p0, p1) satisfying sum v_i = 0 and sum v_i * alpha^(n+1-i) = 0 over the n+2 bytes.
void encode_code(const CodeShape& c, u8* region) {
  const Gf& g = gf();
  for (std::size_t v = 0; v < c.vectors; ++v) {
    u8 s0 = 0, s1 = 0;
    for (std::size_t k = 0; k < c.length; ++k) {
      const u8 d = region[code_index(c, v, k)];
      s0 ^= d;
      s1 ^= g.mul(d, int(c.length + 1 - k));
    }
    // The parity bytes carry weights alpha and 1, so p0 + p1 = s0 and alpha * p0 + p1 = s1. Adding
    // both leaves (alpha + 1) * p0 = s0 + s1, where addition is XOR.
    const u8 p0 = g.div_by_alpha_plus_1(u8(s0 ^ s1));
    region[c.parity - k_header + v] = p0;
    region[c.parity - k_header + c.vectors + v] = u8(s0 ^ p0);
  }
}

// Recomputes both sums with the parity bytes included; an intact vector gives zero twice. The
// region must have its four header bytes zeroed, as they were for encoding.
bool check_code(const CodeShape& c, const u8* region) {
  const Gf& g = gf();
  for (std::size_t v = 0; v < c.vectors; ++v) {
    const u8 p0 = region[c.parity - k_header + v], p1 = region[c.parity - k_header + c.vectors + v];
    u8 s0 = p0 ^ p1, s1 = u8(g.mul(p0, 1) ^ p1);
    for (std::size_t k = 0; k < c.length; ++k) {
      const u8 d = region[code_index(c, v, k)];
      s0 ^= d;
      s1 ^= g.mul(d, int(c.length + 1 - k));
    }
    if (s0 || s1) return false;
  }
  return true;
}

// Holds for 0 to 99: 59 becomes 0x59.
u8 to_bcd(u32 v) { return u8(((v / 10) << 4) | (v % 10)); }

void put_le32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}

u32 get_le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

}  // namespace

u32 disc_edc(std::span<const u8> bytes) {
  const EdcTable& t = edc_table();
  u32 edc = 0;
  for (u8 b : bytes) edc = (edc >> 8) ^ t.v[(edc ^ b) & 0xFF];
  return edc;
}

// The address counts from the start of the lead-in offset, not from LBA 0. A sum f of 1234 is 0
// minutes, 16 seconds and 34 frames, stored as 00 16 34 in hex.
void disc_lba_to_bcd_msf(u32 lba, u8 msf[3]) {
  const u32 f = lba + k_disc_lba_offset;
  if (f >= 100u * 60u * 75u) throw std::invalid_argument(fmt::format("LBA {} is beyond 99:59:74", lba));
  msf[0] = to_bcd(f / (60 * 75));
  msf[1] = to_bcd((f / 75) % 60);
  msf[2] = to_bcd(f % 75);
}

// Formats a plain sector count, so no offset is added, unlike in disc_lba_to_bcd_msf.
std::string disc_msf_text(u32 sectors) {
  return fmt::format("{:02}:{:02}:{:02}", sectors / (60 * 75), (sectors / 75) % 60, sectors % 75);
}

// Form 1 parity is defined over a zeroed address and mode, so it doesn't depend on where the
// sector lies. The header is set aside and restored afterwards. The EDC must already be in place,
// since both codes cover it.
void disc_compute_ecc(std::span<u8, k_disc_sector_bytes> sector) {
  u8 header[4];
  std::memcpy(header, sector.data() + k_header, 4);
  std::memset(sector.data() + k_header, 0, 4);
  encode_code(k_p_code, sector.data() + k_header);
  encode_code(k_q_code, sector.data() + k_header);
  std::memcpy(sector.data() + k_header, header, 4);
}

void disc_encode_sector(std::span<u8, k_disc_sector_bytes> out, u32 lba, const DiscSubheader& sh,
                        std::span<const u8> user) {
  const bool form2 = sh.submode & k_xa_submode_form2;
  const std::size_t capacity = form2 ? k_disc_form2_bytes : k_disc_form1_bytes;
  if (user.size() > capacity)
    throw std::invalid_argument(fmt::format("{} user bytes do not fit a Form {} sector ({} bytes)", user.size(),
                                            form2 ? 2 : 1, capacity));
  // Short user data is thereby padded with zeros, and the EDC below covers that padding too.
  std::memset(out.data(), 0, out.size());
  std::memcpy(out.data(), k_sync, sizeof k_sync);
  disc_lba_to_bcd_msf(lba, out.data() + k_header);
  out[k_header + 3] = 2;
  const u8 subheader[4] = {sh.file, sh.channel, sh.submode, sh.coding};
  std::memcpy(out.data() + k_subheader, subheader, 4);
  std::memcpy(out.data() + k_subheader + 4, subheader, 4);
  if (!user.empty()) std::memcpy(out.data() + k_user, user.data(), user.size());
  if (form2) {
    put_le32(out.data() + k_form2_edc, disc_edc(std::span<const u8>(out.data() + k_subheader, k_form2_edc - k_subheader)));
    return;
  }
  put_le32(out.data() + k_form1_edc, disc_edc(std::span<const u8>(out.data() + k_subheader, k_form1_edc - k_subheader)));
  disc_compute_ecc(out);
}

// The first failed test decides the status, and the size test must come first because the others
// read at fixed offsets. An LBA outside the address range throws instead of returning a status.
DiscSectorStatus disc_verify_sector(std::span<const u8> s, u32 lba) {
  if (s.size() != k_disc_sector_bytes) return DiscSectorStatus::bad_size;
  if (std::memcmp(s.data(), k_sync, sizeof k_sync) != 0) return DiscSectorStatus::bad_sync;
  u8 msf[3];
  disc_lba_to_bcd_msf(lba, msf);
  if (std::memcmp(s.data() + k_header, msf, 3) != 0) return DiscSectorStatus::bad_address;
  if (s[k_header + 3] != 2) return DiscSectorStatus::bad_mode;
  if (std::memcmp(s.data() + k_subheader, s.data() + k_subheader + 4, 4) != 0) return DiscSectorStatus::bad_subheader;
  if (s[k_subheader + 2] & k_xa_submode_form2) {
    const u32 stored = get_le32(s.data() + k_form2_edc);
    // The EDC of a Form 2 sector is optional, and zero means it was not recorded.
    const bool ok = stored == 0 || stored == disc_edc(s.subspan(k_subheader, k_form2_edc - k_subheader));
    return ok ? DiscSectorStatus::ok : DiscSectorStatus::bad_edc;
  }
  if (get_le32(s.data() + k_form1_edc) != disc_edc(s.subspan(k_subheader, k_form1_edc - k_subheader)))
    return DiscSectorStatus::bad_edc;
  // The input is read-only, so the header is zeroed in a copy.
  std::array<u8, k_disc_sector_bytes> copy;
  std::memcpy(copy.data(), s.data(), copy.size());
  std::memset(copy.data() + k_header, 0, 4);
  const bool ecc_ok = check_code(k_p_code, copy.data() + k_header) && check_code(k_q_code, copy.data() + k_header);
  return ecc_ok ? DiscSectorStatus::ok : DiscSectorStatus::bad_ecc;
}

const char* disc_sector_status_text(DiscSectorStatus status) {
  switch (status) {
    case DiscSectorStatus::ok: return "ok";
    case DiscSectorStatus::bad_size: return "not a 2352-byte sector";
    case DiscSectorStatus::bad_sync: return "bad sync pattern";
    case DiscSectorStatus::bad_address: return "header address differs from the LBA";
    case DiscSectorStatus::bad_mode: return "not a mode-2 sector";
    case DiscSectorStatus::bad_subheader: return "subheader copies differ";
    case DiscSectorStatus::bad_edc: return "EDC mismatch";
    case DiscSectorStatus::bad_ecc: return "P/Q parity mismatch";
  }
  return "unknown status";
}

}  // namespace HalcyneV4
