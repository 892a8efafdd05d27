/*
 * Checks the menu model without drawing: tests send input codes to a menu and then compare its
 * rows, cursor, status text and the callbacks it made. A fake back end holds the item values and
 * logs what the menu asks of it, and a small wrapper creates and destroys the menu around each
 * scenario. The first group of tests covers navigation, value changes, confirmation and creation
 * with hand-made items; the second covers the standard item set. The fake and the items must be
 * declared before the menu, since closing the menu on destruction calls back into the fake.
 */
#include "launcher/recomp_runtime_ui.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// Recording callbacks over a map of values by item id.
struct Fake {
    // An id missing here makes the get callback fail, which the menu shows as "?".
    std::map<std::string, i32> values;
    // Only the presence of a key counts; an entry holding 0 disables the item just the same.
    std::map<std::string, int> disabled;
    // One list for all the notifying callbacks, so their order can be checked too. Reading a value
    // or an enabled state leaves no entry, so drawing up the rows does not disturb it.
    std::vector<std::string> log;
    // Handed back from the action callback; a test sets 1 when it expects the "Done" status.
    int action_result = 0;
    // Zero makes the fake refuse new values.
    int set_result = 1;
};

// Covers a null item and an item without an id, since building a std::string from null is
// undefined.
std::string id_of(const RecompRuntimeUiItem* item) { return item && item->id ? item->id : "(null)"; }

// The callbacks capture nothing, so they convert to plain function pointers and reach the fake
// through the user pointer. The fake and the items are referenced, not copied, and must outlive
// the menu.
RecompRuntimeUiDesc fake_desc(Fake* f, const RecompRuntimeUiItem* items, size_t n) {
    RecompRuntimeUiDesc d{};
    d.items = items;
    d.item_count = n;
    d.user = f;
    d.get = [](void* u, const RecompRuntimeUiItem* it, i32* out) {
        auto* f = static_cast<Fake*>(u);
        // Uses find because operator[] would insert a 0 and turn an unreadable value into a
        // readable one.
        auto v = f->values.find(id_of(it));
        if (v == f->values.end()) return 0;
        *out = v->second;
        return 1;
    };
    d.set = [](void* u, const RecompRuntimeUiItem* it, i32 v) {
        auto* f = static_cast<Fake*>(u);
        // Logged before the refusal check, so a refused attempt still shows in the log.
        f->log.push_back("set " + id_of(it) + " " + std::to_string(v));
        if (!f->set_result) return 0;
        f->values[id_of(it)] = v;
        return 1;
    };
    d.action = [](void* u, const RecompRuntimeUiItem* it) {
        auto* f = static_cast<Fake*>(u);
        f->log.push_back("action " + id_of(it));
        return f->action_result;
    };
    d.enabled = [](void* u, const RecompRuntimeUiItem* it) {
        return static_cast<Fake*>(u)->disabled.count(id_of(it)) ? 0 : 1;
    };
    d.changed = [](void* u) { static_cast<Fake*>(u)->log.push_back("changed"); };
    d.open_changed = [](void* u, int open) { static_cast<Fake*>(u)->log.push_back("open " + std::to_string(open)); };
    return d;
}

// The defaults suit a toggle: 0 to 1 in steps of 1. The label repeats the id, so expected rows can
// be written with ids.
RecompRuntimeUiItem item(const char* id, const char* section, u32 kind, i32 min = 0, i32 max = 1, i32 step = 1) {
    RecompRuntimeUiItem it{};
    it.id = id;
    it.section = section;
    it.label = id;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}

// Ties a menu's lifetime to a scope. Its destructor can trigger an "open 0" callback when the menu
// is still open.
struct Menu {
    RecompRuntimeUi* ui;
    // Callers pass a temporary descriptor that is gone after this line, so creation has to keep
    // its own copy of it.
    explicit Menu(const RecompRuntimeUiDesc& d) : ui(recomp_runtime_ui_create(&d)) {}
    ~Menu() { recomp_runtime_ui_destroy(ui); }
    // Sends a press, never a release; the tests that need a release call the input function
    // directly.
    void in(int code, int repeat = 0) { recomp_runtime_ui_handle_input(ui, code, 1, repeat); }
    // Turns the current page into text: a row without an item is a folder and becomes
    // "[Advanced]", an item becomes "label=value", such as "top=>" for an action.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (size_t r = 0; r < recomp_runtime_ui_view_row_count(ui); ++r) {
            RecompRuntimeUiRow row;
            EXPECT_TRUE(recomp_runtime_ui_view_row(ui, r, &row));
            out.push_back(std::string(row.item ? "" : "[") + row.label + (row.item ? "=" + std::string(row.value) : "]"));
        }
        return out;
    }
};

