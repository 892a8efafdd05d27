// Every test process gets a folder of its own in the system's temporary folder, made before the
// first test and removed with all it holds when the process ends: TMPDIR and HALCYNE_TEST_TMP
// name it, so whatever a test or the code it runs puts in "the temporary folder" leaves nothing
// behind, runs of the suite side by side never meet, and the names tests build there are short
// wherever the checkout lies. A process the test starts inherits the folder and leaves it alone.
// A folder whose maker was killed (a test's timeout) is removed by the next maker beside it: each
// notes its maker in ".halcyne_owner" as cmake/with_own_tmpdir.sh does.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

extern "C" int halcyne_test_scratch_anchor;
int halcyne_test_scratch_anchor = 0;

namespace {

namespace fs = std::filesystem;

constexpr const char* k_owner_var = "HALCYNE_TEST_SCRATCH";
constexpr const char* k_owner_file = ".halcyne_owner";

// A process's start time (its 22nd stat field), which tells it apart from a later process given
// the same number; empty when there is no such process.
std::string start_of(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return {};
    const auto close = stat.rfind(") ");
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
        if (i == 22) return field;
    }
    return {};
}

void remove_orphans(const std::string& base) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("halcyne_test_", 0) != 0) continue;
        std::ifstream owner(it->path() / k_owner_file);
        std::string pid, start;
        if (!(owner >> pid >> start) || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code rm;
        if (start_of(pid) != start) fs::remove_all(it->path(), rm);
    }
}

class TestScratch {
public:
    TestScratch() {
        const char* inherited = ::getenv(k_owner_var);
        std::error_code ec;
        if (inherited && *inherited && fs::is_directory(inherited, ec)) return;
        const char* tmp = ::getenv("TMPDIR");
        std::string base = tmp && *tmp && fs::is_directory(tmp, ec) ? tmp : "/tmp";
        remove_orphans(base);
        std::string pattern = base + "/halcyne_test_XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "halcyne: cannot make the test's temporary folder in %s\n", base.c_str());
            return;
        }
        dir_ = pattern;
        owner_ = ::getpid();
        const std::string me = std::to_string(owner_);
        std::ofstream(dir_ + "/" + k_owner_file) << me << ' ' << start_of(me) << '\n';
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
