/*
 * Takes the launcher's options out of argv, holds the version text and a registry of mod text-path
 * records, and decides which mod features and packages are listed. The registry is one linked list
 * starting at s_paths; lookups return the link that points at a node, so a caller can replace or
 * unlink it without knowing the previous node. Records are copied on the way in and out, so no
 * caller holds a pointer into the list. The listing functions ask the provider's callbacks afresh
 * on each call and keep no result.
 */
#include "launcher/launcher_services.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

char s_game_version[128];

// The provider is compared by address only. Its nodes stay until they are unregistered, so do that
// before the provider goes away, or a new one at the same address would find them.
struct TextPathNode {
    const RecompLauncherCModProvider* provider;
    char package[96];
    char feature[96];
    char option[96];
    RecompLauncherCModTextPath value;
    TextPathNode* next;
};

constexpr int k_max_text_paths = 128;
TextPathNode* s_paths = nullptr;

// The scan stops at 96, so 95 characters is the longest id accepted. That fits the node's arrays
// with the terminator, and the later copies never cut a key.
bool ls_id_ok(const char* id, bool may_be_empty) {
    if (!id) return may_be_empty;
    const size_t n = strnlen(id, 96);
    return n < 96 && (may_be_empty || n > 0);
}

bool ls_key_ok(const RecompLauncherCModProvider* provider, const char* package, const char* feature,
               const char* option) {
    return provider && ls_id_ok(package, false) && ls_id_ok(feature, true) && ls_id_ok(option, false);
}

// The count is checked first because it bounds the loop. A terminator must lie inside the label
// and inside each counted pattern; zero patterns are accepted.
bool ls_record_ok(const RecompLauncherCModTextPath* r) {
    if (r->pattern_count < 0 || r->pattern_count > 8) return false;
    if (!std::memchr(r->label, 0, sizeof r->label)) return false;
    for (int i = 0; i < r->pattern_count; ++i)
        if (!r->patterns[i][0] || !std::memchr(r->patterns[i], 0, sizeof r->patterns[i])) return false;
    return true;
}

// Expects a key that passed ls_key_ok, since package and option go straight to strcmp. A null
// feature is folded to "", so both spellings find the same node.
TextPathNode** ls_find(const RecompLauncherCModProvider* provider, const char* package, const char* feature,
                       const char* option) {
    if (!feature) feature = "";
    for (TextPathNode** at = &s_paths; *at; at = &(*at)->next) {
        const TextPathNode* n = *at;
        if (n->provider == provider && std::strcmp(n->package, package) == 0 && std::strcmp(n->feature, feature) == 0 &&
            std::strcmp(n->option, option) == 0)
            return at;
    }
    return nullptr;
}

// The count must already be validated. Clearing first leaves the slots beyond the count zero,
// whatever the source held there.
void ls_copy_record(RecompLauncherCModTextPath* dst, const RecompLauncherCModTextPath& src) {
    std::memset(dst, 0, sizeof *dst);
    std::memcpy(dst->label, src.label, sizeof dst->label);
    dst->pattern_count = src.pattern_count;
    for (int i = 0; i < src.pattern_count; ++i) std::memcpy(dst->patterns[i], src.patterns[i], sizeof dst->patterns[i]);
}

bool ls_hidden_conceal(const RecompLauncherCModProvider* provider) { return provider && provider->hide_hidden_features; }

}  // namespace

int recomp_launcher_parse_cli_args(int* argc, char** argv) {
    if (!argc || !argv || *argc <= 0) return 0;
    // This runs before anything is moved, so a refusal leaves argc and argv untouched.
    for (int i = 1; i < *argc; ++i)
        if (!argv[i]) return 0;
    // argv[0] is kept, and out never passes i, so compacting in place overwrites no unread entry.
    // For prog --launcher game.cue --no-launcher, out ends at 2 and mode at 2.
    int mode = 0, out = 1, i = 1;
    for (; i < *argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) break;
        if (std::strcmp(a, "--no-launcher") == 0 || std::strcmp(a, "--skip-launcher") == 0) {
            mode = 2;
        } else if (std::strcmp(a, "--launcher") == 0) {
            mode = 1;
        } else {
            argv[out++] = argv[i];
        }
    }
    for (; i < *argc; ++i) argv[out++] = argv[i];  // "--" and what follows it, unchanged
    // With nothing removed this writes argv[argc], so the array needs that extra slot, as main's
    // argv has.
    argv[out] = nullptr;
    *argc = out;
    return mode;
}

// An explicit option beats the default: mode 1 shows the launcher even when skip_by_default is
// set.
bool recomp_launcher_cli_should_skip(int mode, bool skip_by_default) { return mode == 2 || (skip_by_default && mode != 1); }

void recomp_launcher_set_game_version(const char* text) {
    std::snprintf(s_game_version, sizeof s_game_version, "%s", text ? text : "");
}

const char* recomp_launcher_get_game_version() { return s_game_version; }

