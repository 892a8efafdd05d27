// Resident packs: the files of a plugin's spec read from the effective disc, the blobs its derive
// callback emits, and the "PSXRES01" cache file that stands in for both while the plan, the
// spec and the files' places on the disc stay the same.
#include "mod_system/plugin/resident_pack.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include "mod_system/mod_runtime_ops.h"
#include "psx_mod_plugin.h"
#include "mod_system/plugin/mod_session.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/isa/digest.h"
#include "runtime/platform/atomic_file.h"

namespace fs = std::filesystem;
using Pack = PSXResidentPack;
using Digest = std::array<u8, 32>;

// State of one build, shared between build() and the derive callback's calls to psx_resident_emit.
// Pack points at the pack build() still owns, so a sink is of no use once build() returns.
// by_digest maps a blob's SHA-256 to its index in pack->blobs, and error carries the text of a
// failed emit back to build(), which clears it before each callback.
struct PSXResidentSink {
    Pack* pack = nullptr;
    std::map<Digest, u32> by_digest;
    u32 file_count = 0;
    std::string error;
};

namespace HalcyneV4::resident {

// The records sit behind unique_ptr, so a Record* taken in psx_resident_prepare stays valid when a
// later push_back moves the list's storage.
std::vector<std::unique_ptr<Record>>& records() {
    static std::vector<std::unique_ptr<Record>> list;
    return list;
}

void reset_for_tests() { records().clear(); }

namespace {

// The cache file is laid out as a header, the file, derived and blob tables, a SHA-256 of all of
// that, then the data section. The 64 header bytes are magic 8, version 4, three counts 12, key 32
// and data length 8. A file entry is five u32 (20), a derived entry 4 + 4 + 16 + 4 (28), a blob
// entry 8 + 4 + 4 unused + 32 (48). These sizes have to change together with serialize_cache_file
// and load_cache_stream.
constexpr char k_magic[8] = {'P', 'S', 'X', 'R', 'E', 'S', '0', '1'};
constexpr u32 k_version = 1;
constexpr u32 k_max_file = 737280000u;
constexpr u64 k_max_data = 0x80000000ull;
constexpr u32 k_header = 64, k_file_entry = 20, k_derived_entry = 28, k_blob_entry = 48;

// A failure whose text is already in the record's error.
struct BuildFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Digest sha(const void* data, u64 size) {
    Digest d;
    psx_sha256_compute(data, size, d.data());
    return d;
}

std::string hex(const u8* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

// The title becomes one folder name in cache_folder, so separators, drive colons and dots are
// refused; without the dot rule ".." would name another folder.
bool title_ok(const char* t) {
    if (!t || !*t) return false;
    for (; *t; ++t)
        if (*t == '.' || *t == '/' || *t == ':' || *t == '\\') return false;
    return true;
}

// The format starts the cache file's name and, with a "-" after it, is the prefix prune() matches.
// Dots are allowed here because it is not used as a folder name.
bool format_ok(const char* f) {
    if (!f || !*f) return false;
    for (; *f; ++f) {
        const char c = *f;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Runs before any record or disc access, so the code after it may read title, format and each path
// without null checks. Only the length of expected_sha256 is tested; build() compares it with the
// lower-case text from hex(), so the digest has to be given in lower case.
bool spec_ok(const PSXResidentSpec* spec) {
    if (!spec || spec->struct_size < 72 || !title_ok(spec->title) || !format_ok(spec->format) || !spec->files ||
        spec->file_count < 1 || spec->require_stock > 1)
        return false;
    for (u32 i = 0; i < spec->file_count; ++i) {
        const PSXResidentFileSpec& f = spec->files[i];
        if (!f.path || !*f.path) return false;
        if (f.expected_sha256 && std::strlen(f.expected_sha256) != 64) return false;
    }
    return true;
}

Digest cache_key(const PSXResidentSpec& spec, const std::string& fingerprint) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    // The size + 1 hashes the closing NUL too, which keeps neighbouring texts apart: "ab" then "c"
    // gives a different key from "a" then "bc".
    const auto text = [&ctx](const std::string& t) { psx_sha256_update(&ctx, t.c_str(), t.size() + 1); };
    text("PSXRES01");
    text(fingerprint);
    text(spec.title);
    text(spec.format);
    // keep_packs is left out on purpose of the key's inputs, so changing it still finds the same
    // file. The derive callback and its user pointer are not hashed either: a callback that starts
    // to emit other bytes gets a new key only when one of the hashed texts changes, such as the
    // format.
    text(std::to_string(spec.require_stock) + "/" + std::to_string(spec.max_file_bytes));
    for (u32 i = 0; i < spec.file_count; ++i) {
        const PSXResidentFileSpec& f = spec.files[i];
        text(f.path);
        text(std::to_string(f.expected_size));
        text(f.expected_sha256 ? f.expected_sha256 : "");
    }
    Digest d;
    psx_sha256_final(&ctx, d.data());
    return d;
}

// The blob's index; a blob with the digest of an earlier one is that one.
u32 add_blob(PSXResidentSink& sink, const u8* bytes, u32 size, const Digest* known, std::vector<u8>* take) {
    // A given `known` has to be the digest of exactly these bytes, because it is used for the
    // sharing test and stored without being computed again.
    const Digest digest = known ? *known : sha(bytes, size);
    if (const auto it = sink.by_digest.find(digest); it != sink.by_digest.end()) return it->second;
    Pack& pack = *sink.pack;
    // Rounds up to the next multiple of 16: after 4,096 bytes and an 8-byte blob the length is
    // 4,104, so the next blob starts at 4,112. The offsets are kept even while each blob has its
    // own vector, since serialize_cache_file copies the blobs to these places.
    const u64 offset = (pack.data_length + 15) & ~u64(15);
    if (offset + size > k_max_data) throw std::runtime_error("pack size limit");
    if (pack.contiguous) {
        pack.data.resize(static_cast<size_t>(offset), 0);
        pack.data.insert(pack.data.end(), bytes, bytes + size);
    } else if (take) {
        // Takes over the caller's buffer instead of copying it; `bytes` pointed into that buffer,
        // so the digest had to be computed before this. When the digest was already known the
        // function has returned above and the caller's vector is left as it was.
        pack.blob_bytes.push_back(std::move(*take));
    } else {
        pack.blob_bytes.emplace_back(bytes, bytes + size);
    }
    pack.data_length = offset + size;
    Pack::Blob blob;
    blob.offset = offset;
    blob.size = size;
    blob.sha256 = digest;
    pack.blobs.push_back(blob);
    const u32 index = static_cast<u32>(pack.blobs.size() - 1);
    sink.by_digest.emplace(digest, index);
    return index;
}

void index_lba(Pack& pack) {
    // Sorts file indices, not the files, because derived records and callers address files by
    // their place in the spec. Files with equal lba keep the spec's order. Neither the index nor
    // the modified count is in the cache file, so both build() and load_cache_stream finish with
    // this call.
    pack.lba_index.resize(pack.files.size());
    for (u32 i = 0; i < pack.lba_index.size(); ++i) pack.lba_index[i] = i;
    std::stable_sort(pack.lba_index.begin(), pack.lba_index.end(),
                     [&pack](u32 a, u32 b) { return pack.files[a].lba < pack.files[b].lba; });
    pack.modified = 0;
    for (const Pack::FileRec& f : pack.files) pack.modified += f.stock == 0 ? 1 : 0;
}

std::unique_ptr<Pack> build(const PSXResidentSpec& spec, Record& record) {
    auto pack = std::make_unique<Pack>();
    PSXResidentSink sink;
    sink.pack = pack.get();
    sink.file_count = spec.file_count;
    // A max_file_bytes of 0 means the built-in limit.
    const u32 limit = spec.max_file_bytes ? spec.max_file_bytes : k_max_file;
    // Sets the record's error before throwing, because the BuildFailure handler in
    // psx_resident_prepare adds no text of its own.
    const auto fail = [&record](const std::string& text) {
        record.error = text;
        throw BuildFailure(text);
    };
    for (u32 i = 0; i < spec.file_count; ++i) {
        const PSXResidentFileSpec& f = spec.files[i];
        std::vector<u8> stored;
        u32 lba = 0, size = 0;
        std::string error;
        if (!mod_runtime_read_disc_file_sectors(f.path, limit, stored, lba, size, &error)) fail(error);
        // The digest covers the whole stored sectors, not just the file's `size` bytes: a file of
        // 2,049 bytes is hashed as 4,096. An expected_sha256 has to be made the same way.
        const Digest digest = sha(stored.data(), stored.size());
        // An expected size of 0 skips the size test. A file without an expected digest does not
        // match, so it counts as modified, yet require_stock does not fail it, because the next
        // test also asks for a digest.
        const bool matches = f.expected_sha256 && (f.expected_size == 0 || f.expected_size == size) &&
                             hex(digest.data(), digest.size()) == f.expected_sha256;
        if (!matches && f.expected_sha256 && spec.require_stock == 1)
            fail(std::string(f.path) + ": differs from the original disc");
        Pack::FileRec rec;
        rec.lba = lba;
        rec.size = size;
        // Has to be read before add_blob, which may move `stored` away and leave it empty.
        rec.stored_size = static_cast<u32>(stored.size());
        rec.stock = matches ? 1 : 0;
        rec.blob = add_blob(sink, stored.data(), rec.stored_size, &digest, &stored);
        pack->files.push_back(rec);
        if (!spec.derive) continue;
        const size_t derived_before = pack->derived.size();
        sink.error.clear();
        // The data pointer stays good while the callback emits: growing blob_bytes moves the inner
        // vectors, but their heap buffers stay where they are. The build fails only on a return of
        // 0, so a callback has to pass on the 0 it gets from psx_resident_emit.
        if (spec.derive(&sink, i, pack->blob_data(rec.blob), rec.stored_size, rec.stock, spec.user) == 0)
            fail(!sink.error.empty() ? sink.error : std::string(f.path) + ": derive failed");
        // psx_resident_emit only checks that the file index is within the spec, so the records
        // added by this one callback are checked here against the file it was called for.
        for (size_t d = derived_before; d < pack->derived.size(); ++d)
            if (pack->derived[d].file != i) fail(std::string(f.path) + ": derived blob names another file");
    }
    index_lba(*pack);
    return pack;
}

// Numbers are little-endian whatever the host's byte order: put32 writes 2048 as 00 08 00 00 and
// rd32 puts it together again.
u32 rd32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u64 rd64(const u8* p) { return u64(rd32(p)) | u64(rd32(p + 4)) << 32; }
void put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void put64(std::vector<u8>& out, u64 v) {
    put32(out, static_cast<u32>(v));
    put32(out, static_cast<u32>(v >> 32));
}

}  // namespace

std::unique_ptr<Pack> load_cache_file(const fs::path& path, const Digest& key, u32 file_count) {
    std::error_code ec;
    const u64 file_size = fs::file_size(path, ec);
    if (ec) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    return load_cache_stream(in, file_size, key, file_count);
}

// Checks in an order where each step rests on the one before: sizes, header, table digest,
// entries, then the data and its blob digests. Any mismatch or short read gives nullptr, which
// psx_resident_prepare answers with a rebuild.
std::unique_ptr<Pack> load_cache_stream(std::istream& in, u64 file_size, const Digest& key, u32 file_count) {
    if (file_size < k_header || file_size > k_max_data) return nullptr;
    u8 header[k_header];
    if (!in.read(reinterpret_cast<char*>(header), k_header)) return nullptr;
    if (std::memcmp(header, k_magic, 8) != 0 || rd32(header + 8) != k_version || rd32(header + 12) != file_count ||
        std::memcmp(header + 24, key.data(), 32) != 0)
        return nullptr;
    const u64 files = rd32(header + 12), derived = rd32(header + 16), blobs = rd32(header + 20);
    const u64 data_length = rd64(header + 56);
    // The counts are widened to u64 first, so even 0xFFFFFFFF entries of 48 bytes cannot wrap.
    // With data_length capped before the sum, the exact match with file_size bounds both
    // allocations below by the real size of the file.
    const u64 tables = k_header + k_file_entry * files + k_derived_entry * derived + k_blob_entry * blobs;
    if (data_length > k_max_data || tables + 32 + data_length != file_size) return nullptr;

    std::vector<u8> head(static_cast<size_t>(tables + 32));
    std::memcpy(head.data(), header, k_header);
    if (!in.read(reinterpret_cast<char*>(head.data() + k_header), static_cast<std::streamsize>(head.size() - k_header)))
        return nullptr;
    // The digest covers header and tables, so damage there is found before an entry is parsed.
    if (std::memcmp(sha(head.data(), tables).data(), head.data() + tables, 32) != 0) return nullptr;

    auto pack = std::make_unique<Pack>();
    pack->contiguous = true;
    pack->data_length = data_length;
    const u8* p = head.data() + k_header;
    for (u64 i = 0; i < files; ++i, p += k_file_entry)
        pack->files.push_back({rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(p + 16)});
    for (u64 i = 0; i < derived; ++i, p += k_derived_entry) {
        Pack::DerivedRec d;
        d.file = rd32(p);
        d.kind = rd32(p + 4);
        std::memcpy(d.tag.data(), p + 8, 16);
        d.blob = rd32(p + 24);
        pack->derived.push_back(d);
    }
    for (u64 i = 0; i < blobs; ++i, p += k_blob_entry) {
        Pack::Blob b;
        b.offset = rd64(p);
        b.size = rd32(p + 8);
        std::memcpy(b.sha256.data(), p + 16, 32);
        // Subtracting after the offset test avoids the wrap that offset + size could have with an
        // offset near the top of u64.
        if (b.offset > data_length || b.size > data_length - b.offset) return nullptr;
        pack->blobs.push_back(b);
    }
    // stored_size has to be the size rounded up to whole 2,048-byte sectors. 2,049 bytes in 4,096
    // leave 2,047 spare and pass; 2,048 bytes in 4,096 leave a full spare sector and are rejected.
    for (const Pack::FileRec& f : pack->files)
        if (f.blob >= blobs || f.stored_size != pack->blobs[f.blob].size || f.stored_size % 2048 != 0 ||
            f.size > f.stored_size || f.stored_size - f.size > 2047)
            return nullptr;
    for (const Pack::DerivedRec& d : pack->derived)
        if (d.blob >= blobs || d.file >= files) return nullptr;
    pack->data.resize(static_cast<size_t>(data_length));
    if (data_length && !in.read(reinterpret_cast<char*>(pack->data.data()), static_cast<std::streamsize>(data_length)))
        return nullptr;
    for (const Pack::Blob& b : pack->blobs)
        if (sha(pack->data.data() + b.offset, b.size) != b.sha256) return nullptr;
    index_lba(*pack);
    return pack;
}

std::vector<u8> serialize_cache_file(const Pack& pack, const Digest& key) {
    std::vector<u8> out(k_magic, k_magic + 8);
    put32(out, k_version);
    put32(out, static_cast<u32>(pack.files.size()));
    put32(out, static_cast<u32>(pack.derived.size()));
    put32(out, static_cast<u32>(pack.blobs.size()));
    out.insert(out.end(), key.begin(), key.end());
    put64(out, pack.data_length);
    for (const Pack::FileRec& f : pack.files)
        for (u32 v : {f.lba, f.size, f.stored_size, f.stock, f.blob}) put32(out, v);
    for (const Pack::DerivedRec& d : pack.derived) {
        put32(out, d.file);
        put32(out, d.kind);
        out.insert(out.end(), d.tag.begin(), d.tag.end());
        put32(out, d.blob);
    }
    for (const Pack::Blob& b : pack.blobs) {
        put64(out, b.offset);
        put32(out, b.size);
        put32(out, 0);
        out.insert(out.end(), b.sha256.begin(), b.sha256.end());
    }
    const Digest tables = sha(out.data(), out.size());
    out.insert(out.end(), tables.begin(), tables.end());
    const size_t data_at = out.size();
    // The resize fills the data section with zeros, so the gaps between aligned blobs are the same
    // on each run and equal packs give equal files. blob_data() hides whether the pack was built
    // or loaded, so both kinds can be written.
    out.resize(data_at + static_cast<size_t>(pack.data_length), 0);
    for (u32 i = 0; i < pack.blobs.size(); ++i)
        if (pack.blobs[i].size)
            std::memcpy(out.data() + data_at + pack.blobs[i].offset, pack.blob_data(i), pack.blobs[i].size);
    return out;
}

namespace {

void publish(const fs::path& path, const Pack& pack, const Digest& key) {
    std::error_code ec;
    // The error code is dropped here because a folder that could not be made shows up as a failed
    // write just below. That failure is thrown, and psx_resident_prepare turns it into a
    // memory-only pack.
    fs::create_directories(path.parent_path(), ec);
    const std::vector<u8> bytes = serialize_cache_file(pack, key);
    std::string error;
    if (psx::atomic_write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               &error))
        return;
    throw std::runtime_error((error == "atomic replace failed" ? "cannot publish " : "cannot write ") + path.string());
}

// The current file is skipped and not counted, so up to keep + 1 packs of the format remain. With
// four older packs and keep 3, only the oldest goes.
void prune(const fs::path& current, const std::string& format, u32 keep) {
    struct Candidate {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    const std::string prefix = format + "-";
    for (fs::directory_iterator it(current.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (p.filename() == current.filename() || name.rfind(prefix, 0) != 0 || p.extension() != ".pack") continue;
        std::error_code time_ec;
        const fs::file_time_type time = fs::last_write_time(p, time_ec);
        // A pack whose time cannot be read gets the earliest time, so it sorts last and is removed
        // first. The error has its own variable so that it does not end the folder loop.
        candidates.push_back({p, time_ec ? fs::file_time_type::min() : time});
    }
    if (candidates.size() <= keep) return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
    for (size_t i = keep; i < candidates.size(); ++i) fs::remove(candidates[i].path, ec);
}

// The cache folder of a title: PSX_RESIDENT_CACHE/<title>, else <the user's cache folder>/<title>/seamless.
bool cache_folder(const std::string& title, fs::path& out) {
    // An empty variable counts as unset in each of the three steps. On false, `out` is untouched
    // and the pack stays in memory.
    const char* own = std::getenv("PSX_RESIDENT_CACHE");
    if (own && *own) {
        out = fs::path(own) / title;
        return true;
    }
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base;
    if (xdg && *xdg)
        base = xdg;
    else if (home && *home)
        base = fs::path(home) / ".cache";
    else
        return false;
    out = base / title / "seamless";
    return true;
}

// Compares where the files lie, without reading them again. Indexing pack.files by the spec's
// count holds because load_cache_stream accepts only a pack with that many files.
bool extents_match(const Pack& pack, const PSXResidentSpec& spec) {
    for (u32 i = 0; i < spec.file_count; ++i) {
        u32 lba = 0, size = 0;
        if (!psx_mod_disc_file_extent(spec.files[i].path, &lba, &size)) return false;
        if (lba != pack.files[i].lba || size != pack.files[i].size) return false;
    }
    return true;
}

}  // namespace
}  // namespace HalcyneV4::resident

using namespace HalcyneV4::resident;

// The returned pack belongs to its record. The next prepare with the same title and format frees
// it, even if that prepare fails, so callers must not hold pointers into it across the call.
PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec) {
    if (!spec_ok(spec)) {
        psx_mod_counter_add("resident.invalid_spec", 1);
        return nullptr;
    }
    // Lives until the function returns, so it spans both the extent checks of a cached pack and
    // the disc reads of build().
    HalcyneV4::ModDiscReadSession session;
    Record* record = nullptr;
    for (const auto& r : records())
        if (r->title == spec->title && r->format == spec->format) record = r.get();
    if (!record) {
        records().push_back(std::make_unique<Record>());
        record = records().back().get();
        record->title = spec->title;
        record->format = spec->format;
    }
    record->pack.reset();
    record->error.clear();
    record->path.clear();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };

