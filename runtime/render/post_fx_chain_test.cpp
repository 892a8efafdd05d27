// Post-effect chain files: the parser's messages and limits, the presets, and the file loader
// that keeps shader files inside the chain's folder.
#include "runtime/render/post_fx_chain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A loader that hands out a fixed body for any argument (counting its calls).
int s_loads = 0;
char* any_shader(const char* arg, void*, char* err, size_t size) {
    ++s_loads;
    if (std::string(arg) == "fail") {
        std::snprintf(err, size, "no such shader");
        return nullptr;
    }
    char* p = static_cast<char*>(std::malloc(8));
    // Six characters and their NUL make seven bytes, so the copy is already terminated. The eighth
    // byte is set as well, which leaves nothing in the block undefined.
    std::memcpy(p, "void x", 7);
    p[7] = 0;
    return p;
}

// Turns a parse into one comparable string: "ok", or the message. The chain starts uninitialised,
// so on failure the parser itself must have set the count to zero and the shader pointers to null.
// The "untouched" text would show up in a comparison if a failure left err unwritten.
std::string parse_err(const std::string& text, pfx_loader loader = any_shader) {
    pfx_chain c;
    char err[256] = "untouched";
    const int ok = pfx_chain_parse(text.c_str(), "t", loader, nullptr, &c, err, sizeof err);
    if (ok) {
        pfx_chain_free(&c);
        return "ok";
    }
    EXPECT_EQ(c.pass_count, 0) << text;
    // Walks the whole array, not just the first pass_count entries, so a text left behind in a
    // slot of the failed chain is noticed.
    for (const pfx_pass& p : c.passes) EXPECT_EQ(p.shader, nullptr) << text;
    return err;
}

const std::string P = "pfx 1\npass a\n  shader s\n";

