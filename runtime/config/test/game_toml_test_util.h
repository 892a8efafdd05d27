// A game.toml fixture for the table tests: a fixed [game] and [recompiler] head, then the tables
// under test. Keys at the start of `tables` still belong to [recompiler].
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <toml.hpp>

#include "runtime/config/test/config_test_util.h"
#include "runtime/config/game_config.h"

namespace config_test {

inline const char* const k_game_toml_head = R"([game]
name = "T"
exe = "g.exe"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
stack_base = "801FFF00"

[recompiler]
seeds = "s.txt"
)";

enum class Kind { Loaded, Exact, TomlType, TomlMissing };

struct Outcome {
    Kind kind;
    std::string text;
};

inline std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// One entry of an array of tables with its address and expected word.
inline std::string site(const char* table, u32 address, u32 expected, const std::string& extra = "") {
    return fmt::format("[[{}]]\naddress = \"{:08X}\"\nexpected = \"{:08X}\"\n{}", table, address, expected, extra);
}

class GameTomlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_dir();
        write_file(dir_ / ".gitignore", "");  // makes the folder the project root
    }
    std::filesystem::path write(const std::string& tables) {
        write_file(dir_ / "game.toml", std::string(k_game_toml_head) + "\n" + tables);
        return dir_ / "game.toml";
    }
    HalcyneV4::GameConfig load(const std::string& tables) { return HalcyneV4::load_game_config(write(tables)); }
    Outcome outcome(const std::string& tables) {
        const std::filesystem::path file = write(tables);
        try {
            HalcyneV4::load_game_config(file);
        } catch (const toml::type_error& e) {
            return {Kind::TomlType, e.what()};
        } catch (const std::out_of_range& e) {
            return {Kind::TomlMissing, e.what()};
        } catch (const std::runtime_error& e) {
            return {Kind::Exact, e.what()};
        }
        return {Kind::Loaded, {}};
    }
    // `message` with "{path}" for the file: the whole text of a rule's failure, a part of the TOML
    // library's.
    void expect_refused(const std::string& what, const std::string& tables, const std::string& message,
                        Kind kind = Kind::Exact) {
        const Outcome o = outcome(tables);
        const std::string expected = replace_all(message, "{path}", path());
        EXPECT_EQ(o.kind, kind) << what << ": " << o.text;
        if (kind == Kind::Exact) {
            EXPECT_EQ(o.text, expected) << what;
        } else {
            EXPECT_NE(o.text.find(expected), std::string::npos) << what << ": " << o.text;
        }
    }
    std::string path() const { return (dir_ / "game.toml").string(); }
    std::filesystem::path dir_;
};

}  // namespace config_test
