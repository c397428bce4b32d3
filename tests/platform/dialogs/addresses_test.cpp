// Pure rules of the dialog layer: file URIs to paths, which web addresses are opened, parent window
// handles, filter globs, suggested names and the program search.
#include <gtest/gtest.h>

#include "platform/dialogs/addresses.h"
#include "platform/dialogs/dialog_environment.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/parent_window.h"
#include "support/test_support.h"

namespace vantric::platform::dialogs {
namespace {

// Accepted are absolute paths with an empty host or localhost, whatever the case of the scheme.
// Escapes decode to raw bytes, so %20 becomes a space and %ff a single byte. A cut-off or non-hex
// escape, a zero byte, a query and a fragment are refused.
TEST(DialogAddresses, FileUriToPath) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;  // none: refused
    };
    const Case cases[] = {
        {"file:///home/user/zt/a%20b.tif", "/home/user/zt/a b.tif"},
        {"file://localhost/data/x.omf", "/data/x.omf"},
        {"FILE:///data/x.omf", "/data/x.omf"},
        {"file:///data/%E2%82%AC%7C%0A.omf", "/data/\xE2\x82\xAC|\n.omf"},
        {"file:///data/%ff.omf", "/data/\xff.omf"},  // not UTF-8: kept as bytes
        {"file:///", "/"},
        {"file://server/share/x.omf", std::nullopt},
        {"file:relative.omf", std::nullopt},
        {"file://", std::nullopt},
        {"https:///data/x.omf", std::nullopt},
        {"file:///data/%2", std::nullopt},
        {"file:///data/%zz", std::nullopt},
        {"file:///data/a%00b", std::nullopt},
        {"file:///data/a?b", std::nullopt},
        {"file:///data/a#b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto path = path_from_file_uri(c.uri);
        // A mismatch ends the test here, before the path or the expected value is read below.
        ASSERT_EQ(bool(path), c.path.has_value()) << (path ? path->native() : path.error().chain());
        if (path) {
            EXPECT_EQ(path->native(), *c.path);
        }
    }
}

// The scheme comes back in lower case and the rest as written: the host keeps its capitals and %20
// is not decoded. A host is required, so a lone port or user name is refused, as are spaces, line
// breaks, backslashes and bytes beyond ASCII.
TEST(DialogAddresses, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* address;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"https://vantric.example/downloads/", "https://vantric.example/downloads/"},
        {"HTTP://Example.com", "http://Example.com"},
        {"https://user@host:8443/p?q=1#f", "https://user@host:8443/p?q=1#f"},
        {"https://host/%20encoded", "https://host/%20encoded"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"--help", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://:80/", std::nullopt},
        {"https://user@/x", std::nullopt},
        {"https://host/a b", std::nullopt},
        {"https://host/a\nb", std::nullopt},
        {"https://host/\xC3\xA9", std::nullopt},
        {"https://host\\evil", std::nullopt},
        {"httpx://host", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto checked = checked_web_address(c.address);
        ASSERT_EQ(bool(checked), c.opened.has_value()) << (checked ? *checked : checked.error().chain());
        if (checked) {
            EXPECT_EQ(*checked, *c.opened);
        }
    }
}

TEST(DialogAddresses, ParentWindowHandles) {
    // Window numbers are written in lower-case hex without a prefix.
    EXPECT_EQ(ParentWindow::x11(0x1a2b).handle(), "x11:1a2b");
    EXPECT_EQ(ParentWindow::x11(0x1a2b).x11_window(), 0x1a2bu);
    // Having no parent is a valid state with an empty handle, and parsing an empty text gives the
    // same.
    EXPECT_EQ(ParentWindow{}.handle(), "");
    struct Case {
        const char* text;
        std::optional<std::string> handle;
    };
    // An X11 number is read and written anew, so 0x1A2B comes back as 1a2b. The whole text must
    // belong to it: 12 followed by a space is refused.
    const Case cases[] = {
        {"", ""},
        {"x11:1a2b", "x11:1a2b"},
        {"x11:0x1A2B", "x11:1a2b"},
        {"wayland:4f2c-9e", "wayland:4f2c-9e"},
        {"x11:", std::nullopt},
        {"x11:zz", std::nullopt},
        {"x11:12 ", std::nullopt},
        {"wayland:", std::nullopt},
        {"wayland:a b", std::nullopt},
        {"wayland:\xC3\xA9", std::nullopt},
        {"mir:1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parent = ParentWindow::parse(c.text);
        ASSERT_EQ(bool(parent), c.handle.has_value());
        if (parent) {
            EXPECT_EQ(parent->handle(), *c.handle);
        }
    }
    // A Wayland handle is only text, so it has no X11 window number.
    EXPECT_FALSE(ParentWindow::parse("wayland:abc")->x11_window());
}

TEST(DialogAddresses, GlobsAndSuggestedNames) {
    // Each letter becomes a bracket pair of both cases, so a case-sensitive glob matches tif and
    // TIF alike. Digits and dots stay as they are.
    EXPECT_EQ(extension_glob("tif"), "*.[tT][iI][fF]");
    EXPECT_EQ(extension_glob("LAZ"), "*.[lL][aA][zZ]");
    EXPECT_EQ(extension_glob("tar.gz2"), "*.[tT][aA][rR].[gG][zZ]2");
    // Glob signs in an extension are bracketed too, which makes them stand for themselves.
    EXPECT_EQ(extension_glob("a*?"), "*.[aA][*][?]");

    EXPECT_EQ(clean_suggested_name("Pit 3 \"final\".dxf"), "Pit 3 \"final\".dxf");
    // Each slash becomes an underscore, so the result is one name and not a path; the dots may
    // then remain.
    EXPECT_EQ(clean_suggested_name("../../etc/passwd"), ".._.._etc_passwd");
    // The length is given because a plain literal would end at the zero byte: a, zero, b and .omf
    // make 7.
    EXPECT_EQ(clean_suggested_name(std::string("a\0b.omf", 7)), "a_b.omf");
    // A byte that is not valid UTF-8 is replaced with U+FFFD, which takes three bytes.
    EXPECT_EQ(clean_suggested_name("caf\xE9.omf"), "caf\xEF\xBF\xBD.omf");
    // As a whole name, two dots would mean the parent folder, so they are replaced.
    EXPECT_EQ(clean_suggested_name(".."), "_");
}

TEST(DialogAddresses, ProgramSearchAndDesktop) {
    testing::TempDir dir;
    const auto bin = dir.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(dir.path() / "other" / "zenity");  // a folder, not a program
    testing::write_file(bin / "zenity", "#!/bin/sh\n");
    // Only this file is given the right to execute; kdialog below goes without it.
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    testing::write_file(bin / "kdialog", "not executable");

    DialogEnvironment env;
    // Before bin come a relative entry, an empty one and a folder in which zenity is itself a
    // folder; the search has to get past all three.
    env.search_path = "relative/bin::" + (dir.path() / "other").native() + ":" + bin.native();
    EXPECT_EQ(env.find_program("zenity"), bin / "zenity");
    EXPECT_FALSE(env.find_program("kdialog"));
    // Joined to the entry other, this name would lead to the real program, yet it must not be
    // found.
    EXPECT_FALSE(env.find_program("../bin/zenity"));
    EXPECT_FALSE(env.find_program(""));

    env.current_desktop = "ubuntu:GNOME";
    // The list is split at colons and whole entries are compared without regard to case, so KDE
    // inside NOTKDE below does not count.
    EXPECT_TRUE(env.desktop_is("gnome"));
    EXPECT_FALSE(env.desktop_is("KDE"));
    env.current_desktop = "NOTKDE";
    EXPECT_FALSE(env.desktop_is("KDE"));
}

}  // namespace
}  // namespace vantric::platform::dialogs
