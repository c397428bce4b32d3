// The import dialog's look at a CSV block-model file: header, at most five rows, proposed roles, the messages
// of text it cannot show, and a file longer than the part read, cut wherever the cut falls.
#include "formats/block_model_csv/csv_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantric::formats::block_model_csv {
namespace {

using R = BlockModelColumnRole;
using Rows = std::vector<std::vector<std::string>>;

struct PreviewCase {
    const char* name;
    std::string text;
    std::vector<std::string> header;
    Rows rows;
    std::vector<R> roles;
};

TEST(CsvPreview, HeaderRowsAndRolesAsGuessedFromNamesAndValues) {
    const std::vector<PreviewCase> cases{
        {"text values make a category", "X,Y,Z,Au,Rock\n1,2,3,0.5,granite\n4,5,6,,schist\n",
         {"X", "Y", "Z", "Au", "Rock"}, {{"1", "2", "3", "0.5", "granite"}, {"4", "5", "6", "", "schist"}},
         {R::X, R::Y, R::Z, R::Value, R::Category}},
        {"names trimmed, compared without case, a repeated role falls back", " x ,X,dx,ID,id\n",
         {" x ", "X", "dx", "ID", "id"}, {}, {R::X, R::Value, R::DX, R::ID, R::Value}},
        {"byte-order mark and Windows line ends", "\xEF\xBB\xBFx,dy\r\n1,2\r\n3,4\r\n", {"x", "dy"},
         {{"1", "2"}, {"3", "4"}}, {R::X, R::DY}},
        {"a lone carriage return ends a record", "x,dz\r1,2", {"x", "dz"}, {{"1", "2"}}, {R::X, R::DZ}},
        {"quoted commas, line breaks and doubled quotes", "name,z\n\"a,\"\"b\"\"\nc\",1\n", {"name", "z"},
         {{"a,\"b\"\nc", "1"}}, {R::Category, R::Z}},
        {"numbers in every spelling stay values", "g\n1e3\n-inf\nNaN\n", {"g"}, {{"1e3"}, {"-inf"}, {"NaN"}}, {R::Value}},
        {"short and long rows", "x,y\n1\n1,2,3\n", {"x", "y"}, {{"1"}, {"1", "2", "3"}}, {R::X, R::Y}},
        {"one line feed is a header with one empty column", "\n", {""}, {}, {R::Value}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto preview = preview_csv_bytes(c.text, false);
        ASSERT_TRUE(preview) << preview.error().chain();
        EXPECT_EQ(preview->header, c.header);
        EXPECT_EQ(preview->rows, c.rows);
        EXPECT_EQ(preview->roles, c.roles);
    }
}

TEST(CsvPreview, OnlyFiveRowsAreReadAndWhatFollowsIsNotLookedAt) {
    std::string text = "x,y\n";
    for (int i = 0; i < 8; ++i) text += std::to_string(i) + ",1\n";
    text += "\"open,1\n";  // an unterminated quote in the ninth row
    auto preview = preview_csv_bytes(text, false);
    ASSERT_TRUE(preview) << preview.error().chain();
    ASSERT_EQ(preview->rows.size(), 5u);
    EXPECT_EQ(preview->rows.back(), (std::vector<std::string>{"4", "1"}));
}

TEST(CsvPreview, TextItCannotShowIsRefusedWithItsReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "CSV file is empty"},
        {"\xEF\xBB\xBF", "CSV file is empty"},
        {"x,\xff\n", "CSV file must be UTF-8 text"},
        {"x,y\n1,\"open\n2,3\n", "CSV row 2 has an unterminated quoted field"},
    };
    for (const auto& [text, message] : cases) {
        auto preview = preview_csv_bytes(text, false);
        ASSERT_FALSE(preview) << message;
        EXPECT_EQ(preview.error().chain(), message);
    }
}

TEST(CsvPreview, AFileLongerThanThePartReadIsPreviewedWhereverTheCutFalls) {
    vantric::testing::TempDir dir;
    // The cut falls inside a two-byte character of the header, then inside the last complete row's field.
    const std::string header = "x,y,z,dx,dy,dz,note\n";
    const std::string row = "1,2,3,4,5,6,caf\xC3\xA9\n";
    std::string text = header;
    while (text.size() < csv_preview_byte_limit + 100) text += row;
    // A long first row so that the cut falls in the middle of the two-byte character of the sixth record.
    std::string long_rows = header + std::string(csv_preview_byte_limit - header.size() - 1, 'a') + "\xC3\xA9\n";
    vantric::testing::write_file(dir / "split_character.csv", long_rows + row);
    auto split = preread_csv(dir / "split_character.csv");
    ASSERT_TRUE(split) << split.error().chain();
    EXPECT_EQ(split->header.size(), 7u);
    EXPECT_TRUE(split->rows.empty()) << "the cut record is left out";

    vantric::testing::write_file(dir / "large.csv", text);
    auto large = preread_csv(dir / "large.csv");
    ASSERT_TRUE(large) << large.error().chain();
    EXPECT_EQ(large->rows.size(), 5u);
    EXPECT_EQ(large->rows[0].back(), "caf\xC3\xA9");

    // A cut through a quoted section of the first records is the cut's, not the writer's.
    vantric::testing::write_file(dir / "quoted.csv", "x,note\n1,\"" + std::string(csv_preview_byte_limit, 'q') + "\"\n");
    auto quoted = preread_csv(dir / "quoted.csv");
    ASSERT_TRUE(quoted) << quoted.error().chain();
    EXPECT_TRUE(quoted->rows.empty());

    auto missing = preread_csv(dir / "missing.csv");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain(), "No such file or directory");
}

}  // namespace
}  // namespace vantric::formats::block_model_csv