using Rows = std::vector<std::string>;

// Builds a tree from the section paths and walks down and back up through it. A null or empty path
// lands in "Settings", while a path with an empty part drops its item altogether.
TEST(RuntimeUiModel, PathsGiveSectionsAndFoldersOnce) {
    Fake f;
    const RecompRuntimeUiItem items[] = {
        item("a", nullptr, k_runtime_ui_action),
        item("b", "", k_runtime_ui_action),
        item("bad1", "Video//x", k_runtime_ui_action),
        item("bad2", "/Video", k_runtime_ui_action),
        item("bad3", "Video/", k_runtime_ui_action),
        item("bad4", "Broken/", k_runtime_ui_action),
        item("adv", "Graphics/Advanced", k_runtime_ui_action),
        item("top", "Graphics", k_runtime_ui_action),
        item("more", "Graphics/Advanced/More", k_runtime_ui_action),
        item("adv2", "Graphics/Advanced", k_runtime_ui_action),
    };
    Menu m(fake_desc(&f, items, std::size(items)));
    ASSERT_NE(m.ui, nullptr);
    ASSERT_EQ(m.ui->section_count, 2u);  // the invalid paths give no "Video" or "Broken"
    EXPECT_STREQ(m.ui->sections[0], "Settings");
    EXPECT_STREQ(m.ui->sections[1], "Graphics");
    EXPECT_EQ(recomp_runtime_ui_section_item_count(m.ui, 0), 2u);
    // Only "top" sits directly in Graphics; the items inside its folders are not counted.
    EXPECT_EQ(recomp_runtime_ui_section_item_count(m.ui, 1), 1u);
    // Comparing addresses shows that the menu refers to the caller's array and does not copy it.
    EXPECT_EQ(recomp_runtime_ui_section_item(m.ui, 1, 0), &items[7]);
    EXPECT_EQ(recomp_runtime_ui_section_item(m.ui, 1, 1), nullptr);

    recomp_runtime_ui_open_section(m.ui, "Graphics");
    EXPECT_EQ(m.rows(), (Rows{"[Advanced]", "top=>"}));  // one folder row, where its first item is
    char name[4];
    // A folder returns null but writes its name, and an item returns its address with an empty
    // name. An index past the end also returns null, so null alone does not mean a folder.
    EXPECT_EQ(recomp_runtime_ui_page_entry(m.ui, 0, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "Adv");  // cut to size - 1
    EXPECT_EQ(recomp_runtime_ui_page_entry(m.ui, 1, name, sizeof name), &items[7]);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(recomp_runtime_ui_page_entry(m.ui, 2, name, sizeof name), nullptr);

    m.in(k_runtime_ui_in_accept);  // into Advanced
    EXPECT_EQ(m.rows(), (Rows{"adv=>", "[More]", "adv2=>"}));
    char title[64];
    recomp_runtime_ui_page_title(m.ui, title, sizeof title);
    EXPECT_STREQ(title, "Graphics > Advanced");
    // "Graphics" takes 8 of the 11 bytes and leaves 3, so the next part is not started.
    recomp_runtime_ui_page_title(m.ui, title, 11);
    EXPECT_STREQ(title, "Graphics");  // stops while fewer than 4 bytes would remain
    m.in(k_runtime_ui_in_down);
    m.in(k_runtime_ui_in_accept);  // into More
    EXPECT_EQ(m.rows(), (Rows{"more=>"}));
    m.in(k_runtime_ui_in_back);
    // "[More]" is the second row of Advanced, so the cursor returns to 1 and not to the top.
    EXPECT_EQ(m.ui->cursor, 1u);  // back onto the folder's row
    m.in(k_runtime_ui_in_back);
    EXPECT_EQ(m.ui->cursor, 0u);
    m.in(k_runtime_ui_in_back);  // section top: to the list, section still highlighted
    EXPECT_EQ(m.ui->in_section, 0u);
    EXPECT_EQ(m.ui->section, 1u);
    // Drops the entries of the earlier calls, so that the check below sees only the closing.
    f.log.clear();
    m.in(k_runtime_ui_in_back);
    EXPECT_EQ(recomp_runtime_ui_is_open(m.ui), 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"open 0"}));
}