    try {
        const std::string& fingerprint = HalcyneV4::mod_runtime_fingerprint();
        const Digest key = cache_key(*spec, fingerprint);
        std::unique_ptr<Pack> pack;
        if (fingerprint.empty()) {
            pack = build(*spec, *record);
            record->state = "prepared (uncached: no mod plan)";
        } else {
            std::string memory_only;
            fs::path folder;
            fs::path file;
            try {
                if (cache_folder(spec->title, folder)) {
                    // Only the first 16 bytes of the key go into the name, as 32 hex digits. The
                    // header holds all 32, and the loader compares them.
                    file = folder / (std::string(spec->format) + "-" + hex(key.data(), 16) + ".pack");
                    // A run killed while it published a pack left its temporary here.
                    psx_atomic_remove_stale_in(folder);
                } else
                    memory_only = "no cache directory";
            } catch (const std::exception& e) {
                memory_only = e.what();
            }
            const u32 keep = spec->keep_packs ? spec->keep_packs : 3;
            if (!file.empty()) {
                record->path = file.string();
                if (std::unique_ptr<Pack> loaded = load_cache_file(file, key, spec->file_count);
                    loaded && extents_match(*loaded, *spec)) {
                    std::error_code ec;
                    // Refreshing the time on a hit makes prune() drop the packs unused for
                    // longest, not the ones written first.
                    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
                    prune(file, spec->format, keep);
                    record->state = "verified";
                    psx_mod_counter_add("resident.verified", 1);
                    record->pack = std::move(loaded);
                    record->ms = elapsed();
                    return record->pack.get();
                }
                std::error_code ec;
                // Counts a rejection only if something was there to reject; a first run with no
                // file adds nothing. symlink_status does not follow links, so a dangling link
                // counts as present.
                if (fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec)
                    psx_mod_counter_add("resident.cache_rejected", 1);
            }
            pack = build(*spec, *record);
            if (!file.empty()) {
                try {
                    publish(file, *pack, key);
                    prune(file, spec->format, keep);
                } catch (const BuildFailure&) {
                    throw;
                } catch (const std::exception& e) {
                    // A pack that was built but could not be saved is still returned; the reason
                    // ends up in the state text and cache_write_failed goes up.
                    memory_only = e.what();
                }
            }
            if (memory_only.empty()) {
                record->state = "prepared";
            } else {
                record->state = "prepared (memory only: " + memory_only + ")";
                psx_mod_counter_add("resident.cache_write_failed", 1);
            }
        }
        psx_mod_counter_add("resident.prepared", 1);
        record->pack = std::move(pack);
        record->ms = elapsed();
        return record->pack.get();
    } catch (const BuildFailure&) {
    } catch (const std::bad_alloc&) {
        // Keeps a text that is already set, since fail() stores the file's own reason before it
        // makes the exception.
        if (record->error.empty()) record->error = "out of memory";
    } catch (const std::exception& e) {
        if (record->error.empty()) record->error = e.what();
    }
    record->pack.reset();
    record->state = "failed";
    psx_mod_counter_add("resident.prepare_failed", 1);
    record->ms = elapsed();
    return nullptr;
}

// Called from inside a derive callback while build() runs. Exceptions are caught here so that none
// passes through the plugin's code; the text goes into sink->error and the 0 tells the callback to
// give up.
int psx_resident_emit(PSXResidentSink* sink, u32 file_index, u32 kind, const u8* tag16, const void* bytes, u32 size) {
    if (!sink || file_index >= sink->file_count || (!bytes && size != 0)) return 0;
    try {
        static const u8 k_none = 0;
        // Null bytes are accepted with size 0 only, and an empty blob then gets a real address to
        // hash and copy from.
        const u8* data = bytes ? static_cast<const u8*>(bytes) : &k_none;
        // With no known digest and no vector to take, the bytes are hashed and copied, so the
        // callback may reuse its buffer at once. Bytes equal to an earlier blob, even a whole
        // file's, share its index.
        const u32 blob = add_blob(*sink, data, size, nullptr, nullptr);
        PSXResidentPack::DerivedRec d;
        d.file = file_index;
        d.kind = kind;
        if (tag16) std::memcpy(d.tag.data(), tag16, 16);
        d.blob = blob;
        sink->pack->derived.push_back(d);
        return 1;
    } catch (const std::bad_alloc&) {
        sink->error = "out of memory";
    } catch (const std::exception& e) {
        sink->error = e.what();
    }
    return 0;
}
