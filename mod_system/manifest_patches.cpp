// The manifest's [[patch]] table: guarded byte writes into the main executable or the disc,
// with literal, option-driven or sparse new bytes.
#include <string>

#include "mod_system/manifest_reader.h"
#include "mod_system/mod_rules.h"
#include "mod_system/mod_selection.h"

namespace HalcyneV4::manifest {

namespace {

// Turns patch entries into ModPatch records that carry the bytes expected at the location and the
// source of the bytes to write. An entry is read in a fixed order: owner, target and address,
// expected bytes, new bytes, span, then conditions. The later steps rely on the earlier ones,
// because option lookups use the owner and the field checks measure against the expected bytes.
// Option-driven values are checked against the option's whole range while loading. Options and
// features must therefore be in the package first.
constexpr std::uint64_t k_4g = std::uint64_t(1) << 32;

std::vector<std::uint8_t> hex(const toml::value& entry, const char* key, const char* message) {
    std::vector<std::uint8_t> bytes;
    // Valid but empty hex is refused along with malformed text, so the expected bytes and literal
    // field bytes are never empty. Other checks depend on that.
    if (!parse_hex_bytes(required<std::string>(entry, key), bytes) || bytes.empty()) fail(message);
    return bytes;
}

// The bytes [offset, offset + width) lie inside the guard.
bool inside(std::uint64_t offset, std::uint64_t width, std::size_t guard) {
    // The offset is compared first so that the subtraction cannot wrap. With a guard of 8 bytes,
    // offset 6 and width 2 fit, width 4 does not, and offset 9 stops at the first test.
    return offset <= guard && guard - offset >= width;
}

void read_replace_from(const toml::value& entry, const ModPackage& package, ModPatch& patch) {
    require_format(package, Gate::replace_from);
    const toml::value& from = toml::find(entry, "replace_from");
    only_keys(from, {"option", "encoding", "offset", "addend", "omit_when_default"}, "replace_from has unknown field: ");
    patch.replace_from_option = required<std::string>(from, "option");
    const std::string encoding = required<std::string>(from, "encoding");
    const std::int64_t offset = lenient<std::int64_t>(from, "offset", 0);
    if (offset < 0) fail("replace_from offset must not be negative");
    patch.replace_from_offset = static_cast<std::uint64_t>(offset);
    patch.replace_from_addend = lenient<std::int64_t>(from, "addend", 0);
    patch.omit_when_default = lenient<bool>(from, "omit_when_default", false);
    if (!parse_value_encoding(encoding, patch.replace_from_encoding)) fail("replace_from encoding is unsupported");
    const bool mips = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
    // The MIPS encoding and omit_when_default need a format gate of their own, on top of the one
    // for replace_from itself.
    if (mips || patch.omit_when_default) require_format(package, Gate::typed_mips_encodings);
    const ModOption* option = integer_option(package, patch.feature, patch.replace_from_option);
    // The range check below dereferences option, so it depends on fail not returning.
    if (!option) fail("replace_from must reference a same-feature integer option");
    if (!inside(patch.replace_from_offset, value_encoding_width(patch.replace_from_encoding), patch.expected.size())) {
        fail("replace_from value exceeds expected byte range");
    }
    // Tests the option's full min to max range with the addend, not just its default, so a range
    // that cannot be encoded is refused before a user picks a value.
    if (!option_range_fits_encoding(option->min, option->max, patch.replace_from_encoding, patch.replace_from_addend)) {
        fail("replace_from option range/addend does not fit encoding");
    }
    if (mips) {
        // LUI and ORI are 4-byte instructions that carry the upper and lower 16 bits of a
        // constant: 0x80123456 is split into 0x8012 and 0x3456. The guard must therefore be
        // exactly 8 bytes at a multiple of 4, with the value starting at its first byte.
        if (patch.target != ModPatchTarget::main_exe || patch.expected.size() != 8 || patch.address % 4 != 0 ||
            patch.replace_from_addend != 0 || patch.replace_from_offset != 0) {
            fail("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero "
                 "without an addend");
        }
        // The pair check gets only a pointer and no length, so it must come after the test that
        // the guard holds 8 bytes.
        if (!linked_lui_ori_pair(patch.expected.data())) {
            fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
        }
    }
}

ModPatchField read_field(const toml::value& table, const ModPackage& package, const ModPatch& patch) {
    only_keys(table, {"offset", "replace", "option", "encoding", "addend"}, "sparse patch field has unknown field: ");
    ModPatchField field;
    const std::int64_t offset = lenient<std::int64_t>(table, "offset", 0);
    if (offset < 0) fail("sparse patch field offset must not be negative");
    field.offset = static_cast<std::uint64_t>(offset);
    const bool option = has(table, "option");
    const bool encoding = has(table, "encoding");
    const bool replace = has(table, "replace");
    const bool addend = has(table, "addend");
    const char* exactly_one = "sparse patch field requires exactly one of literal replace or option encoding";
    const char* dynamic = "sparse dynamic field requires option and encoding";
    // A literal excludes all three dynamic keys, even a lone addend. Without a literal, both
    // option and encoding are needed. If some dynamic key is present the message names the missing
    // pair, and if there is none it asks for one of the two forms.
    if (replace && (option || encoding || addend)) fail(exactly_one);
    if (!replace && !(option && encoding)) fail(option || encoding || addend ? dynamic : exactly_one);

    std::uint64_t width = 0;
    if (replace) {
        field.replace = hex(table, "replace", "sparse patch literal field must be non-empty hex");
        width = field.replace.size();
    } else {
        field.option = required<std::string>(table, "option");
        if (!parse_value_encoding(required<std::string>(table, "encoding"), field.encoding)) {
            fail("sparse dynamic field encoding is unsupported");
        }
        field.addend = lenient<std::int64_t>(table, "addend", 0);
        const ModOption* o = integer_option(package, patch.feature, field.option);
        if (!o) fail("sparse dynamic field must reference a same-feature integer option");
        if (!option_range_fits_encoding(o->min, o->max, field.encoding, field.addend)) {
            fail("sparse dynamic field option range/addend does not fit encoding");
        }
        width = value_encoding_width(field.encoding);
        // Unlike replace_from, a sparse field may start inside the guard, so alignment is tested
        // on address plus offset: address 6 with offset 2 gives 8 and passes. The inside test must
        // stay ahead of the pair check, because it keeps the index and the 8 bytes read from it
        // within the guard.
        if (field.encoding == ModValueEncoding::mips_lui_ori_u32 &&
            (patch.target != ModPatchTarget::main_exe || field.addend != 0 || (patch.address + field.offset) % 4 != 0 ||
             !inside(field.offset, 8, patch.expected.size()) || !linked_lui_ori_pair(&patch.expected[field.offset]))) {
            fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
        }
    }
    if (!inside(field.offset, width, patch.expected.size())) fail("sparse patch field exceeds expected guard");
    for (const ModPatchField& earlier : patch.fields) {
        // An empty replace marks a dynamic field, whose width comes from its encoding. This works
        // because a literal field can never be empty.
        const std::uint64_t earlier_width =
            earlier.replace.empty() ? value_encoding_width(earlier.encoding) : earlier.replace.size();
        // Fields are half-open ranges, so touching is allowed. After a field covering bytes 0 to
        // 3, a new one at offset 4 passes, while one at offset 3 overlaps. Only earlier fields are
        // in the list, as the caller appends this one after it returns.
        if (field.offset < earlier.offset + earlier_width && earlier.offset < field.offset + width) {
            fail("sparse patch fields overlap");
        }
    }
    return field;
}

void check_span(const ModPatch& patch) {
    const std::uint64_t n = patch.expected.size();
    if (patch.target == ModPatchTarget::main_exe) {
        // The address is tested first so the subtraction stays positive. At 0xFFFFFFFC, 4 bytes
        // end exactly at the 4 GiB limit and pass, while 5 fail.
        if (patch.address >= k_4g || n > k_4g - patch.address) fail("main_exe patch exceeds 32-bit guest address space");
        return;
    }
    // A raw CD sector has 2352 bytes and its user data 2048, so the same offset falls in different
    // sectors for the two targets. For disc_user, 8 bytes at offset 2040 end on the boundary and
    // pass; 9 bytes would cross it.
    const std::uint64_t sector = patch.target == ModPatchTarget::disc_raw ? 2352 : 2048;
    if (patch.address % sector + n > sector) fail("disc patch may not cross a sector boundary");
    if (patch.address / sector >= k_4g) fail("disc patch LBA exceeds runtime index range");
}

void read_when_integer(const toml::value& entry, const ModPackage& package, ModPatch& patch) {
    require_format(package, Gate::when_integer);
    const toml::value& when = toml::find(entry, "when_integer");
    only_keys(when, {"option", "op", "value"}, "when_integer has unknown field: ");
    patch.has_when_integer = true;
    patch.when_integer_option = required<std::string>(when, "option");
    if (!parse_integer_predicate_op(required<std::string>(when, "op"), patch.when_integer_op)) {
        fail("when_integer op must be eq, ne, lt, le, gt, or ge");
    }
    patch.when_integer_value = required<std::int64_t>(when, "value");
    const ModOption* o = integer_option(package, patch.feature, patch.when_integer_option);
    if (!o) fail("when_integer must reference a same-feature integer option");
    const std::int64_t v = patch.when_integer_value;
    if (v < o->min || v > o->max) fail("when_integer value is outside option bounds");
    // Only eq and ne need a value the option can actually take. With min 0 and step 5, eq 10
    // passes and eq 12 is refused, while lt 12 is fine because it still divides the selectable
    // values. The step is tested for being positive before it is used as a divisor.
    const bool equality = patch.when_integer_op == ModIntegerPredicateOp::eq || patch.when_integer_op == ModIntegerPredicateOp::ne;
    // v - min fits: min <= v, and both are in range, so the difference is in [0, 2^64) as unsigned.
    if (equality && (o->step <= 0 || (static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(o->min)) %
                                             static_cast<std::uint64_t>(o->step) != 0)) {
        fail("when_integer equality value is not selectable");
    }
}

ModPatch read_patch(const toml::value& root, const toml::value& entry, const ModPackage& package, std::int64_t position) {
    ModPatch patch;
    patch.feature = owning_feature(root, entry);
    if (!find_feature(package, patch.feature)) fail("patch references unknown feature");
    const std::string target = required<std::string>(entry, "target");
    if (target == "main_exe") {
        patch.target = ModPatchTarget::main_exe;
        const std::int64_t address = required<std::int64_t>(entry, "address");
        if (address < 0) fail("patch address is negative");
        patch.address = static_cast<std::uint64_t>(address);
    } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
        // "disc" is accepted as another spelling of disc_raw, so its offset counts raw sectors of
        // 2352 bytes.
        patch.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
        const std::int64_t offset = required<std::int64_t>(entry, "offset");
        if (offset < 0) fail("patch offset is negative");
        patch.address = static_cast<std::uint64_t>(offset);
    } else {
        fail("patch target must be main_exe, disc_raw, or disc_user");
    }
    patch.expected = hex(entry, "expected", "patch expected must be non-empty hex");
    // Counts which keys are present, so both an entry with no source of new bytes and one with two
    // are refused.
    const int sources = int(has(entry, "replace")) + int(has(entry, "replace_from")) + int(has(entry, "fields"));
    if (sources != 1) fail("patch requires exactly one of replace, replace_from, or fields");
    if (has(entry, "replace")) {
        // An empty replace needs no test of its own: expected is never empty, so the length
        // comparison catches it. Equal lengths also mean a literal patch cannot write past the
        // bytes it guards.
        if (!parse_hex_bytes(required<std::string>(entry, "replace"), patch.replace) ||
            patch.replace.size() != patch.expected.size()) {
            fail("patch expected/replace must be equal-length non-empty hex");
        }
    } else if (has(entry, "replace_from")) {
        read_replace_from(entry, package, patch);
    } else {
        require_format(package, Gate::sparse_fields);
        const toml::array& fields = required<toml::array>(entry, "fields");
        if (fields.empty()) fail("sparse patch fields must not be empty");
        // Fields are appended one at a time so that read_field can compare each new one with those
        // before it.
        for (const toml::value& table : fields) patch.fields.push_back(read_field(table, package, patch));
    }
    // Needs the target, address and expected bytes, all set by now. It covers the new bytes too,
    // since each form is held within the length of the expected bytes.
    check_span(patch);
    patch.order = lenient<std::int64_t>(entry, "order", position);
    read_conditions(entry, package.options, patch.feature, patch.conditions, "patch");
    // The first condition is mirrored into the single option and value pair; the full set stays in
    // conditions.
    if (!patch.conditions.empty()) {
        patch.when_option = patch.conditions.begin()->first;
        patch.when_value = patch.conditions.begin()->second;
    }
    if (has(entry, "when_integer")) read_when_integer(entry, package, patch);
    return patch;
}

}  // namespace

void read_patches(const toml::value& root, ModPackage& package) {
    if (!has(root, "patch")) return;
    // The position advances for each entry, whether or not it sets its own order. Three patches
    // where only the second has order = 0 end up with 0, 0 and 2.
    std::int64_t position = 0;
    for (const toml::value& entry : required<toml::array>(root, "patch")) {
        package.patches.push_back(read_patch(root, entry, package, position++));
    }
}

}  // namespace HalcyneV4::manifest
