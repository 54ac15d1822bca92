#include "core/downloads/download_names.h"
#include "core/path_text.h"

#include <gtest/gtest.h>
#include <set>

namespace quarn {
namespace {

TEST(DownloadNames, SaveNameIsTheLastComponent)
{
    struct Case {
        std::string_view filename;
        std::string_view name;
    } const cases[] = {
        { "report.pdf", "report.pdf" },
        { "folder/sub/report.pdf", "report.pdf" },
        { "../../x.exe", "x.exe" },
        { "C:\\Users\\someone\\x.exe", "x.exe" },
        { "C:x.exe", "x.exe" },
        { "/etc/passwd", "passwd" },
        { "mixed\\slashes/and\\x.txt", "x.txt" },
        { "", "download" },
        { "folder/", "download" },
        { ".", "download" },
        { "..", "download" },
        { "a/..", "download" },
        { "my%20file.pdf", "my%20file.pdf" },
        { "报告.pdf", "报告.pdf" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(save_name(c.filename), c.name) << c.filename;
}

// What Windows would refuse, read as a device or change silently is changed visibly,
// so that the name the user is told is the name on disk.
TEST(DownloadNames, WindowsNamesAreNamesWindowsKeepsAsTheyAre)
{
    struct Case {
        std::string_view name;
        std::string_view windows;
    } const cases[] = {
        { "report.pdf", "report.pdf" },
        { "CON", "CON_" },
        { "con.txt", "con_.txt" },
        { "Prn.tar.gz", "Prn_.tar.gz" },
        { "AUX", "AUX_" },
        { "nul.", "nul_" },
        { "COM1.log", "COM1_.log" },
        { "com9", "com9_" },
        { "LPT5.txt", "LPT5_.txt" },
        { "COM\xc2\xb9.txt", "COM\xc2\xb9_.txt" }, // a superscript one counts as a digit
        { "CONIN$", "CONIN$_" },
        { "CON .txt", "CON _.txt" },
        { "COM10.txt", "COM10.txt" },
        { "LPT.txt", "LPT.txt" },
        { "console.txt", "console.txt" },
        { "CONFIG", "CONFIG" },
        { "a.con", "a.con" },
        { "a<b>c.txt", "a_b_c.txt" },
        { "why?.txt", "why_.txt" },
        { "star*.txt", "star_.txt" },
        { "pipe|.txt", "pipe_.txt" },
        { "\"quoted\".txt", "_quoted_.txt" },
        { "stream:name.txt", "stream_name.txt" },
        { "tab\tname", "tab_name" },
        { "name.", "name" },
        { "name. . .", "name" },
        { "name  ", "name" },
        { " lead.txt", " lead.txt" },
        { "...", "download" },
        { "  ", "download" },
        { "\xff\xfe.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt" },
        { "\xe6\x8a\xa5\xe5\x91\x8a.pdf", "\xe6\x8a\xa5\xe5\x91\x8a.pdf" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(windows_file_name(c.name), c.windows) << c.name;
    // save_name applies the rule where the program runs on Windows.
    EXPECT_EQ(save_name("dir/aux.txt"), windows_file_names ? "aux_.txt" : "aux.txt");
    EXPECT_EQ(save_name("ab:c?.txt"), windows_file_names ? "ab_c_.txt" : "ab:c?.txt");
}

TEST(DownloadNames, HiddenAndControlCharactersCantDisguiseAName)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view filename;
        std::string_view name;
    } const cases[] = {
        // Direction overrides, isolates and marks would show "invoiceexe.pdf".
        { "invoice\u202Efdp.exe", "invoice_fdp.exe" },
        { "invoice\u202Dfdp.exe", "invoice_fdp.exe" },
        { "a\u202A\u202B\u202Cb", "a___b" },
        { "x\u2066y\u2067z\u2068w\u2069.txt", "x_y_z_w_.txt" },
        { "\u200E\u200Fname\u061C.txt", "__name_.txt" },
        // Invisible characters and the byte order mark.
        { "a\u200Bb\u2060c\uFEFF.pdf", "a_b_c_.pdf" },
        { "soft\u00ADhyphen.txt", "soft_hyphen.txt" },
        { "tag\U000E0041.txt", "tag_.txt" },
        // Control characters, line breaks among them, C1 controls and DEL.
        { "line\nbreak.txt", "line_break.txt" },
        { "a\tb\rc\x1b[31m.txt", "a_b_c_[31m.txt" },
        { "nul\0byte.txt"sv, "nul_byte.txt" },
        { "del\x7f.txt", "del_.txt" },
        { "c1\u0085\u009B.txt", "c1__.txt" },
        { "para\u2028graph\u2029.txt", "para_graph_.txt" },
        // Only white space is no name at all.
        { " ", "download" },
        { "   ", "download" },
        { "folder/ \t ", "download" },
        { "\u00A0\u3000\u2003", "download" },
        // What stays: joiners that scripts and emoji need, spaces inside a name, and
        // bytes that are not UTF-8 where a name is bytes (on Windows, where a name is
        // UTF-16, they become U+FFFD).
        { "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.txt",
            "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.txt" },
        { "\U0001F468\u200D\U0001F469.png", "\U0001F468\u200D\U0001F469.png" },
        { " my report .pdf", " my report .pdf" },
        { "caf\xe9.txt", windows_file_names ? "caf\uFFFD.txt" : "caf\xe9.txt" },
        { "\xe2\x80.txt", windows_file_names ? "\uFFFD\uFFFD.txt" : "\xe2\x80.txt" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(save_name(c.filename), c.name) << c.filename;
}

// The chain of names tried after each taken one, starting from a fresh counter.
std::vector<std::string> chain(std::string_view name, int length)
{
    std::vector<std::string> names;
    std::uint32_t counter = 0;
    std::string current(name);
    for (int i = 0; i < length; ++i) {
        current = next_candidate(current, counter);
        names.push_back(current);
    }
    return names;
}

TEST(DownloadNames, TheFreeNameRule)
{
    struct Case {
        std::string_view taken;
        std::vector<std::string> next;
    } const cases[] = {
        { "report.pdf", { "report-1.pdf", "report-2.pdf", "report-3.pdf" } },
        { "invoice-7.pdf", { "invoice-8.pdf", "invoice-9.pdf" } }, { "data-007.csv", { "data-8.csv" } },
        { "a-+5.pdf", { "a-6.pdf" } }, { "my-file.txt", { "my-file-1.txt", "my-file-2.txt" } },
        { "notes-.txt", { "notes--1.txt", "notes--2.txt" } }, { "archive.tar.gz", { "archive.tar-1.gz" } },
        { "report.", { "report-1." } }, { "README", { "README-1", "README-2" } },
        { ".profile", { ".profile-1", ".profile-2" } },
        { "build-99999999999.zip", { "build-99999999999-1.zip", "build-99999999999-2.zip" } },
        { "x-4294967294.bin", { "x-4294967295.bin", "x-4294967295-1.bin", "x-4294967295-2.bin" } },
        { "v1.2-3", { "v1-1.2-3" } }, // the extension is "2-3"; the stem "v1" has no dash
    };
    for (auto const& c : cases)
        EXPECT_EQ(chain(c.taken, static_cast<int>(c.next.size())), c.next) << c.taken;
}

TEST(DownloadNames, UniquePathTriesOnlyTheChainInOrder)
{
    auto path_with = [](std::set<std::string> taken) {
        return unique_download_path("/d/a.pdf", [taken](std::filesystem::path const& path) {
            return taken.contains(path_to_name(path.filename()));
        });
    };
    EXPECT_EQ(path_with({}), "/d/a.pdf");
    EXPECT_EQ(path_with({ "a.pdf", "a-1.pdf" }), "/d/a-2.pdf");
    EXPECT_EQ(path_with({ "a.pdf", "a-2.pdf" }), "/d/a-1.pdf");
}

}
}