// The first path has nine folders below its section, one more than may be open at once. The second
// has two folders whose names are too long together, though the first alone fits.
TEST(RuntimeUiModel, FolderDepthAndLengthLimits) {
    Fake f;
    std::string deep = "S";
    for (int i = 0; i < 9; ++i) deep += "/f" + std::to_string(i);
    const std::string long_path = "L/" + std::string(150, 'a') + "/" + std::string(50, 'b');
    const RecompRuntimeUiItem items[] = {item("deep", deep.c_str(), k_runtime_ui_action),
                                         item("long", long_path.c_str(), k_runtime_ui_action)};
    Menu m(fake_desc(&f, items, 2));
    recomp_runtime_ui_open_section(m.ui, "S");
    // Row 0 is the next folder at every level, because a single item makes up the whole section.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(recomp_runtime_ui_enter_folder(m.ui, 0), 1) << i;
    EXPECT_EQ(recomp_runtime_ui_enter_folder(m.ui, 0), 0);  // eight levels open
    EXPECT_EQ(m.ui->folder_depth, 8u);
    recomp_runtime_ui_open_section(m.ui, "L");
    EXPECT_EQ(recomp_runtime_ui_enter_folder(m.ui, 0), 1);
    EXPECT_EQ(recomp_runtime_ui_enter_folder(m.ui, 0), 0);  // 150 + 1 + 50 > 191
    EXPECT_EQ(recomp_runtime_ui_leave_folder(m.ui), 1);
    // Only one folder was entered, so the second call is already at the section's top and reports
    // 0.
    EXPECT_EQ(recomp_runtime_ui_leave_folder(m.ui), 0);
}

// Runs a table of single key presses, each on a new fake and menu, so that no value, cursor or
// status carries over from one case to the next.
TEST(RuntimeUiModel, AdjustmentRulesPerKind) {
    const i32 vals[] = {10, 20, 30};
    const char* const labels[] = {"ten", "twenty", "thirty"};
    // Has a value list, so its values are 10, 20 and 30 and its min and max do not describe them.
    RecompRuntimeUiItem choice_vals = item("cv", "S", k_runtime_ui_choice, 0, 2);
    choice_vals.choices = labels;
    choice_vals.choice_count = 3;
    choice_vals.choice_values = vals;
    // Has neither labels nor a value list, so it runs through the numbers 5 to 7 and wraps at the
    // ends.
    RecompRuntimeUiItem choice_plain = item("cp", "S", k_runtime_ui_choice, 5, 7);
    // Three values, started far outside them. The distance from min is taken modulo 3 before the
    // step: -7 becomes 2, and one step left gives 1. INT_MAX becomes 1, and one step right gives
    // 2.
    RecompRuntimeUiItem choice_far = item("cf", "S", k_runtime_ui_choice, 0, 2);
    // The range's step of 4 does not divide its span, so both ends must clamp: 8 + 4 = 12 becomes
    // 10, and 2 - 4 = -2 becomes 0.
    const RecompRuntimeUiItem items[] = {item("t", "S", k_runtime_ui_toggle), item("r", "S", k_runtime_ui_range, 0, 10, 4),
                                         choice_vals, choice_plain, choice_far};
    struct Case {
        const char* id;
        i32 start;
        int code, repeat;
        i32 expect;
        // Whether the press should count as a change and show "Saved"; a press at the clamped end
        // leaves the value alone and shows nothing.
        bool saved;
    };
    const Case cases[] = {
        {"t", 0, k_runtime_ui_in_left, 0, 1, true},     // toggle flips whatever the direction
        {"t", 1, k_runtime_ui_in_accept, 0, 0, true},
        {"t", 0, k_runtime_ui_in_accept, 1, 0, false},  // a repeat never toggles
        {"r", 8, k_runtime_ui_in_right, 0, 10, true},   // clamped at max
        {"r", 10, k_runtime_ui_in_accept, 0, 10, false},
        {"r", 10, k_runtime_ui_in_accept, 1, 10, false},
        {"r", 2, k_runtime_ui_in_left, 0, 0, true},
        {"r", 2, k_runtime_ui_in_accept, 1, 6, true},  // a repeated accept steps forward
        {"cv", 30, k_runtime_ui_in_right, 0, 10, true},  // wraps to the first
        {"cv", 10, k_runtime_ui_in_left, 0, 30, true},
        {"cv", 99, k_runtime_ui_in_right, 0, 20, true},  // not among the values: index 0 assumed
        {"cv", 99, k_runtime_ui_in_left, 0, 30, true},
        {"cp", 7, k_runtime_ui_in_right, 0, 5, true},
        {"cp", 5, k_runtime_ui_in_left, 0, 7, true},
        {"cf", INT_MIN + 1, k_runtime_ui_in_right, 0, 0, true},  // far below min stays in range
        {"cf", INT_MIN, k_runtime_ui_in_left, 0, 0, true},
        {"cf", -7, k_runtime_ui_in_left, 0, 1, true},
        {"cf", INT_MAX, k_runtime_ui_in_right, 0, 2, true},
    };
    for (const Case& c : cases) {
        Fake f;
        // Gives each item a readable value first; the case's own start value then replaces one of
        // them.
        for (const auto& it : items) f.values[it.id] = 0;
        f.values[c.id] = c.start;
        Menu m(fake_desc(&f, items, std::size(items)));
        recomp_runtime_ui_open_section(m.ui, "S");
        // Reaches the item by id, so the cases do not depend on the row order. The loop ends only
        // if the id is on this page, and the page must hold no folders, whose null entry would be
        // dereferenced.
        while (std::string(recomp_runtime_ui_page_entry(m.ui, m.ui->cursor, nullptr, 0)->id) != c.id)
            m.in(k_runtime_ui_in_down);
        m.in(c.code, c.repeat);
        const i32 got = f.values[c.id];
        EXPECT_EQ(got, c.expect) << c.id << " from " << c.start;
        EXPECT_EQ(std::string(m.ui->status) == "Saved", c.saved) << c.id << " from " << c.start;
        // A saved value shows its text for 90 frames, half the 180 of a status set from outside.
        EXPECT_EQ(m.ui->status_frames, c.saved ? 90u : 0u);
    }
}