bool recomp_launcher_register_mod_text_path_v1(const RecompLauncherCModProvider* provider, const char* package,
                                               const char* feature, const char* option,
                                               const RecompLauncherCModTextPath* record) {
    if (!ls_key_ok(provider, package, feature, option) || (record && !ls_record_ok(record))) return false;
    TextPathNode** at = ls_find(provider, package, feature, option);
    if (!record) {
        if (at) {
            // The node is owned here before the link moves past it, so it is freed only after its
            // next pointer has been read.
            std::unique_ptr<TextPathNode> gone(*at);
            *at = gone->next;
        }
        return true;
    }
    // Replacing comes before the count, so a full registry still accepts updates to its keys.
    if (at) {
        ls_copy_record(&(*at)->value, *record);
        return true;
    }
    // One walk both counts the nodes and finds the empty link at the end.
    int count = 0;
    TextPathNode** tail = &s_paths;
    for (; *tail; tail = &(*tail)->next) ++count;
    if (count >= k_max_text_paths) return false;
    TextPathNode* n = new (std::nothrow) TextPathNode{};
    if (!n) return false;
    n->provider = provider;
    std::snprintf(n->package, sizeof n->package, "%s", package);
    std::snprintf(n->feature, sizeof n->feature, "%s", feature ? feature : "");
    std::snprintf(n->option, sizeof n->option, "%s", option);
    ls_copy_record(&n->value, *record);
    *tail = n;
    return true;
}

bool recomp_launcher_get_mod_text_path_v1(const RecompLauncherCModProvider* provider, const char* package,
                                          const char* feature, const char* option, RecompLauncherCModTextPath* out) {
    // Cleared before any check, so a failed lookup never leaves old data. A null out just tests
    // for the key.
    if (out) std::memset(out, 0, sizeof *out);
    if (!ls_key_ok(provider, package, feature, option)) return false;
    TextPathNode** at = ls_find(provider, package, feature, option);
    if (!at) return false;
    if (out) ls_copy_record(out, (*at)->value);
    return true;
}

void recomp_launcher_unregister_mod_text_paths(const RecompLauncherCModProvider* provider) {
    for (TextPathNode** at = &s_paths; *at;) {
        // After a removal the link already holds the following node; stepping on as well would
        // skip it.
        if ((*at)->provider == provider) {
            std::unique_ptr<TextPathNode> gone(*at);
            *at = gone->next;
        } else {
            at = &(*at)->next;
        }
    }
}

bool launcher_mod_text_path_set(const RecompLauncherCModProvider* provider, const char* package, const char* feature,
                                const char* option, const char* path) {
    if (!provider || !package || !option || !path || strnlen(path, 128) >= 128) return false;
    // An empty feature means a package option. A missing callback gives false, with no fallback to
    // the other setter.
    if (feature && *feature)
        return provider->feature_set_option &&
               provider->feature_set_option(provider->user, package, feature, option, path) != 0;
    return provider->set_option && provider->set_option(provider->user, package, option, path) != 0;
}

const char* launcher_i18n_language() { return "en"; }

const char* launcher_i18n_text(const char* text) { return text ? text : ""; }

bool launcher_mod_feature_concealed(const RecompLauncherCModProvider* provider, const RecompLauncherCModFeature* feature) {
    return feature && feature->hidden && ls_hidden_conceal(provider);
}

// The enabled flag matters only for hidden features; a visible one is listed even when disabled.
bool launcher_mod_feature_listed(const RecompLauncherCModProvider* provider, const RecompLauncherCModFeature* feature) {
    if (!feature) return false;
    if (!feature->hidden) return true;
    return feature->enabled && !ls_hidden_conceal(provider);
}

bool launcher_mod_package_listed(const RecompLauncherCModProvider* provider, const char* package) {
    if (!provider || !provider->feature_count || !provider->feature_get || !package || !provider->hide_hidden_features)
        return true;
    const int count = provider->feature_count(provider->user);
    bool concealed = false;
    // The records are large: one on the heap, zeroed before each query.
    auto f = std::make_unique<RecompLauncherCModFeature>();
    for (int i = 0; i < count; ++i) {
        std::memset(f.get(), 0, sizeof *f);
        if (!provider->feature_get(provider->user, i, f.get())) continue;
        // The provider filled this fixed array, so it is terminated here before strcmp reads it.
        f->package_id[sizeof f->package_id - 1] = '\0';
        if (std::strcmp(f->package_id, package) != 0) continue;
        // A single feature that is not concealed is enough to list the package.
        if (!launcher_mod_feature_concealed(provider, f.get())) return true;
        concealed = true;
    }
    // A package with no matching feature is listed too; only one whose matches are all concealed
    // is dropped.
    return !concealed;
}

int launcher_mod_listed_feature_count(const RecompLauncherCModProvider* provider) {
    if (!provider || !provider->feature_count || !provider->feature_get) return 0;
    const int count = provider->feature_count(provider->user);
    auto f = std::make_unique<RecompLauncherCModFeature>();
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        std::memset(f.get(), 0, sizeof *f);
        if (provider->feature_get(provider->user, i, f.get()) && launcher_mod_feature_listed(provider, f.get()))
            ++listed;
    }
    return listed;
}
