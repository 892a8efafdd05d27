// Every test process gets a folder of its own in the system's temporary folder, made before the
// first test and removed with all it holds when the process ends: TMPDIR and HALCYNE_TEST_TMP
// name it, so whatever a test or the code it runs puts in "the temporary folder" leaves nothing
// behind, runs of the suite side by side never meet, and the names tests build there are short
// wherever the checkout lies. A process the test starts inherits the folder and leaves it alone.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" int halcyne_test_scratch_anchor;
int halcyne_test_scratch_anchor = 0;

namespace {

namespace fs = std::filesystem;

constexpr const char* k_owner_var = "HALCYNE_TEST_SCRATCH";

class TestScratch {
public:
    TestScratch() {
        const char* inherited = ::getenv(k_owner_var);
        std::error_code ec;
        if (inherited && *inherited && fs::is_directory(inherited, ec)) return;
        const char* tmp = ::getenv("TMPDIR");
        std::string base = tmp && *tmp && fs::is_directory(tmp, ec) ? tmp : "/tmp";
        std::string pattern = base + "/halcyne_test_XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "halcyne: cannot make the test's temporary folder in %s\n", base.c_str());
            return;
        }
        dir_ = pattern;
        owner_ = ::getpid();
        ::setenv(k_owner_var, dir_.c_str(), 1);
        ::setenv("TMPDIR", dir_.c_str(), 1);
        ::setenv("HALCYNE_TEST_TMP", dir_.c_str(), 1);
    }
    ~TestScratch() {
        // A forked child that ends through exit() runs this too: only the maker removes.
        if (dir_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        fs::remove_all(dir_, ec);
        if (ec) fs::remove_all(dir_, ec);  // a child still writing may add an entry once
    }
    TestScratch(const TestScratch&) = delete;
    TestScratch& operator=(const TestScratch&) = delete;

private:
    std::string dir_;
    pid_t owner_ = -1;
};

// Before the other files' statics, which may already ask for the temporary folder.
__attribute__((init_priority(101))) TestScratch s_scratch;

}  // namespace