// Checks the text shown for each kind, including values that fit no choice, and then that neither
// a refusal nor a disabled item changes anything.
TEST(RuntimeUiModel, ValueTextsAndRefusals) {
    const char* const labels[] = {"low", "high"};
    const i32 vals[] = {3, 9};
    RecompRuntimeUiItem cl = item("cl", "S", k_runtime_ui_choice, 1, 2);
    cl.choices = labels;
    cl.choice_count = 2;
    RecompRuntimeUiItem cv = cl;
    cv.id = cv.label = "cv";
    cv.choice_values = vals;
    const RecompRuntimeUiItem items[] = {item("t", "S", k_runtime_ui_toggle), item("r", "S", k_runtime_ui_range, 0, 9),
                                         cl, cv, item("a", "S", k_runtime_ui_action), item("none", "S", k_runtime_ui_range)};
    Fake f;
    f.values = {{"t", 5}, {"r", -3}, {"cl", 3}, {"cv", 9}, {"a", 0}};
    Menu m(fake_desc(&f, items, std::size(items)));
    recomp_runtime_ui_open_section(m.ui, "S");
    // Any nonzero toggle reads "On", and a range shows its number even outside its bounds. "cl"
    // has labels for 1 and 2 only, so 3 has none, while 9 is the second entry in the value list of
    // "cv". "none" has no stored value.
    EXPECT_EQ(m.rows(), (Rows{"t=On", "r=-3", "cl=?", "cv=high", "a=>", "none=?"}));
    // Without a value list, labels count from min, so 1 is the first label and not the second.
    f.values["cl"] = 1;
    f.values["cv"] = 4;
    EXPECT_EQ(m.rows()[2], "cl=low");
    EXPECT_EQ(m.rows()[3], "cv=?");

    // A refused value shows nothing; a disabled item never changes.
    f.set_result = 0;
    // The cursor is still on "t", the first row, so this press tries to flip the toggle.
    m.in(k_runtime_ui_in_accept);
    EXPECT_STREQ(m.ui->status, "");
    EXPECT_EQ(f.values["t"], 5);
    f.set_result = 1;
    f.disabled["t"] = 1;
    // The refused attempt left a "set" entry, which would hide whether the disabled item makes a
    // call.
    f.log.clear();
    m.in(k_runtime_ui_in_accept);
    EXPECT_TRUE(f.log.empty());
    RecompRuntimeUiRow row;
    ASSERT_TRUE(recomp_runtime_ui_view_row(m.ui, 0, &row));
    EXPECT_EQ(row.enabled, 0);
    EXPECT_EQ(recomp_runtime_ui_current_value(nullptr, &items[0], nullptr), 0);  // no instance: no crash
}

