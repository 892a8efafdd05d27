// Reading the generator's manifest (TOML). Every value is range-checked here; the relations
// between values (entries inside regions, resume points inside functions) are checked by the
// generator, which knows the code.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <toml.hpp>

#include "runtime/config/toml_input.h"
#include "tools/recompiler/recompiler.h"

namespace HalcyneV4 {

namespace {

std::string hex32(u32 v) {
    // The text is always ten characters, such as 0x80010CF0, plus the terminator, so 16 bytes are
    // enough.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Typed access to TOML values for read_manifest. Each accessor takes a where string naming the
// place in the manifest, and the first value that does not fit ends the read with a RecompError,
// so callers never have to test a result.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Being noreturn, it lets the accessors go straight on to the converted value after a check. A
    // message reads like "game.toml: region[2].form: unknown form".
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw RecompError(source_ + ": " + where + ": " + what);
    }

    // Refuses keys the manifest does not know, so that a misspelt key is not silently ignored.
    void only_keys(const toml::value& t, const std::string& where, std::initializer_list<const char*> keys) const {
        // Also serves as the check that t is a table at all, so it has to run before contains or
        // at is used on the same value.
        if (!t.is_table()) fail(where, "expected a table");
        for (const auto& [k, v] : t.as_table()) {
            bool known = false;
            for (const char* key : keys) known = known || k == key;
            if (!known) fail(where, "unknown key \"" + k + "\"");
        }
    }

    u32 word(const toml::value& v, const std::string& where) const {
        if (!v.is_integer()) fail(where, "expected an integer");
        const auto n = v.as_integer();
        // TOML integers are signed 64-bit, so 0x80010000 arrives as a positive number and fits.
        // Negative values are refused here, where the cast would quietly wrap them.
        if (n < 0 || n > 0xFFFFFFFFll) fail(where, "value out of the 32-bit range");
        return static_cast<u32>(n);
    }

    u32 address(const toml::value& v, const std::string& where) const {
        const u32 a = word(v, where);
        // Guest instructions are four bytes long, so the low two bits must be clear: 0x80010002
        // leaves 2 and is refused.
        if (a & 3u) fail(where, hex32(a) + " is not word-aligned");
        return a;
    }

    // A missing key and an empty array both give an empty list. The result keeps the order of the
    // manifest; the set serves only to find an address listed twice.
    std::vector<u32> addresses(const toml::value& t, const char* key, const std::string& where) const {
        std::vector<u32> out;
        if (!t.contains(key)) return out;
        const auto& v = t.at(key);
        if (!v.is_array()) fail(where + "." + key, "expected an array of addresses");
        const auto& arr = v.as_array();
        for (size_t i = 0; i < arr.size(); ++i) out.push_back(address(arr[i], where + "." + key + "[" + std::to_string(i) + "]"));
        std::set<u32> seen;
        for (u32 a : out)
            if (!seen.insert(a).second) fail(where + "." + key, hex32(a) + " is listed twice");
        return out;
    }

    // Addresses, where a [first, last] pair stands for every word from first to last.
    std::vector<u32> word_list(const toml::value& t, const char* key, const std::string& where) const {
        std::vector<u32> out;
        if (!t.contains(key)) return out;
        const auto& v = t.at(key);
        if (!v.is_array()) fail(where + "." + key, "expected an array of addresses and [first, last] pairs");
        const auto& arr = v.as_array();
        for (size_t i = 0; i < arr.size(); ++i) {
            const std::string at = where + "." + key + "[" + std::to_string(i) + "]";
            if (!arr[i].is_array()) {
                out.push_back(address(arr[i], at));
                continue;
            }
            const auto& pair = arr[i].as_array();
            if (pair.size() != 2) fail(at, "expected [first, last]");
            const u32 lo = address(pair[0], at), hi = address(pair[1], at);
            // This must come before the subtraction below, which is unsigned and would turn a
            // reversed pair into a huge length.
            if (hi < lo) fail(at, "last lies below first");
            // Keeps a mistyped pair from filling memory. The largest difference allowed is
            // 0xFFFFC, which is 0x3FFFF steps of four plus the first word: exactly 0x40000 words.
            if (hi - lo >= 0x100000u) fail(at, "more than 0x40000 words");
            // The counter is 64 bits wide because a pair ending at 0xFFFFFFFC would wrap a 32-bit
            // counter to 0 and never finish. Both ends are included: [0x80010000, 0x8001000C]
            // gives four words.
            for (u64 a = lo; a <= hi; a += 4) out.push_back(static_cast<u32>(a));
        }
        // Runs on the expanded words, so a single address inside a pair, or two pairs that
        // overlap, also count as listed twice.
        std::set<u32> seen;
        for (u32 a : out)
            if (!seen.insert(a).second) fail(where + "." + key, hex32(a) + " is listed twice");
        return out;
    }

