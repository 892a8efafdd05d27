// [[patch]] entries to guarded writes: selection by conditions and integer predicates, the
// stable order, and option values encoded into the stock bytes.
#include <algorithm>
#include <optional>

#include "mod_system/mod_plan_steps.h"
#include "mod_system/mod_rules.h"

namespace HalcyneV4 {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The option's value is the left operand and the comparison is signed: 5 with gt and -6 holds.
bool predicate_holds(std::int64_t selected, ModIntegerPredicateOp op, std::int64_t value) {
    switch (op) {
    case ModIntegerPredicateOp::eq: return selected == value;
    case ModIntegerPredicateOp::ne: return selected != value;
    case ModIntegerPredicateOp::lt: return selected < value;
    case ModIntegerPredicateOp::le: return selected <= value;
    case ModIntegerPredicateOp::gt: return selected > value;
    case ModIntegerPredicateOp::ge: return selected >= value;
    }
    return false;
}

// Tests the feature and its conditions first, then the integer predicate if the patch has one. An
// option text that does not parse drops the patch without an error, whereas the encoders below
// report such a text.
bool selected(const ModPackage& package, const ModSelection& selection, const ModPatch& patch) {
    if (!mod_feature_takes_part(package, selection, patch.feature, patch.conditions)) return false;
    if (!patch.has_when_integer) return true;
    std::int64_t value = 0;
    if (!parse_canonical_int64(effective_option_value(package, selection, patch.feature, patch.when_integer_option),
                               value)) {
        return false;
    }
    return predicate_holds(value, patch.when_integer_op, patch.when_integer_value);
}

// The option's text as a number plus the addend; nothing on a non-canonical text or an overflow.
std::optional<std::int64_t> option_number(const ModPackage& package, const ModSelection& selection,
                                          const std::string& feature, const std::string& option, std::int64_t addend) {
    std::int64_t x = 0;
    if (!parse_canonical_int64(effective_option_value(package, selection, feature, option), x)) return std::nullopt;
    std::int64_t v = 0;
    // Signed overflow is undefined in C++, so the builtin does the sum and reports it. "258" with
    // addend -1 gives 257; INT64_MAX with addend 1 gives nothing.
    if (__builtin_add_overflow(x, addend, &v)) return std::nullopt;
    return v;
}

std::uint64_t largest(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8: return 0xff;
    case ModValueEncoding::u16le: return 0xffff;
    // Covers the 32-bit encodings, mips_lui_ori_u32 among them. A new encoding of another size
    // needs its own case.
    default: return 0xffffffff;
    }
}

// Both ends are included: u8 takes 0 and 255 and refuses -1 and 256.
bool in_range(std::int64_t v, ModValueEncoding encoding) {
    return v >= 0 && static_cast<std::uint64_t>(v) <= largest(encoding);
}