// Only a fresh press of code 0 opens a closed menu; the other inputs are left for the caller, as
// the return value 0 says. Once open, the menu takes all the input sent here, even a release or a
// code it has no use for.
TEST(RuntimeUiModel, InputWhileClosedAndRepeats) {
    Fake f;
    const RecompRuntimeUiItem items[] = {item("a", "A", k_runtime_ui_action), item("b", "B", k_runtime_ui_action)};
    Menu m(fake_desc(&f, items, 2));
    for (int code = 1; code <= 7; ++code) EXPECT_EQ(recomp_runtime_ui_handle_input(m.ui, code, 1, 0), 0) << code;
    EXPECT_EQ(recomp_runtime_ui_handle_input(m.ui, 0, 0, 0), 0);  // a release
    EXPECT_EQ(recomp_runtime_ui_handle_input(m.ui, 0, 1, 1), 0);  // a repeat
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(recomp_runtime_ui_handle_input(m.ui, 0, 1, 0), 1);
    EXPECT_EQ(f.log, (std::vector<std::string>{"open 1"}));
    EXPECT_EQ(recomp_runtime_ui_handle_input(m.ui, 9, 1, 0), 1);  // open: everything consumed
    EXPECT_EQ(recomp_runtime_ui_handle_input(m.ui, 3, 0, 0), 1);
    // Neither the unknown code nor the release moved the highlight.
    EXPECT_EQ(m.ui->section, 0u);
    m.in(k_runtime_ui_in_up);  // wraps at the section list
    EXPECT_EQ(m.ui->section, 1u);
    // Holding the key that opened the menu must not close it again, so repeats of menu and back
    // are ignored.
    m.in(k_runtime_ui_in_menu, 1);
    m.in(k_runtime_ui_in_back, 1);
    EXPECT_EQ(recomp_runtime_ui_is_open(m.ui), 1);
    m.in(k_runtime_ui_in_accept, 1);  // a repeat does not enter a section
    EXPECT_EQ(m.ui->in_section, 0u);
    m.in(k_runtime_ui_in_accept);
    EXPECT_EQ(m.ui->in_section, 1u);
    m.in(k_runtime_ui_in_accept, 1);  // nor run an action
    // The one entry is still the opening, so the repeated accept ran nothing.
    EXPECT_EQ(f.log.size(), 1u);
    m.in(k_runtime_ui_in_accept);
    EXPECT_EQ(f.log.back(), "action b");
    // Closes the menu straight from inside a section, where back would first return to the list.
    m.in(k_runtime_ui_in_menu);
    EXPECT_EQ(recomp_runtime_ui_is_open(m.ui), 0);
    EXPECT_EQ(f.log.back(), "open 0");
}

// Starts with "b" as the only enabled row of its section, then disables it as well, to cover
// moving and opening when there is nowhere to land.
TEST(RuntimeUiModel, SkipDisabledPassesOverDisabledRows) {
    Fake f;
    f.disabled = {{"a", 1}, {"c", 1}};
    const RecompRuntimeUiItem items[] = {item("a", "S", k_runtime_ui_action), item("b", "S", k_runtime_ui_action),
                                         item("c", "S", k_runtime_ui_action), item("x", "T", k_runtime_ui_action)};
    RecompRuntimeUiDesc d = fake_desc(&f, items, std::size(items));
    // Has to be set before the menu is built, which takes its copy of the descriptor then.
    d.skip_disabled = 1;
    Menu m(d);
    recomp_runtime_ui_open_section(m.ui, "S");
    EXPECT_EQ(m.ui->cursor, 1u);  // the first enabled row
    // From "b" the search passes "c", wraps, passes "a" and ends where it began; it must stop
    // after one round.
    m.in(k_runtime_ui_in_down);
    EXPECT_EQ(m.ui->cursor, 1u);  // a full circle back to itself
    // Disabling the row under the cursor does not move the cursor.
    f.disabled["b"] = 1;
    m.in(k_runtime_ui_in_up);
    EXPECT_EQ(m.ui->cursor, 1u);  // none enabled: stays
    recomp_runtime_ui_open_section(m.ui, "S");
    // With no enabled row to pick, opening falls back to the first one.
    EXPECT_EQ(m.ui->cursor, 0u);
}