    // An empty string is accepted here; callers that need content test for it themselves.
    std::string text(const toml::value& v, const std::string& where) const {
        if (!v.is_string()) fail(where, "expected a string");
        return v.as_string().str;
    }

    // An output file name: letters, digits, '.', '_' and '-', no folder part.
    std::string file_name(const toml::value& v, const std::string& where) const {
        const std::string s = text(v, where);
        // Refusing a leading dot rules out "." and "..", which the character check below would let
        // through. Slashes fail that check, so the name cannot lead into another folder.
        if (s.empty() || s.size() > 64 || s[0] == '.') fail(where, "expected a file name of 1 to 64 characters");
        for (char c : s)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
                fail(where, "\"" + s + "\" is not a plain file name");
        return s;
    }

    bool boolean(const toml::value& v, const std::string& where) const {
        if (!v.is_boolean()) fail(where, "expected true or false");
        return v.as_boolean();
    }

    // Tells only that the key holds an array. Whether an element is a table is found out by the
    // only_keys call made on it in the loops of read_manifest.
    const toml::array& tables(const toml::value& root, const char* key) const {
        // The function returns a reference, so a missing key needs an object that outlives the
        // call. The callers' loops then simply run zero times.
        static const toml::array empty;
        if (!root.contains(key)) return empty;
        const auto& v = root.at(key);
        if (!v.is_array()) fail(key, "expected an array of tables");
        return v.as_array();
    }

private:
    std::string source_;
};

// Plain ASCII comparisons keep the answer independent of the locale. An empty string is not an
// identifier, so a caller that allows one must test for it first, as the prefix check does.
bool is_identifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Fills the Manifest section by section and throws at the first fault, so a caller never receives
// a half-read one. Regions come before the check of an empty prefix, which needs their forms.
Manifest read_manifest(const toml::value& root, const std::string& source_name) {
    Reader r(source_name);
    r.only_keys(root, "manifest",
                {"prefix", "table_symbol", "region", "function", "untranslated", "external", "patch_ranges", "backend", "gaps",
                 "alias"});
    Manifest m;
    // Only the file name goes into the manifest, so the folder it was loaded from does not show in
    // it. Error messages keep the full source name, which the Reader holds.
    m.source_name = std::filesystem::path(source_name).filename().string();
    // The key has to be present even when its value is empty, so leaving the prefix out is an
    // explicit choice and not an oversight.
    if (!root.contains("prefix")) r.fail("prefix", "missing");
    m.prefix = r.text(root.at("prefix"), "prefix");
    // The game's functions carry their plain names (func_80010CF0): no prefix.
    if (!m.prefix.empty() && !is_identifier(m.prefix)) r.fail("prefix", "\"" + m.prefix + "\" is not an identifier");
    if (root.contains("table_symbol")) {
        m.table_symbol = r.text(root.at("table_symbol"), "table_symbol");
        if (!is_identifier(m.table_symbol)) r.fail("table_symbol", "\"" + m.table_symbol + "\" is not an identifier");
    }

    const auto& regions = r.tables(root, "region");
    for (size_t i = 0; i < regions.size(); ++i) {
        const std::string where = "region[" + std::to_string(i) + "]";
        const auto& t = regions[i];
        r.only_keys(t, where, {"name", "form", "start", "end", "run", "key", "file"});
        for (const char* k : {"name", "form", "start", "end", "run"})
            if (!t.contains(k)) r.fail(where, std::string("missing \"") + k + "\"");
        Region g;
        g.name = r.text(t.at("name"), where + ".name");
        const std::string form = r.text(t.at("form"), where + ".form");
        g.form = recomp_find_form(form);
        // The form decides how key, file and the prefix are judged, and the code below follows
        // this pointer without testing it again, so an unknown name must stop here.
        if (!g.form) r.fail(where + ".form", "unknown form \"" + form + "\"");
        g.phys_lo = r.address(t.at("start"), where + ".start");
        g.phys_hi = r.address(t.at("end"), where + ".end");
        g.run_lo = r.address(t.at("run"), where + ".run");
        // end is the first address past the region, so equal values would mean an empty one.
        if (g.phys_hi <= g.phys_lo) r.fail(where, "end must lie above start");
        // The sum is taken in 64 bits, as it would wrap in 32. A run address of 0xFFFFF000 with a
        // length of 0x1000 gives exactly 0x100000000 and is accepted; one word more is not.
        if (static_cast<u64>(g.run_lo) + (g.phys_hi - g.phys_lo) > 0x100000000ull)
            r.fail(where, "run range passes the end of the address space");
        // The default when the manifest gives no key: game forms are keyed by guest address, the
        // others by ROM address.
        g.key = g.form->game ? KeyForm::Guest : KeyForm::Rom;
        if (t.contains("key")) {
            // "rom" on a form that is not a game's falls through all three branches, because the
            // default set above already is Rom. "run" on a game form matches neither of the first
            // two and ends in the error.
            const std::string key = r.text(t.at("key"), where + ".key");
            if (key == "run" && !g.form->game)
                g.key = KeyForm::Run;
            else if (key == "guest" && g.form->game)
                g.key = KeyForm::Guest;
            else if (key != "rom" || g.form->game)
                r.fail(where + ".key", g.form->game ? "the game form is keyed by \"guest\"" : "expected \"rom\" or \"run\"");
        }
        if (t.contains("file")) g.file = r.file_name(t.at("file"), where + ".file");
        if (!g.file.empty() && !g.form->game) r.fail(where + ".file", "only game regions name output files");
        // Compares with the regions already taken over, so the error points at the later of two
        // equal names.
        for (const auto& other : m.regions)
            if (other.name == g.name) r.fail(where + ".name", "region \"" + g.name + "\" defined twice");
        m.regions.push_back(std::move(g));
    }

    // Needs the form of each region and so waits until all are read. The --prefix option is
    // applied after the manifest has loaded and does not lift this rule.
    if (m.prefix.empty())
        for (const auto& g : m.regions)
            if (!g.form->game) r.fail("prefix", "only a game manifest may leave the prefix empty");

    const auto& functions = r.tables(root, "function");
    for (size_t i = 0; i < functions.size(); ++i) {
        // The index names the table only until its entry address is known. From then on messages
        // use the address through fw, which is easier to find in a long manifest.
        const std::string where = "function[" + std::to_string(i) + "]";
        const auto& t = functions[i];
        r.only_keys(t, where,
                    {"entry", "end", "resume", "bodies", "host_version", "jump_table", "load_delay", "restore_escape",
                     "incoming", "inline_charge", "resume_compare", "file", "hooks", "rowless", "falls_into",
                     "delay_blocks", "data_words", "straight_run", "quiet_words", "no_target", "traps"});
        if (!t.contains("entry")) r.fail(where, "missing \"entry\"");
        // Optional single values are assigned only when their key is present, so an absent key
        // leaves the default of FunctionSpec. Most address lists need no such test, since
        // addresses returns an empty list for a missing key.
        FunctionSpec f;
        f.entry = r.address(t.at("entry"), where + ".entry");
        const std::string fw = "function " + hex32(f.entry);
        if (t.contains("end")) f.end = r.address(t.at("end"), fw + ".end");
        f.resume = r.addresses(t, "resume", fw);
        f.bodies = r.addresses(t, "bodies", fw);
        if (t.contains("host_version")) f.host_version = r.boolean(t.at("host_version"), fw + ".host_version");
        f.load_delay = r.addresses(t, "load_delay", fw);
        f.restore_escape = r.addresses(t, "restore_escape", fw);
        f.incoming = r.addresses(t, "incoming", fw);
        f.inline_charge = r.addresses(t, "inline_charge", fw);
        if (t.contains("resume_compare")) f.resume_compare = r.boolean(t.at("resume_compare"), fw + ".resume_compare");
        if (t.contains("file")) f.file = r.file_name(t.at("file"), fw + ".file");
        if (t.contains("hooks")) f.hooks = r.boolean(t.at("hooks"), fw + ".hooks");
        f.rowless = r.addresses(t, "rowless", fw);
        if (t.contains("falls_into")) f.falls_into = r.address(t.at("falls_into"), fw + ".falls_into");
        f.delay_blocks = r.addresses(t, "delay_blocks", fw);
        if (t.contains("data_words")) f.data_words = r.boolean(t.at("data_words"), fw + ".data_words");
        if (t.contains("straight_run")) f.straight_run = r.boolean(t.at("straight_run"), fw + ".straight_run");
        if (t.contains("quiet_words")) f.quiet_words = r.boolean(t.at("quiet_words"), fw + ".quiet_words");
        f.no_target = r.addresses(t, "no_target", fw);
        // Unlike the other lists this one is guarded, so an absent key leaves the field as
        // FunctionSpec starts it, and only a written key, even an empty one, assigns it.
        if (t.contains("traps")) f.traps = r.addresses(t, "traps", fw);
        // Has to follow the reading of both keys. A straight run takes its extent from the
        // manifest, so it cannot do without an end.
        if (f.straight_run && !f.end) r.fail(fw, "a straight run needs \"end\"");
        if (t.contains("jump_table")) {
            const auto& v = t.at("jump_table");
            if (!v.is_array()) r.fail(fw + ".jump_table", "expected an array of tables");
            const auto& arr = v.as_array();
            for (size_t j = 0; j < arr.size(); ++j) {
                const std::string jw = fw + ".jump_table[" + std::to_string(j) + "]";
                r.only_keys(arr[j], jw, {"at", "targets", "table"});
                if (!arr[j].contains("at")) r.fail(jw, "missing \"at\"");
                JumpTable jt;
                jt.at = r.address(arr[j].at("at"), jw + ".at");
                // addresses refuses repeats, so a target that several slots of the guest's table
                // share is listed once here.
                jt.targets = r.addresses(arr[j], "targets", jw);
                if (arr[j].contains("table")) jt.table = r.address(arr[j].at("table"), jw + ".table");
                // Catches a missing "targets" key as well as an empty array, because both come
                // back as an empty list.
                if (jt.targets.empty()) r.fail(jw, "no targets");
                f.jump_tables.push_back(std::move(jt));
            }
        }
        m.functions.push_back(std::move(f));
    }

    const auto& aliases = r.tables(root, "alias");
    for (size_t i = 0; i < aliases.size(); ++i) {
        const std::string where = "alias[" + std::to_string(i) + "]";
        const auto& t = aliases[i];
        r.only_keys(t, where, {"routine", "start", "end", "function_only", "entries", "resume", "file"});
        // "start" is not among the required keys; the checks below take it into account only where
        // it is given.
        for (const char* k : {"routine", "end", "entries"})
            if (!t.contains(k)) r.fail(where, std::string("missing \"") + k + "\"");
        AliasSpec a;
        a.routine = r.address(t.at("routine"), where + ".routine");
        a.end = r.address(t.at("end"), where + ".end");
        if (t.contains("start")) a.start = r.address(t.at("start"), where + ".start");
        a.entries = r.addresses(t, "entries", where);
        a.resume = r.addresses(t, "resume", where);
        if (t.contains("file")) a.file = r.file_name(t.at("file"), where + ".file");
        // Must precede the start check below, which calls front() on the entries.
        if (a.entries.empty()) r.fail(where + ".entries", "no entries");
        // Both ends are excluded. With a routine at 0x80010000 and an end of 0x80010020, entries
        // may lie from 0x80010004 to 0x8001001C; the routine's own first word is no entry of the
        // alias.
        for (u32 e : a.entries)
            if (e <= a.routine || e >= a.end) r.fail(where + ".entries", hex32(e) + " lies outside the routine past its first word");
        // start may equal the first listed entry but not lie past it, and it may not be the
        // routine's first word. With the routine at 0x80010000 and the first entry at 0x80010010,
        // it may be 0x80010004 up to 0x80010010.
        if (t.contains("start") && (a.start <= a.routine || a.start > a.entries.front()))
            r.fail(where + ".start", hex32(a.start) + " lies not past the routine's first word up to its first entry");
        if (t.contains("function_only")) {
            const auto& v = t.at("function_only");
            if (!v.is_array()) r.fail(where + ".function_only", "expected an array of [low, high] pairs");
            const auto& arr = v.as_array();
            for (size_t j = 0; j < arr.size(); ++j) {
                const std::string w = where + ".function_only[" + std::to_string(j) + "]";
                if (!arr[j].is_array() || arr[j].as_array().size() != 2) r.fail(w, "expected [low, high]");
                const u32 lo = r.address(arr[j].as_array()[0], w);
                const u32 hi = r.address(arr[j].as_array()[1], w);
                if (hi <= lo) r.fail(w, "high must lie above low");
                // The range must leave at least one word of the body on either side. With start
                // 0x80010010 and end 0x80010040, [0x80010014, 0x8001003C] is accepted, while a low
                // of 0x80010010 or a high of 0x80010040 is refused.
                if (lo <= std::max(a.routine, a.start) || hi >= a.end) r.fail(w, "lies not inside the body past its start");
                // low belongs to the range and high does not, so an entry exactly at high is
                // allowed.
                for (u32 e : a.entries)
                    if (e >= lo && e < hi) r.fail(w, hex32(e) + " is an entry of the body");
                // Two half-open ranges overlap when each begins before the other ends. Ranges that
                // only touch pass: for 0x80010020 to 0x80010030 after 0x80010010 to 0x80010020, lo
                // < phi holds but plo < hi is joined by no shared word only when lo equals phi,
                // which the first test refuses to count.
                for (const auto& [plo, phi] : a.function_only)
                    if (lo < phi && plo < hi) r.fail(w, "overlaps another range");
                // Added only after its checks, so a range is compared with the earlier ones and
                // never with itself.
                a.function_only.emplace_back(lo, hi);
            }
        }
        m.aliases.push_back(std::move(a));
    }

    // An optional list of pairs, each of which must have its high above its low. Pairs are not
    // compared with one another here, whereas patch_ranges below refuses an overlap.
    if (root.contains("gaps")) {
        const auto& v = root.at("gaps");
        if (!v.is_array()) r.fail("gaps", "expected an array of [low, high] pairs");
        const auto& arr = v.as_array();
        for (size_t i = 0; i < arr.size(); ++i) {
            const std::string where = "gaps[" + std::to_string(i) + "]";
            if (!arr[i].is_array() || arr[i].as_array().size() != 2) r.fail(where, "expected [low, high]");
            const u32 lo = r.address(arr[i].as_array()[0], where);
            const u32 hi = r.address(arr[i].as_array()[1], where);
            if (hi <= lo) r.fail(where, "high must lie above low");
            m.gaps.emplace_back(lo, hi);
        }
    }

    // Only this list may use [first, last] pairs, and there last is included, unlike the high end
    // of the ranges above. external takes single addresses alone.
    m.untranslated = r.word_list(root, "untranslated", "manifest");
    m.external = r.addresses(root, "external", "manifest");

    if (root.contains("patch_ranges")) {
        const auto& v = root.at("patch_ranges");
        if (!v.is_array()) r.fail("patch_ranges", "expected an array of [low, high] pairs");
        const auto& arr = v.as_array();
        for (size_t i = 0; i < arr.size(); ++i) {
            const std::string where = "patch_ranges[" + std::to_string(i) + "]";
            if (!arr[i].is_array() || arr[i].as_array().size() != 2) r.fail(where, "expected [low, high]");
            const u32 lo = r.address(arr[i].as_array()[0], where);
            const u32 hi = r.address(arr[i].as_array()[1], where);
            if (hi <= lo) r.fail(where, "high must lie above low");
            // The same half-open test as for function_only: a range may begin exactly where
            // another ends, in whatever order the manifest lists them.
            for (const auto& [plo, phi] : m.patch_ranges)
                if (lo < phi && plo < hi) r.fail(where, "overlaps another patch range");
            m.patch_ranges.emplace_back(lo, hi);
        }
    }

    if (root.contains("backend")) {
        const auto& t = root.at("backend");
        r.only_keys(t, "backend",
                    {"image_id", "dispatch", "dispatch_call", "kbless_ram_lo", "kbless_ram_hi", "kbless_rom_off",
                     "shell_entry_phys", "deliver_event_ret", "bundled", "register"});
        BackendSpec& b = m.backend;
        // Set as soon as the section exists, so later code can tell a manifest without a backend
        // from one whose numbers happen to be zero.
        b.present = true;
        // Every key of the section except "register" is required, so that a forgotten address is
        // reported and not taken as its default.
        for (const char* k : {"image_id", "dispatch", "dispatch_call", "kbless_ram_lo", "kbless_ram_hi", "kbless_rom_off", "shell_entry_phys",
                              "deliver_event_ret", "bundled"})
            if (!t.contains(k)) r.fail("backend", std::string("missing \"") + k + "\"");
        b.image_id = r.text(t.at("image_id"), "backend.image_id");
        // Text that passes can stand between quotes in C++ source without escaping. Bytes of 0x80
        // and above are refused whether char is signed or not: they are either negative, hence
        // below 0x20, or above 0x7E.
        for (char c : b.image_id)
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') r.fail("backend.image_id", "only printable characters without quotes");
        // An empty string passes the loop above untouched, so it has to be caught here.
        if (b.image_id.empty() || b.image_id.size() > 32) r.fail("backend.image_id", "1 to 32 characters");
        b.dispatch = r.text(t.at("dispatch"), "backend.dispatch");
        b.dispatch_call = r.text(t.at("dispatch_call"), "backend.dispatch_call");
        if (!is_identifier(b.dispatch)) r.fail("backend.dispatch", "not an identifier");
        if (!is_identifier(b.dispatch_call)) r.fail("backend.dispatch_call", "not an identifier");
        // These values are read as plain words, so they need not be multiples of four; only the
        // 32-bit range is enforced.
        b.kbless_ram_lo = r.word(t.at("kbless_ram_lo"), "backend.kbless_ram_lo");
        b.kbless_ram_hi = r.word(t.at("kbless_ram_hi"), "backend.kbless_ram_hi");
        b.kbless_rom_off = r.word(t.at("kbless_rom_off"), "backend.kbless_rom_off");
        b.shell_entry_phys = r.word(t.at("shell_entry_phys"), "backend.shell_entry_phys");
        b.deliver_event_ret = r.word(t.at("deliver_event_ret"), "backend.deliver_event_ret");
        b.bundled = r.word(t.at("bundled"), "backend.bundled");
        // The manifest writes this as the integer 0 or 1. A TOML true is already refused by word.
        if (b.bundled > 1) r.fail("backend.bundled", "expected 0 or 1");
        // register is a C++ keyword, so the field cannot carry the name of the key.
        if (t.contains("register")) b.register_backend = r.boolean(t.at("register"), "backend.register");
    }
    return m;
}

}  // namespace