TEST(PfxChainParse, MessagesOfTheFormat) {
    // Longer than the 31 characters a pass name can hold. Names are compared after the cut: forty
    // n's and thirty-one n's followed by x both become thirty-one n's and count as duplicates.
    const std::string name40(40, 'n');
    struct Case {
        std::string text, want;
    };
    const Case cases[] = {
        {"", "line 0: empty preset"},
        {"# only\n\n   # comments\n", "line 3: empty preset"},
        {"pfx 2\n", "line 1: expected 'pfx 1' first"},
        {"\npass a\n", "line 2: expected 'pfx 1' first"},
        {"pfx 1\n", "line 1: no passes"},
        {"pfx 1\nshader s\n", "line 2: 'shader' outside a pass"},
        {"pfx 1\npfx 1\n", "line 2: 'pfx' outside a pass"},
        {P + "pfx 1\n", "line 4: unknown directive 'pfx'"},
        {P + "scale 4\n  pass b\n shader s\n", "ok"},
        {P + "scale 4.0001\n", "line 4: scale must be in (0, 4]"},
        {P + "scale 0\n", "line 4: scale must be in (0, 4]"},
        {P + "scale -1\n", "line 4: scale must be in (0, 4]"},
        {P + "scale\n", "line 4: scale must be in (0, 4]"},
        {P + "scale abc\n", "line 4: scale must be in (0, 4]"},
        {P + "scale 0.5px\n", "ok"},
        {P + "input u previous\n", "line 4: the first pass has no previous"},
        {P + "input u a\n", "line 4: unknown input 'a' (source, mask, depth, history, previous or an earlier pass)"},
        {P + "input u\n", "line 4: input <sampler> <source>"},
        {P + "input a source\ninput b source\ninput c source\ninput d source\ninput e nothing\n",
         "line 8: more than 4 inputs"},
        {P + "pass " + name40 + "\nshader s\npass " + name40.substr(0, 31) + "x\n",
         "line 6: duplicate pass '" + name40.substr(0, 31) + "'"},
        {P + "pass\n", "line 4: pass needs a name"},
        {P + "pass a\n", "line 4: duplicate pass 'a'"},
        {"pfx 1\npass a\n  shader s\n  blend screen\npass b\n  shader s\n",
         "pass 'a': only the last pass may blend"},
        {P + "blend screen\n", "ok"},
        {P + "blend add\n", "line 4: blend must be replace or screen"},
        {P + "format rgba32f\n", "line 4: format must be rgba8 or rgba16f"},
        {P + "filter cubic\n", "line 4: filter must be linear or nearest"},
        {P + "generated never\n", "line 4: generated must be reuse or run"},
        {P + "uniform u 1 2x\n", "line 4: bad number '2x'"},
        {P + "uniform u\n", "line 4: uniform 'u' needs 1..4 values"},
        {P + "uniform\n", "line 4: uniform needs a name"},
        {P + "shader\n", "line 4: shader needs an argument"},
        {P + "shader fail\n", "line 4: no such shader"},
        {"pfx 1\npass a\npass b\n  shader s\n", "pass 'a' has no shader"},
        {P + "wobble 3\n", "line 4: unknown directive 'wobble'"},
        {"pfx 1 # a comment\r\npass a#b\n shader s\n", "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_err(c.text), c.want) << c.text;

    std::string many = "pfx 1\n";
    for (int i = 0; i < 17; ++i) many += "pass p" + std::to_string(i) + "\nshader s\n";
    EXPECT_EQ(parse_err(many), "line 34: more than 16 passes");
    std::string unis = P;
    for (int i = 0; i < 9; ++i) unis += "uniform u" + std::to_string(i) + " 1\n";
    EXPECT_EQ(parse_err(unis), "line 12: more than 8 uniforms");
}

TEST(PfxChainParse, RecordsWhatThePassesSay) {
    pfx_chain c;
    char err[256] = {0};
    // The first pass sets every option away from its default. The second repeats its shader line,
    // which is accepted, and asks for a scale and a reuse that a last pass does not get.
    const std::string text = "pfx 1\npass mask\n shader s\n scale 0.5\n format rgba16f\n filter nearest\n"
                             " generated reuse\n uniform u_v 1 2 3 4 5\n input u_d depth\n"
                             "pass b\n shader s\n shader s\n input u_m mask\n input u_p mask\n input u_h history\n"
                             " input u_prev previous\n scale 0.5\n generated reuse\n";
    ASSERT_EQ(pfx_chain_parse(text.c_str(), nullptr, any_shader, nullptr, &c, err, sizeof err), 1) << err;
    // A null chain name is allowed and stored as an empty string.
    EXPECT_STREQ(c.name, "");
    ASSERT_EQ(c.pass_count, 2);
    EXPECT_TRUE(c.uses_mask);
    EXPECT_TRUE(c.uses_depth);
    const pfx_pass& a = c.passes[0];
    EXPECT_FLOAT_EQ(a.scale, 0.5f);
    EXPECT_EQ(a.format, 1);
    EXPECT_EQ(a.filter, 1);
    EXPECT_EQ(a.generated, 1);
    ASSERT_EQ(a.uniform_count, 1);
    EXPECT_EQ(a.uniforms[0].count, 4);  // a fifth value is ignored
    EXPECT_FLOAT_EQ(a.uniforms[0].values[3], 4.0f);
    const pfx_pass& b = c.passes[1];
    // The pass named "mask" cannot be read by its name: the source word wins.
    EXPECT_EQ(b.inputs[1].source, kPfxMask);
    EXPECT_EQ(b.inputs[2].source, kPfxHistory);
    // "previous" is stored as the index of the pass before, here 0, exactly as if that pass had
    // been named.
    EXPECT_EQ(b.inputs[3].source, 0);
    EXPECT_FLOAT_EQ(b.scale, 1.0f);  // the last pass draws at full size and always runs
    EXPECT_EQ(b.generated, 0);
    // Freeing also resets the count, so the struct reads as an empty chain afterwards. Null is
    // accepted and does nothing.
    pfx_chain_free(&c);
    EXPECT_EQ(c.pass_count, 0);
    pfx_chain_free(nullptr);
}

TEST(PfxChainParse, PresetsAndBuiltInShaders) {
    pfx_chain c;
    char err[256] = {0};
    ASSERT_EQ(pfx_chain_builtin("bloom", &c, err, sizeof err), 1) << err;
    EXPECT_EQ(c.pass_count, 8);
    EXPECT_TRUE(c.uses_mask);
    EXPECT_FALSE(c.uses_depth);
    EXPECT_STREQ(c.passes[0].name, "bright");
    EXPECT_EQ(c.passes[0].inputs[0].source, kPfxSourceDown);
    EXPECT_FLOAT_EQ(c.passes[0].scale, 0.25f);
    EXPECT_EQ(c.passes[3].uniforms[0].values[0], 2.0f);
    EXPECT_STREQ(c.passes[7].name, "composite");
    EXPECT_EQ(c.passes[7].blend, 1);
    // The last of the eight passes reads the one before it, index 6. Being last is also what
    // permits its screen blend.
    EXPECT_EQ(c.passes[7].inputs[0].source, 6);
    // Compared by content, since the chain holds its own text that pfx_chain_free releases. The
    // lookup by name further down is compared by address instead: it hands out the constant array
    // itself, which must not be freed.
    EXPECT_STREQ(c.passes[7].shader, BLOOM_COMPOSITE_FS);
    pfx_chain_free(&c);
    ASSERT_EQ(pfx_chain_builtin("fxaa_hq", &c, err, sizeof err), 1) << err;
    EXPECT_FLOAT_EQ(c.passes[0].uniforms[0].values[0], 1.0f);
    pfx_chain_free(&c);
    // No free follows, because a failed load leaves the chain without any text.
    EXPECT_EQ(pfx_chain_builtin("sepia", &c, err, sizeof err), 0);
    EXPECT_STREQ(err, "unknown preset 'sepia'");

    EXPECT_EQ(pfx_builtin_shader("blur"), BLUR_FS);
    EXPECT_EQ(pfx_builtin_shader("nope"), nullptr);
    // Presets take built-in shaders only.
    EXPECT_EQ(parse_err("pfx 1\npass a\n shader my.glsl\n", nullptr),
              "line 3: built-in presets take built-in shaders only: 'my.glsl'");
    // The "builtin:" prefix selects the lookup and is dropped from the message. An argument
    // without it is refused as a file, with different words.
    EXPECT_EQ(parse_err("pfx 1\npass a\n shader builtin:sharpen\n", nullptr),
              "line 3: unknown built-in shader 'sharpen'");
}

// Gives each test an empty folder with a "chains" folder inside, reached through a short link.
// Files placed beside "chains" are therefore outside the folder a chain there may read from.
class PfxFiles : public ::testing::Test {
protected:
    fs::path real_dir;
    // The folder the tests name: a short link to real_dir, so that the messages naming its files
    // are whole wherever the build lies (the loader cuts a long message).
    fs::path dir;
    void SetUp() override {
        const char* tmp = std::getenv("HALCYNE_TEST_TMP");
        const std::string name = std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The real folder carries the process id and the test name, whereas the link carries only
        // the process id. Tests of one process thus reuse the same link name, so each must remove
        // it before the next creates its own.
        real_dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("pfx_files_" + name);
        dir = fs::temp_directory_path() / ("halcyne-pfx-" + std::to_string(::getpid()));
        // Clears what an aborted run with the same process id may have left. An existing link
        // would make create_directory_symlink throw.
        fs::remove_all(real_dir);
        fs::remove(dir);
        fs::create_directories(real_dir / "chains");
        fs::create_directory_symlink(real_dir, dir);
    }
    void TearDown() override {
        // Removes the link itself, not what it points to; the tree goes in the next step.
        fs::remove(dir);
        fs::remove_all(real_dir);
    }
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before a loader opens it. Binary mode keeps sizes exact, which the 1 MiB case relies on. The
    // parent folder must already exist.
    static void write(const fs::path& p, const std::string& body) { std::ofstream(p, std::ios::binary) << body; }
    // After "ok" the caller owns the chain and must free it. Messages are limited to 255
    // characters here, so a longer file name comes back shortened.
    std::string load(const fs::path& chain, pfx_chain* c) {
        char err[256] = {0};
        if (pfx_chain_load_file(chain.c_str(), c, err, sizeof err)) return "ok";
        return err;
    }
};

TEST_F(PfxFiles, ShadersBesideTheChainAndTheSizeLimit) {
    write(dir / "chains" / "inv.glsl", "void main() { o = vec4(1.0); }\n");
    write(dir / "chains" / "a.pfx", "pfx 1\npass a\n shader inv.glsl\npass b\n shader builtin:blur\n");
    pfx_chain c;
    ASSERT_EQ(load(dir / "chains" / "a.pfx", &c), "ok");
    EXPECT_STREQ(c.passes[0].shader, "void main() { o = vec4(1.0); }\n");
    EXPECT_STREQ(c.passes[1].shader, BLUR_FS);
    pfx_chain_free(&c);

    // A '\' before the file name separates the folder too; shader paths are joined with '/'.
    write(dir / "chains\\b.pfx", "pfx 1\npass a\n shader inv.glsl\n");
    // Here '\' is an ordinary character to the file system, so the chain file lies in dir under
    // the name "chains\b.pfx". The loader still takes "chains" as its folder and finds the
    // inv.glsl written above in dir/chains.
    EXPECT_EQ(load(dir / "chains\\b.pfx", &c), "ok");
    pfx_chain_free(&c);

    const fs::path missing = dir / "chains" / "gone.pfx";
    EXPECT_EQ(load(missing, &c), "cannot open '" + missing.string() + "'");
    write(dir / "chains" / "m.pfx", "pfx 1\npass a\n shader nothere.glsl\n");
    EXPECT_EQ(load(dir / "chains" / "m.pfx", &c),
              "line 3: cannot open '" + (dir / "chains" / "nothere.glsl").string() + "'");

    // Exactly 1 MiB is read; one byte more is refused.
    std::string big = "pfx 1\npass a\n shader inv.glsl\n";
    // Pads with one long comment that has no newline at its end, so the size grows without
    // changing what the chain says.
    big.resize(1048576, '#');
    write(dir / "chains" / "big.pfx", big);
    EXPECT_EQ(load(dir / "chains" / "big.pfx", &c), "ok");
    pfx_chain_free(&c);
    big.push_back('#');
    write(dir / "chains" / "big.pfx", big);
    EXPECT_EQ(load(dir / "chains" / "big.pfx", &c), "'" + (dir / "chains" / "big.pfx").string() + "' too large");
    // The same limit holds for shader files, one byte over at 1048577.
    write(dir / "chains" / "huge.glsl", std::string(1048577, ' '));
    write(dir / "chains" / "h.pfx", "pfx 1\npass a\n shader huge.glsl\n");
    EXPECT_EQ(load(dir / "chains" / "h.pfx", &c),
              "line 3: '" + (dir / "chains" / "huge.glsl").string() + "' too large");
}

TEST_F(PfxFiles, ShaderFilesOutsideTheChainsFolderAreRefusedUnread) {
    write(dir / "secret.txt", "TOP SECRET\n");
    // The link's own name is a plain one inside the folder; only following it shows that it leads
    // out. Since dir is a link too, "sub/ok.glsl" also shows that a folder reached through a link
    // still accepts its own files.
    fs::create_symlink(dir / "secret.txt", dir / "chains" / "link.glsl");
    fs::create_directories(dir / "chains" / "sub");
    write(dir / "chains" / "sub" / "ok.glsl", "void main() {}\n");
    const std::string abs = (dir / "secret.txt").string();
    // "sub\..\x" would lead back into the folder and is refused all the same, so a ".." step
    // between backslashes is enough for refusal.
    const std::string cases[][2] = {
        {abs, "line 3: shader '" + abs + "' is outside the chain's folder"},
        {"../secret.txt", "line 3: shader '../secret.txt' is outside the chain's folder"},
        {"sub/../../secret.txt", "line 3: shader 'sub/../../secret.txt' is outside the chain's folder"},
        {"sub\\..\\x", "line 3: shader 'sub\\..\\x' is outside the chain's folder"},
        {"link.glsl", "line 3: shader 'link.glsl' is outside the chain's folder"},
        {"sub/ok.glsl", "ok"},
    };
    for (const auto& c : cases) {
        write(dir / "chains" / "x.pfx", "pfx 1\npass a\n shader " + c[0] + "\n");
        pfx_chain chain;
        const std::string got = load(dir / "chains" / "x.pfx", &chain);
        EXPECT_EQ(got, c[1]);
        // The search is case-sensitive: "secret.txt" may appear in a message as part of the path,
        // but the capitals occur only in the file's content.
        EXPECT_EQ(got.find("SECRET"), std::string::npos);
        if (got == "ok") pfx_chain_free(&chain);
    }
    // A bare chain name resolves shaders in the working folder and no further.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process and is put back at the end. The checks in
    // between are EXPECT, which do not leave the test early, so a failed one still reaches that
    // step.
    fs::current_path(dir / "chains");
    write("w.pfx", "pfx 1\npass a\n shader sub/ok.glsl\n");
    write("v.pfx", "pfx 1\npass a\n shader ../secret.txt\n");
    pfx_chain chain;
    char err[256] = {0};
    EXPECT_EQ(pfx_chain_load_file("w.pfx", &chain, err, sizeof err), 1) << err;
    pfx_chain_free(&chain);
    EXPECT_EQ(pfx_chain_load_file("v.pfx", &chain, err, sizeof err), 0);
    EXPECT_STREQ(err, "line 3: shader '../secret.txt' is outside the chain's folder");
    fs::current_path(cwd);
}

// A message naming a file too long for the caller's buffer loses the middle of the name, never
// the words around it, and never splits a UTF-8 character.
TEST_F(PfxFiles, LongNamesAreShortenedAndTheirMessagesStayWhole) {
    // Checks the byte structure of UTF-8: the lead byte gives the length and the rest must be
    // continuation bytes. For C3 A9, C3 >> 5 is 6, so two bytes, and A9 & C0 is 80, which passes.
    // A cut after C3 fails because the character would run past the end, and a stray A9 in lead
    // position gives length 0.
    auto whole_utf8 = [](const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > s.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    };
    std::string accents;
    // Two bytes per character, 300 in all, so a cut at an arbitrary byte could fall inside one.
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
    // Split over two folders, because common file systems limit a single name to 255 bytes.
    const fs::path deep = dir / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    write(deep / "m.pfx", "pfx 1\npass a\n shader nothere.glsl\n");
    struct Case {
        std::string chain_text;  // written to chains/x.pfx; empty: load `file` itself
        fs::path file;
        size_t size;
        std::string head, tail;
    };
    // The size of 40 is the tightest: 39 characters of room, less 13 for "cannot open '" and 1 for
    // the closing quote, leave 25 for the shortened name and its dots.
    const Case cases[] = {
        {"pfx 1\npass a\n shader /" + std::string(300, 'c') + "/secret.txt\n", {}, 256, "line 3: shader '/ccc",
         "ccc/secret.txt' is outside the chain's folder"},
        {"pfx 1\npass a\n shader /" + accents + "/x.glsl\n", {}, 256, "line 3: shader '/\xC3\xA9",
         "\xC3\xA9/x.glsl' is outside the chain's folder"},
        {"pfx 1\npass a\n shader builtin:" + std::string(300, 'd') + "\n", {}, 100,
         "line 3: unknown built-in shader 'ddd", "ddd'"},
        {"", deep / "gone.pfx", 256, "cannot open '" + dir.string(), "bbb/gone.pfx'"},
        {"", deep / "gone.pfx", 40, "cannot open '/", "gone.pfx'"},
        {"", deep / "m.pfx", 256, "line 3: cannot open '" + dir.string(), "bbb/nothere.glsl'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        fs::path file = c.file;
        if (!c.chain_text.empty()) {
            file = dir / "chains" / "x.pfx";
            write(file, c.chain_text);
        }
        // Exactly as large as the size passed on, so the loader has no spare room beyond what it
        // was told.
        std::vector<char> err(c.size, '\0');
        pfx_chain chain;
        ASSERT_EQ(pfx_chain_load_file(file.c_str(), &chain, err.data(), err.size()), 0);
        const std::string got = err.data();
        // The room is used up to the last byte, less what keeps a character whole.
        EXPECT_LT(got.size(), c.size) << got;
        // With 256 bytes the message must be 249 to 255 characters long: shortened, but by no more
        // than needed.
        EXPECT_GE(got.size() + 7, c.size) << got;
        EXPECT_EQ(got.rfind(c.head, 0), 0u) << got;
        // Must stop the test here if it fails, since the subtraction in the next step would wrap
        // below zero.
        ASSERT_GE(got.size(), c.tail.size());
        EXPECT_EQ(got.substr(got.size() - c.tail.size()), c.tail) << got;
        EXPECT_NE(got.find("..."), std::string::npos) << got;
        EXPECT_TRUE(whole_utf8(got)) << got;
    }
}

// A chain in a folder whose name the loader cannot hold is refused, not read against a cut folder.
TEST_F(PfxFiles, AChainInAFolderTooLongToHoldIsRefused) {
    fs::path deep = dir;
    // Five names of 220 characters, each valid by itself, add 1105 characters with their
    // separators.
    for (int i = 0; i < 5; ++i) deep /= std::string(220, static_cast<char>('e' + i));
    fs::create_directories(deep);
    write(deep / "ok.glsl", "void main() {}\n");
    // The shader exists beside the chain, so the length of the folder is the only reason left to
    // refuse it.
    write(deep / "x.pfx", "pfx 1\npass a\n shader ok.glsl\n");
    pfx_chain chain;
    const std::string got = load(deep / "x.pfx", &chain);
    EXPECT_EQ(got.rfind("chain path too long: '" + dir.string(), 0), 0u) << got;
    EXPECT_EQ(got.substr(got.size() - 7), "/x.pfx'") << got;
}

}  // namespace