// Covers the texts with a limited length and the two-step confirmation. The first request stores
// the question and returns 0; a second one for the same id returns 1 while the question is still
// showing.
TEST(RuntimeUiModel, StatusConfirmationAndToast) {
    Fake f;
    const RecompRuntimeUiItem items[] = {item("x", "S", k_runtime_ui_action), item(nullptr, "S", k_runtime_ui_action)};
    Menu m(fake_desc(&f, items, 2));
    const std::string long_text(120, 'z');
    recomp_runtime_ui_set_status(m.ui, long_text.c_str());
    // Longer texts are cut, not refused: 120 characters become 95.
    EXPECT_EQ(std::string(m.ui->status), long_text.substr(0, 95));
    EXPECT_EQ(m.ui->status_frames, 180u);
    recomp_runtime_ui_set_status(m.ui, "");
    EXPECT_EQ(m.ui->status_frames, 0u);

    EXPECT_EQ(recomp_runtime_ui_confirm(m.ui, &items[0], nullptr), 0);
    EXPECT_STREQ(m.ui->status, "Press again to confirm");
    EXPECT_EQ(recomp_runtime_ui_confirm(m.ui, &items[1], "other"), 0);  // another id restarts it
    EXPECT_EQ(recomp_runtime_ui_confirm(m.ui, &items[1], "other"), 1);  // both ids absent: the same
    // The accepted confirmation was used up, so a new request starts from the question again.
    EXPECT_EQ(recomp_runtime_ui_confirm(m.ui, &items[0], "q"), 0);
    m.ui->status_frames = 0;                                        // the question ran out
    EXPECT_EQ(recomp_runtime_ui_confirm(m.ui, &items[0], "q"), 0);
    // Opened only so that the close has something to do; the question asked just before is still
    // pending at this point.
    recomp_runtime_ui_open(m.ui);
    recomp_runtime_ui_close(m.ui);  // closing drops it with its text
    EXPECT_EQ(m.ui->pending_confirm, nullptr);
    EXPECT_STREQ(m.ui->status, "");

    const std::string title(150, 't'), msg(400, 'm');
    recomp_runtime_ui_set_toast(m.ui, title.c_str(), msg.c_str());
    EXPECT_EQ(std::string(m.ui->toast_title).size(), 95u);
    EXPECT_EQ(std::string(m.ui->toast_message).size(), 319u);
    EXPECT_EQ(recomp_runtime_ui_toast_visible(m.ui), 1);
    // A missing title and an empty message together take the toast away.
    recomp_runtime_ui_set_toast(m.ui, nullptr, "");
    EXPECT_EQ(recomp_runtime_ui_toast_visible(m.ui), 0);

    // Values outside 0 to 1 are clamped: -1 becomes 0 and 2 becomes 1.
    recomp_runtime_ui_set_backdrop(m.ui, -1.0f, 2.0f);
    EXPECT_EQ(m.ui->dim, 0.0f);
    EXPECT_EQ(m.ui->opacity, 1.0f);
}