// Turns failures of the TOML library into RecompError, the one type main catches. Takes text, not
// a path, so a manifest can also be parsed without a file; source_name is then just the label used
// in messages.
Manifest recomp_parse_manifest(const std::string& text, const std::string& source_name) {
    toml::value root;
    try {
        root = parse_config_text(text, source_name);
    } catch (const std::runtime_error& e) {
        throw RecompError(e.what());
    }
    try {
        // The Reader's own errors already carry the source name and pass through this try
        // unchanged. Only an exception of the TOML library gets the name put in front.
        return read_manifest(root, source_name);
    } catch (const toml::exception& e) {
        throw RecompError(source_name + ": " + e.what());
    }
}

Manifest recomp_load_manifest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecompError(path + ": cannot open the manifest");
    std::string text;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<size_t>(in.gcount()));
        // Checked after each chunk, so an oversized file is given up at most 64 KiB past the limit
        // and never read whole.
        if (text.size() > k_config_file_limit) throw RecompError(path + ": manifest is too large");
    }
    // Reaching the end sets the eof and fail bits but not the bad bit, so this picks out real read
    // errors, which would otherwise pass for a shorter manifest.
    if (in.bad()) throw RecompError(path + ": read failed");
    return recomp_parse_manifest(text, path);
}

GuestImage recomp_load_image(const std::string& path, u32 base) {
    constexpr u64 k_image_limit = 64u << 20;
    std::error_code ec;
    // The overload with an error code does not throw: a path that does not exist simply has
    // another type and gets this message. A folder is stopped here too, before it is opened as a
    // stream.
    if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::regular)
        throw RecompError(path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecompError(path + ": cannot open the image");
    GuestImage img;
    img.base = base;
    img.name = std::filesystem::path(path).filename().string();
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        img.bytes.insert(img.bytes.end(), chunk, chunk + in.gcount());
        // The limit is 67108864 bytes, and an image of exactly that size is still accepted.
        if (img.bytes.size() > k_image_limit) throw RecompError(path + ": image larger than 64 MiB");
    }
    if (in.bad()) throw RecompError(path + ": read failed");
    // The image is handled as whole 32-bit words, so a trailing part of a word is refused, as is
    // an empty file.
    if (img.bytes.empty() || (img.bytes.size() & 3u)) throw RecompError(path + ": image size is not a non-zero multiple of 4");
    // parse_u32 in main checks only the range of --base, so alignment is settled here for each
    // caller.
    if (base & 3u) throw RecompError("load address " + hex32(base) + " is not word-aligned");
    // Computed in 64 bits so the sum cannot wrap. A four-byte image at 0xFFFFFFFC ends exactly at
    // 0x100000000 and is accepted; eight bytes there are not.
    if (static_cast<u64>(base) + img.bytes.size() > 0x100000000ull)
        throw RecompError(path + ": image passes the end of the address space at load address " + hex32(base));
    return img;
}

}  // namespace HalcyneV4