// Stores the low width bytes of v, lowest first, and drops the rest: 0xdeadbeef with width 2
// stores ef be. The caller must provide the room, and width must not pass 8, since a shift by 64
// is undefined.
void put_le(std::uint8_t* at, std::uint64_t v, std::uint64_t width) {
    for (std::uint64_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Subtracts because offset + width could wrap for a huge offset; the first test keeps the
// subtraction from going below zero. In an 8-byte guard, offset 4 takes width 4 but not 5.
bool fits(const Bytes& guard, std::uint64_t offset, std::uint64_t width) {
    return offset <= guard.size() && width <= guard.size() - offset;
}

// The whole replacement of a replace_from patch; nothing when no write comes of it.
std::optional<Bytes> encode_replace_from(const ModPackage& package, const ModSelection& selection,
                                         const ModPatch& patch, bool& encode_error) {
    const std::string text = effective_option_value(package, selection, patch.feature, patch.replace_from_option);
    const ModOption* option = find_option(package, patch.feature, patch.replace_from_option);
    // Compares the text before it is parsed, so an option left at its default gives neither a
    // write nor an error, even if it could not be encoded.
    if (patch.omit_when_default && option && text == option->default_value) return std::nullopt;
    const std::optional<std::int64_t> v =
        option_number(package, selection, patch.feature, patch.replace_from_option, patch.replace_from_addend);
    const ModValueEncoding encoding = patch.replace_from_encoding;
    const std::uint64_t width = value_encoding_width(encoding);
    // v is tested first because the next term dereferences it. encode_error separates this failure
    // from the quiet empty returns, so the caller has to start it at false.
    if (!v || !in_range(*v, encoding) || !fits(patch.expected, patch.replace_from_offset, width)) {
        encode_error = true;
        return std::nullopt;
    }
    // Starting from the stock bytes makes the replacement as long as the guard and leaves the
    // bytes around the value unchanged.
    Bytes replace = patch.expected;
    const std::uint64_t value = static_cast<std::uint64_t>(*v);
    if (encoding == ModValueEncoding::mips_lui_ori_u32) {
        // The upper half is the LUI's immediate, the lower half the ORI's.
        put_le(replace.data(), value >> 16, 2);
        // ORI zero-extends its immediate, so the upper half needs no carry correction: 0xdeadbeef
        // splits into 0xdead and 0xbeef as it stands.
        put_le(replace.data() + 4, value, 2);
    } else {
        put_le(replace.data() + patch.replace_from_offset, value, width);
    }
    // A result equal to the stock bytes is dropped, except under omit_when_default: guard 07,
    // default "5" and text "7" still give a write of 07.
    if (replace == patch.expected && !patch.omit_when_default) return std::nullopt;
    return replace;
}

// The differing spans of a sparse patch, by offset; empty when every span matches the stock bytes.
std::optional<std::vector<ModResolution::Write::Field>> encode_fields(const ModPackage& package,
                                                                      const ModSelection& selection,
                                                                      const ModPatch& patch, std::string& bad_option) {
    std::vector<ModResolution::Write::Field> spans;
    for (const ModPatchField& f : patch.fields) {
        if (f.option.empty()) {
            // A literal span is not measured against the guard here. One that runs past the end
            // counts as differing below and stays in, and filter_plan_contributions then refuses
            // the write.
            spans.push_back({f.offset, f.replace});
            continue;
        }
        const std::optional<std::int64_t> v = option_number(package, selection, patch.feature, f.option, f.addend);
        const std::uint64_t width = value_encoding_width(f.encoding);
        // One field that cannot be encoded gives up the whole patch, and the spans gathered so far
        // are discarded.
        if (!v || !in_range(*v, f.encoding) || !fits(patch.expected, f.offset, width)) {
            bad_option = f.option;
            return std::nullopt;
        }
        const std::uint64_t value = static_cast<std::uint64_t>(*v);
        if (f.encoding == ModValueEncoding::mips_lui_ori_u32) {
            // Two short spans leave the opcode and register bytes between them outside the write.
            // Each half can also be dropped by itself: over stock 0x12345678, the value 0x12355678
            // keeps just 35 12 at the LUI.
            Bytes hi(2), lo(2);
            put_le(hi.data(), value >> 16, 2);
            put_le(lo.data(), value, 2);
            spans.push_back({f.offset, std::move(hi)});
            spans.push_back({f.offset + 4, std::move(lo)});
        } else {
            Bytes bytes(width);
            put_le(bytes.data(), value, width);
            spans.push_back({f.offset, std::move(bytes)});
        }
    }
    std::vector<ModResolution::Write::Field> fields;
    for (ModResolution::Write::Field& span : spans) {
        const Bytes& g = patch.expected;
        // fits comes first, or std::equal could read past the end of the guard. The span is judged
        // as a whole: aa cc over stock aa bb is kept with both bytes.
        const bool stock = fits(g, span.offset, span.bytes.size()) &&
                           std::equal(span.bytes.begin(), span.bytes.end(), g.begin() + span.offset);
        if (!stock) fields.push_back(std::move(span));
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return fields;
}

}  // namespace

bool mod_feature_takes_part(const ModPackage& package, const ModSelection& selection, const std::string& feature,
                            const ModConditions& conditions) {
    // An id the package lacks gives null, and the chain below stops there before *f is read.
    const ModFeature* f = find_feature(package, feature);
    return f && is_feature_enabled(package, selection, *f) && conditions_match(package, selection, feature, conditions);
}

// Adds to both vectors and clears neither. A patch that fails to encode leaves an error and is
// skipped, while the others still give their writes.
void append_patch_writes(const ModPackage& package, const ModSelection& selection,
                         std::vector<ModResolution::Write>& writes, std::vector<std::string>& errors) {
    std::vector<const ModPatch*> kept;
    for (const ModPatch& patch : package.patches) {
        if (selected(package, selection, patch)) kept.push_back(&patch);
    }
    // Lower order comes first and ties keep the package's order. The sequence matters later: when
    // two contributions clash, the earlier one is kept.
    std::stable_sort(kept.begin(), kept.end(), [](const ModPatch* a, const ModPatch* b) { return a->order < b->order; });

    for (const ModPatch* patch : kept) {
        ModResolution::Write w;
        w.target = patch->target;
        w.address = patch->address;
        w.guard = patch->expected;
        w.package = package.id;
        w.feature = patch->feature;
        const std::string who = package.id + "/" + patch->feature;
        // The first form present wins: fields, then replace_from_option, then the literal replace.
        // A write gets fields or replace but not both, which filter_plan_contributions would
        // refuse as invalid.
        if (!patch->fields.empty()) {
            std::string bad_option;
            std::optional<std::vector<ModResolution::Write::Field>> fields =
                encode_fields(package, selection, *patch, bad_option);
            if (!fields) {
                errors.push_back(who + ": could not encode sparse field option " + bad_option);
                continue;
            }
            if (fields->empty()) continue;
            w.fields = std::move(*fields);
        } else if (!patch->replace_from_option.empty()) {
            bool encode_error = false;
            std::optional<Bytes> replace = encode_replace_from(package, selection, *patch, encode_error);
            if (encode_error) errors.push_back(who + ": could not encode replace_from option " + patch->replace_from_option);
            // Empty without an error means that the value needs no write.
            if (!replace) continue;
            w.replace = std::move(*replace);
        } else {
            // A literal is taken as it stands, even when it equals the guard.
            w.replace = patch->replace;
        }
        writes.push_back(std::move(w));
    }
}

}  // namespace HalcyneV4