// Creation needs both an item array and a count above zero; each is taken away in turn. The last
// part destroys an open menu.
TEST(RuntimeUiModel, CreationRefusalsAndDestroyWhileOpen) {
    Fake f;
    const RecompRuntimeUiItem items[] = {item("a", "S", k_runtime_ui_action)};
    RecompRuntimeUiDesc d = fake_desc(&f, items, 0);
    EXPECT_EQ(recomp_runtime_ui_create(nullptr), nullptr);
    EXPECT_EQ(recomp_runtime_ui_create(&d), nullptr);
    d.item_count = 1;
    d.items = nullptr;
    EXPECT_EQ(recomp_runtime_ui_create(&d), nullptr);
    d.items = items;
    RecompRuntimeUi* ui = recomp_runtime_ui_create(&d);
    ASSERT_NE(ui, nullptr);
    EXPECT_FLOAT_EQ(ui->dim, 150.0f / 255.0f);
    EXPECT_EQ(ui->opacity, 1.0f);
    recomp_runtime_ui_open(ui);
    // Leaves out the opening, so the log shows what destruction alone reports.
    f.log.clear();
    recomp_runtime_ui_destroy(ui);
    // Destroying an open menu still announces the closing, so a host that paused for the menu can
    // rely on the callback.
    EXPECT_EQ(f.log, (std::vector<std::string>{"open 0"}));
    // Every entry point takes a missing instance.
    recomp_runtime_ui_destroy(nullptr);
    EXPECT_EQ(recomp_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(recomp_runtime_ui_view_row_count(nullptr), 0u);
}

// The standard set.

RecompRuntimeUiStandardDesc standard(u64 mask) {
    // Everything but the mask stays zero, so limits and labels take their defaults and there are
    // no callbacks or extras.
    RecompRuntimeUiStandardDesc d{};
    d.item_mask = mask;
    return d;
}

// Reads the menu's own descriptor, so it lists the items in build order, extras included.
std::vector<std::string> ids(const RecompRuntimeUi* ui) {
    std::vector<std::string> out;
    for (size_t i = 0; i < ui->desc.item_count; ++i) out.push_back(id_of(&ui->desc.items[i]));
    return out;
}

u64 bits(std::initializer_list<int> list) {
    u64 m = 0;
    // The 1 must be 64 bits wide, because shifting a plain int by 31 or more would not give the
    // right mask.
    for (int b : list) m |= 1ull << b;
    return m;
}

// Combines table rows with the caller's items. The rows follow the table and not the bit numbers,
// so bit 20 comes before 17, and sections appear in the order of their first item: Graphics
// follows System here because only the extras use it.
TEST(RuntimeUiStandard, GameMenuMaskWithExtras) {
    const RecompRuntimeUiItem extra[] = {item("e1", "Graphics", k_runtime_ui_toggle), item("e2", "Graphics", k_runtime_ui_toggle),
                                         item("e3", "Disc", k_runtime_ui_range), item("e4", "Disc", k_runtime_ui_action)};
    RecompRuntimeUiStandardDesc d = standard(bits({0, 12, 17, 18, 20}));
    d.extra_items = extra;
    d.extra_count = 4;
    RecompRuntimeUi* ui = recomp_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ids(ui), (std::vector<std::string>{"display.fullscreen", "system.resume", "system.pause_in_menu",
                                                 "system.return_to_launcher", "system.quit", "e1", "e2", "e3", "e4"}));
    ASSERT_EQ(ui->section_count, 4u);
    EXPECT_STREQ(ui->sections[0], "Display");
    EXPECT_STREQ(ui->sections[1], "System");
    EXPECT_STREQ(ui->sections[2], "Graphics");
    EXPECT_STREQ(ui->sections[3], "Disc");
    const RecompRuntimeUiItem& fs = ui->desc.items[0];
    EXPECT_STREQ(fs.label, "Fullscreen");
    EXPECT_STREQ(fs.help, "Choose windowed or fullscreen output.");
    ASSERT_EQ(fs.choice_count, 3u);
    EXPECT_STREQ(fs.choices[2], "Exclusive");
    EXPECT_STREQ(ui->desc.items[3].help, "Close the game, open the launcher. Press twice.");
    ASSERT_NE(ui->std_confirm, nullptr);
    // The question shares its item's index: 3 is the launcher row and 4 is quit, while 1, resume,
    // has none.
    EXPECT_STREQ(ui->std_confirm[3], "Press again for the launcher");
    EXPECT_STREQ(ui->std_confirm[4], "Press again to quit");
    EXPECT_EQ(ui->std_confirm[1], nullptr);
    EXPECT_NE(ui->desc.items, extra);  // the extras are copied
    recomp_runtime_ui_destroy(ui);
}

// Follows the questions through real key presses: save and reset run at the first press, while the
// launcher and quit actions wait for a second.
TEST(RuntimeUiStandard, ConfirmedActionsNeedTwoPresses) {
    Fake f;
    f.action_result = 1;
    RecompRuntimeUiStandardDesc d = standard(bits({13, 15, 17, 18}));
    // Built without items just to borrow the fake's callbacks; no menu is created from it.
    const RecompRuntimeUiDesc cb = fake_desc(&f, nullptr, 0);
    d.user = &f;
    d.action = cb.action;
    RecompRuntimeUi* ui = recomp_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    recomp_runtime_ui_open_section(ui, "System");  // save, reset, launcher, quit
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_accept, 1, 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"action system.save_state"}));  // at once
    EXPECT_STREQ(ui->status, "Done");
    // Moves the cursor directly. The page has only these four actions and no folders, so the row
    // numbers follow the order above.
    ui->cursor = 2;
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_accept, 1, 0);
    EXPECT_STREQ(ui->status, "Press again for the launcher");
    ui->cursor = 3;
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_accept, 1, 0);  // another action restarts the question
    EXPECT_STREQ(ui->status, "Press again to quit");
    // Two questions were asked, yet the log still holds only the save: asking does not run the
    // action.
    EXPECT_EQ(f.log.size(), 1u);
    // Counts down as 179 rendered frames would, to show that an answer this late is still
    // accepted.
    for (int frame = 0; frame < 179; ++frame) --ui->status_frames;
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_accept, 1, 0);
    EXPECT_EQ(f.log.back(), "action system.quit");
    EXPECT_STREQ(ui->status, "Done");
    EXPECT_EQ(ui->pending_confirm, nullptr);
    // Reset has no text in the question array, so one press is enough.
    ui->cursor = 1;
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_accept, 1, 0);
    EXPECT_EQ(f.log.back(), "action system.reset");
    recomp_runtime_ui_destroy(ui);
}

// Tries masks of one bit, then the defaults for limits and view modes, and ends with sets that
// hold no items. One descriptor variable is reused and starts afresh from the helper each time.
TEST(RuntimeUiStandard, SmallMasksAndDefaults) {
    RecompRuntimeUiStandardDesc d = standard(bits({19}));
    RecompRuntimeUi* ui = recomp_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    // One bit brings two items, which is why the item count cannot simply be the number of bits.
    EXPECT_EQ(ids(ui), (std::vector<std::string>{"display.menu_dim", "display.menu_opacity"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ui->desc.items[i].kind, k_runtime_ui_range);
        EXPECT_EQ(ui->desc.items[i].min, 0);
        EXPECT_EQ(ui->desc.items[i].max, 100);
        EXPECT_EQ(ui->desc.items[i].step, 10);
    }
    // Without bits 17 and 18 the question array is never allocated.
    EXPECT_EQ(ui->std_confirm, nullptr);
    recomp_runtime_ui_destroy(ui);

    Fake f;
    f.values["display.view_mode"] = 0;
    d = standard(bits({2}));
    const RecompRuntimeUiDesc cb = fake_desc(&f, nullptr, 0);
    d.user = &f;
    d.get = cb.get;
    d.set = cb.set;
    ui = recomp_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    // With no view mode flags, Native is the only choice.
    ASSERT_EQ(ui->desc.items[0].choice_count, 1u);
    EXPECT_STREQ(ui->desc.items[0].choices[0], "Native");
    recomp_runtime_ui_open_section(ui, "Display");
    // Stepping through a single choice lands on the same value, and the empty log shows that set
    // is not called for it.
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_right, 1, 0);
    recomp_runtime_ui_handle_input(ui, k_runtime_ui_in_left, 1, 0);
    EXPECT_EQ(f.values["display.view_mode"], 0);
    EXPECT_TRUE(f.log.empty());
    recomp_runtime_ui_destroy(ui);

    d = standard(bits({1, 2, 7, 21}));
    // Flags 2 and 4 together offer all three modes. Only the fixed label is given, so the others
    // keep their default names.
    d.view_mode_flags = 6;
    d.view_label_fixed = "Wide";
    ui = recomp_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    // The items follow the table: window scale, view mode, resolution scale, state slot. None of
    // the limits was given, so the defaults of 8, 8 and 10 apply.
    EXPECT_EQ(ui->desc.items[0].max, 8);
    EXPECT_EQ(ui->desc.items[2].max, 8);
    EXPECT_EQ(ui->desc.items[3].max, 10);
    ASSERT_EQ(ui->desc.items[1].choice_count, 3u);
    EXPECT_STREQ(ui->desc.items[1].choices[1], "Wide");
    EXPECT_STREQ(ui->desc.items[1].choices[2], "Adaptive");
    EXPECT_EQ(ui->desc.items[1].choice_values[2], 2);
    recomp_runtime_ui_destroy(ui);

    EXPECT_EQ(recomp_runtime_ui_create_standard(nullptr), nullptr);
    d = standard(0);
    EXPECT_EQ(recomp_runtime_ui_create_standard(&d), nullptr);
    d.extra_count = 3;  // a count without items adds nothing
    EXPECT_EQ(recomp_runtime_ui_create_standard(&d), nullptr);
}

}  // namespace
