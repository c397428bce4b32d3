/*
 * Feeds CSV text to the block-model reader and block models to the CSV writer, and compares the
 * results with expected values, exact messages or a second reading. The lowest tests drive
 * parse_csv_block_model one record at a time on a shared state, which needs its roles set and the
 * header passed as record 1 before any block row. The import tests load whole texts, and a slow
 * reader built here from the row splitter and the per-record parser serves as the reference for
 * loads cut into pieces. The export tests write into temporary folders, read the output back, and
 * check that a refused export leaves no file behind.
 */
#include "formats/block_model_csv/csv_block_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/utf8_text.h"
#include "formats/csv/csv_text.h"
#include "model/block_model/block_variable_data.h"
#include "support/test_support.h"

namespace vantric::formats::block_model_csv {

namespace block_model = model::block_model;
using model::block_model::BlockBox;
using model::block_model::Xyz;
namespace {

namespace bm = block_model;

// Roles for "x,y,z,dx,dy,dz" followed by the given roles.
std::vector<std::uint8_t> roles_with(std::vector<std::uint8_t> extra) {
    // Role codes as the tests below use them: 4 to 9 are x, y, z, dx, dy and dz, 0 is a numeric
    // resource, 1 a category, 2 an ignored column and 3 the ID. There is one code per column, in
    // file order, so the extra roles start at the seventh column.
    std::vector<std::uint8_t> roles{4, 5, 6, 7, 8, 9};
    for (std::uint8_t role : extra) roles.push_back(role);
    return roles;
}

// The bytes are handed over directly, so pit/model.csv need not exist. The path still matters: its
// last part becomes the model's source filename and the whole of it appears in parse errors, both
// of which tests below spell out.
Result<bm::BlockModelLoad> load_text(std::string_view text, std::vector<std::uint8_t> roles) {
    return load_csv_block_model_bytes(text, bm::CsvBlockModelSource{"pit/model.csv", std::move(roles)}, "model");
}

std::vector<std::string> fields(std::initializer_list<const char*> f) { return {f.begin(), f.end()}; }

TEST(CsvBlockModelReader, NamesResourceColumnsAndReadsRecords) {
    BlockModelCsvState state;
    state.roles = roles_with({0, 0, 0, 1});
    ASSERT_TRUE(parse_csv_block_model(state, 1, fields({"x", "y", "z", "dx", "dy", "dz", "Au", "Au", "", "Rock"})));
    // A repeated name gets the suffix _2, and a blank one is named after its column position
    // counted from 1: six coordinate columns, two called Au, then the blank one as the ninth gives
    // resource_9.
    EXPECT_EQ(state.resource_names, (std::vector<std::string>{"Au", "Au_2", "resource_9", "Rock"}));
    ASSERT_TRUE(parse_csv_block_model(state, 2, fields({"10", "20", "5", "2", "2", "1", "0.5", " ", "inf", "granite"})));
    ASSERT_TRUE(parse_csv_block_model(state, 4, fields({" ", "  ", ""})));  // blank: skipped
    ASSERT_TRUE(parse_csv_block_model(state, 5, fields({"0", "0", "0", "1", "1", "1", "-2"})));  // short: the rest blank
    ASSERT_TRUE(parse_csv_block_model(state, 6, fields({"0", "0", "0", "1", "1", "1", "", "", "", "schist"})));
    ASSERT_TRUE(parse_csv_block_model(state, 7, fields({"0", "0", "0", "1", "1", "1", "", "", "", " granite "})));
    ASSERT_EQ(state.boxes.size(), 4u);
    // The file gives centres and sizes, the state keeps corners: centre 10 with size 2 becomes 9
    // to 11, and centre 5 with size 1 becomes 4.5 to 5.5.
    EXPECT_EQ(state.boxes[0], (BlockBox{{9, 19, 4.5}, {11, 21, 5.5}}));
    // Values are indexed by resource first and block second. The blank record made no block, so
    // records 2, 5, 6 and 7 are blocks 0 to 3. Blank or absent cells are NaN, for categories too,
    // while inf is kept as a value.
    EXPECT_EQ(state.values[0][0], 0.5);
    EXPECT_TRUE(std::isnan(state.values[1][0]));
    EXPECT_TRUE(std::isinf(state.values[2][0]));
    EXPECT_TRUE(std::isnan(state.values[3][1]));
    // Category codes count up in order of first appearance: granite is 0 and schist 1. The last
    // row's " granite " has blanks around it and still gets code 0, so labels are trimmed before
    // they are looked up.
    EXPECT_EQ(state.values[3][0], 0);
    EXPECT_EQ(state.values[3][2], 1);
    EXPECT_EQ(state.values[3][3], 0);
    // The corners span all blocks together: the unit blocks centred on 0 give the minimum of -0.5,
    // and the first block gives the maximum.
    EXPECT_EQ(state.minimum_corner, (Xyz{-0.5, -0.5, -0.5}));
    EXPECT_EQ(state.maximum_corner, (Xyz{11, 21, 5.5}));
}

TEST(CsvBlockModelReader, NamesThousandsOfEqualColumnsQuickly) {
    // 20,000 columns called "Au" besides one literally called "Au_3": each gets the first free suffix, and
    // naming them costs milliseconds (comparing every pair took minutes).
    constexpr std::size_t kColumns = 20'000;
    std::vector<std::string> header{"x", "y", "z", "dx", "dy", "dz", "Au_3"};
    // Grows the header from 7 names to 20,007, filling the new places with "Au". The literal Au_3
    // stays ahead of them, so its name is taken before any suffix is handed out.
    header.resize(6 + 1 + kColumns, "Au");
    BlockModelCsvState state;
    state.roles = roles_with(std::vector<std::uint8_t>(kColumns + 1, 0));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(parse_csv_block_model(state, 1, header));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(state.resource_names.size(), kColumns + 1);
    EXPECT_EQ(state.resource_names[0], "Au_3");
    EXPECT_EQ(state.resource_names[1], "Au");
    EXPECT_EQ(state.resource_names[2], "Au_2");
    EXPECT_EQ(state.resource_names[3], "Au_4");
    // The first Au keeps its name and the second becomes Au_2. Au_3 is taken, so from the third
    // on, the k-th Au gets suffix k + 1, and the 20,000th ends as Au_20001.
    EXPECT_EQ(state.resource_names.back(), fmt::format("Au_{}", kColumns + 1));
    std::set<std::string> distinct(state.resource_names.begin(), state.resource_names.end());
    EXPECT_EQ(distinct.size(), state.resource_names.size());
    // A wide margin for slow machines: work that grows with the square of the column count would
    // exceed it, ordinary variation in speed should not.
    EXPECT_LT(seconds, 5.0);
}

TEST(CsvBlockModelReader, ReportsBadRecords) {
    struct Case {
        std::vector<std::uint8_t> extra_roles;
        std::vector<std::string> record;
        const char* message;
    };
    const std::vector<std::string> header_extra = {"Au", "id"};
    // Each record has one fault, and the message must name the row and, where one cell is to
    // blame, the column. The two size cases come from double arithmetic: near 6.7e17 neighbouring
    // doubles are 128 apart, so adding or subtracting 0.5 gives the same number and the box has no
    // thickness; 1.5e308 plus half of 1e308 is 2e308, beyond the largest double of about 1.8e308.
    // Found text is quoted after trimming, so an ID of one blank is reported as ''.
    const Case cases[] = {
        {{0, 3}, fields({"1", "2", "3", "1", "1", "1", "0", "1", "9"}), "CSV row 2 has 9 fields; the header has 8"},
        {{0, 3}, fields({"a", "2", "3", "1", "1", "1", "0", "1"}), "CSV row 2, column 'x': expected a number, found 'a'"},
        {{0, 3}, fields({"1", "2", "", "1", "1", "1", "0", "1"}), "CSV row 2, column 'z': expected a number, found ''"},
        {{0, 3}, fields({"inf", "2", "3", "1", "1", "1", "0", "1"}), "CSV row 2 contains a non-finite block position"},
        {{0, 3}, fields({"1", "2", "3", "0", "1", "1", "0", "1"}), "CSV row 2 block sizes must all be finite and greater than zero"},
        {{0, 3}, fields({"1", "2", "3", "1", "-1", "1", "0", "1"}), "CSV row 2 block sizes must all be finite and greater than zero"},
        {{0, 3}, fields({"666666666666666661.5", "2", "3", "1", "1", "1", "0", "1"}),
         "CSV row 2 block is too small or too large to be held at its position"},
        {{0, 3}, fields({"1", "2", "1.5e308", "1", "1", "1e308", "0", "1"}),
         "CSV row 2 block is too small or too large to be held at its position"},
        {{0, 3}, fields({"1", "2", "3", "1", "1", "1", "abc", "1"}),
         "CSV row 2, column 'Au': expected a number or blank, found 'abc'"},
        {{0, 3}, fields({"1", "2", "3", "1", "1", "1", "0", " "}), "CSV row 2, column 'id': expected a numeric ID, found ''"},
        {{0, 3}, fields({"1", "2", "3", "1", "1", "1", "0", "nan"}), "CSV row 2, column 'id': ID must be finite"},
    };
    for (const Case& c : cases) {
        BlockModelCsvState state;
        state.roles = roles_with(c.extra_roles);
        ASSERT_TRUE(parse_csv_block_model(state, 1, fields({"x", "y", "z", "dx", "dy", "dz", "Au", "id"})));
        const Status status = parse_csv_block_model(state, 2, c.record);
        ASSERT_FALSE(status.has_value()) << c.message;
        EXPECT_EQ(status.error().message(), c.message);
    }
    // IDs are compared as numbers, not as text: 7.0 repeats 7, and -0 repeats 0. The message still
    // quotes the cell as written. The same state goes on taking records after a refused one, which
    // the later rows here rely on.
    BlockModelCsvState ids;
    ids.roles = roles_with({3});
    ASSERT_TRUE(parse_csv_block_model(ids, 1, fields({"x", "y", "z", "dx", "dy", "dz", "id"})));
    ASSERT_TRUE(parse_csv_block_model(ids, 2, fields({"1", "1", "1", "1", "1", "1", "7"})));
    EXPECT_EQ(parse_csv_block_model(ids, 3, fields({"2", "1", "1", "1", "1", "1", "7.0"})).error().message(),
              "CSV row 3, column 'id': duplicate ID '7.0'");
    ASSERT_TRUE(parse_csv_block_model(ids, 4, fields({"2", "1", "1", "1", "1", "1", "0"})));
    EXPECT_EQ(parse_csv_block_model(ids, 5, fields({"2", "1", "1", "1", "1", "1", "-0"})).error().message(),
              "CSV row 5, column 'id': duplicate ID '-0'");
}

TEST(CsvBlockModelReader, ChecksTheColumnMapping) {
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{4, 5, 6, 7, 8}, "CSV mapping has 5 columns but the file has 6"},
        {{4, 4, 6, 7, 8, 9}, "Select exactly one 'x' column (currently selected 2)"},
        {{4, 5, 6, 7, 8, 2}, "Select exactly one 'dz' column (currently selected 0)"},
    };
    // The first mapping is both too short and without a dz column, yet the message is about the
    // length, so the column count is checked before the roles are counted.
    for (const auto& [roles, message] : cases)
        EXPECT_EQ(validate_block_model_column_roles(roles, 6).error().message(), message);
    const std::vector<std::uint8_t> two_ids{4, 5, 6, 7, 8, 9, 3, 3};
    EXPECT_EQ(validate_block_model_column_roles(two_ids, 8).error().message(),
              "Select at most one 'ID' column (currently selected 2)");
}

TEST(CsvBlockModelImport, LoadsAFileIntoAModel) {
    // Mixes what real files mix: a byte-order mark, rows ended by CR LF, a lone CR and a lone LF,
    // a blank line, a doubled quote inside a quoted field, and a last row without a row end. Only
    // the four block rows may count as blocks.
    const std::string text =
        "\xEF\xBB\xBFx,y,z,dx,dy,dz,Au,Rock\r\n"
        "5,5,5,10,10,10,1.5,Oxide\r"
        "15,5,5,10,10,10,,Fresh\n"
        "\n"
        "25,5,5,10,10,10,3,\"Trans\"\"ition\"\n"
        "35,5,5,10,10,10,-99,Oxide";
    const auto load = load_text(text, roles_with({0, 1}));
    ASSERT_TRUE(load.has_value()) << load.error().chain();
    const bm::LoadedBlockModel& model = load->model;
    EXPECT_EQ(model.name, "model");
    EXPECT_EQ(model.header.source_filename, "model.csv");
    EXPECT_EQ(model.header.source_format, "csv");
    EXPECT_EQ(model.content.block_count, 4u);
    EXPECT_EQ(model.content.local_min, (Xyz{0, 0, 0}));
    // Centres 5 to 35 with size 10 reach from 0 to 40 along x. The blocks stay a free-form list in
    // the geometry, and the 4 x 1 x 1 grid is reported beside that list, not in place of it.
    EXPECT_EQ(model.content.local_max, (Xyz{40, 10, 10}));
    EXPECT_TRUE(std::holds_alternative<bm::FreeFormBlocks>(model.geometry->layout));
    ASSERT_TRUE(model.grid.has_value());
    EXPECT_EQ(model.grid->dims, (bm::Dims{4, 1, 1}));
    EXPECT_EQ(model.exposed_block_count, 4u);
    EXPECT_EQ(model.world_bounds, (BlockBox{{0, 0, 0}, {40, 10, 10}}));
    EXPECT_EQ(model.active_color_variable, "Au");
    ASSERT_TRUE(model.decode_cache && model.decode_cache->range);
    // The colour range covers 1.5 and 3 only. The blank cell in the second row and the -99 in the
    // last are both left out; taking in -99 would stretch the scale far below the real grades.
    EXPECT_EQ(*model.decode_cache->range, (bm::ValueRange{1.5, 3}));
    const bm::BlockVariable& rock = model.content.variables[1];
    EXPECT_EQ(rock.type_name, "namedbyte");
    // The last row's Oxide reuses code 0, so four rows give three labels.
    EXPECT_EQ(rock.category_labels, (std::map<std::uint32_t, std::string>{{0, "Oxide"}, {1, "Fresh"}, {2, "Trans\"ition"}}));
}

// The grid a user is told of follows the blocks' layout, not their count: a 2 × 2 × 2 cube of blocks is a
// 2x2x2 grid, a grid with holes keeps its extent, and boxes of mixed sizes lie on no grid.
TEST(CsvBlockModelImport, ReportsTheGridTheBlocksLieOn) {
    struct Case {
        const char* name;
        std::string rows;
        bm::Dims dims;
    };
    std::string cube;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) cube += fmt::format("{},{},{},10,10,10\n", 5 + 10 * x, 5 + 10 * y, 5 + 10 * z);
    // The corners case spans 30 x 20 x 10 with cells of 10, hence 3 x 2 x 1 although only two of
    // the six cells are filled. For mixed sizes, the three blocks are reported as a plain row of
    // three, the block count along the first axis.
    const Case cases[] = {
        {"cube", cube, {2, 2, 2}},
        {"column", "5,5,5,10,10,10\n5,5,15,10,10,10\n5,5,25,10,10,10\n", {1, 1, 3}},
        {"corners of a 3 x 2 x 1 grid", "5,5,5,10,10,10\n25,15,5,10,10,10\n", {3, 2, 1}},
        {"mixed sizes", "5,5,5,10,10,10\n20,5,5,20,10,10\n5,15,5,10,10,10\n", {3, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto load = load_text("x,y,z,dx,dy,dz\n" + c.rows, roles_with({}));
        ASSERT_TRUE(load.has_value()) << load.error().chain();
        EXPECT_EQ(load->model.content.dimensions, c.dims);
    }
}

TEST(CsvBlockModelImport, ReportsBrokenFiles) {
    const auto roles = roles_with({0});
    const std::pair<std::string, const char*> cases[] = {
        {"", "CSV file is empty"},
        {"\xEF\xBB\xBF", "CSV file is empty"},
        {"x,y,z,dx,dy,dz,Au\n", "CSV file has no block rows"},
        {"x,y,z,dx,dy,dz,Au\n1,1,1,1,1,1,caf\xE9\n", "CSV file must be UTF-8 text"},
        {"x,y,z,dx,dy,dz,Au\n1,1,1,1,1,1,\"1\n\"\n2,1,1,1,1,1,2\n3,1,1,1,1,1,\"3\n", "CSV row 4 has an unterminated quoted field"},
        {"x,y,z,dx,dy,dz\n", "CSV mapping has 7 columns but the file has 6"},
        {"x;y;z;dx;dy;dz;Au\n1;1;1;1;1;1;1\n", "CSV header is separated by semicolons; the separator of a CSV file is a comma"},
        {"\xEF\xBB\xBF\"x;y\";z\n1;1;1\n", "CSV header is separated by semicolons; the separator of a CSV file is a comma"},
        {"x,y,z,dx,dy,dz,Au\n1,1,1,1,1,1,1\n1,1,1,1,1,1,1,1\n", "CSV row 3 has 8 fields; the header has 7"},
    };
    for (const auto& [text, message] : cases) {
        const auto load = load_text(text, roles);
        ASSERT_FALSE(load.has_value()) << message;
        // The outer message names the file and the single cause holds the detail. A file that
        // can't be opened gets a different outer message, "Failed to read", as checked after the
        // loop.
        EXPECT_EQ(load.error().message(), "Failed to parse CSV block model pit/model.csv");
        ASSERT_EQ(load.error().causes().size(), 1u) << message;
        EXPECT_EQ(load.error().causes()[0], message);
    }
    const auto missing = load_csv_block_model(bm::CsvBlockModelSource{"/nonexistent/blocks.csv", roles}, "m");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Failed to read CSV block model /nonexistent/blocks.csv");
    EXPECT_EQ(load_csv_block_model(bm::GeneratedBlockModelSource{"generated/x.blockmodel"}, "m").error().message(),
              "Only CSV block-model sources are supported");
}

// What the reader takes as it stands but a user has to hear of: a column of numbers read as categories for
// the few texts among them, and rows that hold one block twice. Row numbers count records, so the blank line
// and the quoted line break before the later rows shift them from line numbers and block indices.
TEST(CsvBlockModelImport, WarnsOfNumbersReadAsCategoriesAndOfRepeatedBlocks) {
    struct Case {
        const char* name;
        std::string rows;  // after "x,y,z,dx,dy,dz,Au,Note" mapped to coordinates, a category, ignored
        std::uint64_t blocks;
        std::vector<std::string> warnings;
    };
    const std::string head = "5,5,5,10,10,10,0.5,\"first\nnote\"\n\n";  // records 2 and 3
    // Blank cells are not counted as filled, and 1e999 counts as a number though no double holds
    // it. At most three examples are listed, then a count of the rest. A repeated block is
    // compared by centre and size as numbers and points to the first row that held it: in the long
    // list, row 7 refers to row 2, not to row 5.
    const Case cases[] = {
        {"stray text and a number beyond the double range",
         head + "15,5,5,10,10,10,abc,\n25,5,5,10,10,10,1e999,\n35,5,5,10,10,10,0.7,\n", 4,
         {"CSV column 'Au' is read as categories although 3 of its 4 filled cells are numbers; cells that are not "
          "numbers: row 4 'abc'"}},
        {"two texts", head + "15,5,5,10,10,10, n/a ,\n25,5,5,10,10,10,,\n35,5,5,10,10,10,-,\n", 4,
         {"CSV column 'Au' is read as categories although 1 of its 3 filled cells are numbers; cells that are not "
          "numbers: row 4 'n/a' and row 6 '-'"}},
        {"many texts, some repeated",
         head + "15,5,5,10,10,10,a\n25,5,5,10,10,10,b\n35,5,5,10,10,10,a\n45,5,5,10,10,10,2\n55,5,5,10,10,10,c\n", 6,
         {"CSV column 'Au' is read as categories although 2 of its 6 filled cells are numbers; cells that are not "
          "numbers: row 4 'a', row 5 'b', row 6 'a' and 1 more"}},
        {"texts only", "5,5,5,10,10,10,granite\n15,5,5,10,10,10,schist\n", 2, {}},
        {"numbers only", "5,5,5,10,10,10,10\n15,5,5,10,10,10,20\n25,5,5,10,10,10,inf\n", 3, {}},
        {"one block twice, written differently",
         head + "15,5,5,10,10,10,1\n5.0,5,5.00,1e1,10,10,2\n", 3, {"CSV row 5 holds the same block as row 2; both are kept"}},
        {"blocks that share a centre or a corner only",
         "5,5,5,10,10,10\n5,5,5,10,10,20\n10,5,5,20,10,10\n0,0,0,2,2,2\n-0,0,0,2,2,2\n", 5,
         {"CSV row 6 holds the same block as row 5; both are kept"}},
        {"many blocks held twice or more",
         head + "15,5,5,10,10,10\n5,5,5,10,10,10\n15,5,5,10,10,10\n5,5,5,10,10,10\n25,5,5,10,10,10\n5,5,5,10,10,10\n", 7,
         {"4 CSV rows hold the same block as an earlier row; all are kept: row 5 as row 2, row 6 as row 4, "
          "row 7 as row 2 and 1 more"}},
        {"both, categories first", head + "15,5,5,10,10,10,x\n15,5,5,10,10,10,3\n", 3,
         {"CSV column 'Au' is read as categories although 2 of its 3 filled cells are numbers; cells that are not "
          "numbers: row 4 'x'",
          "CSV row 5 holds the same block as row 4; both are kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto load = load_text("x,y,z,dx,dy,dz,Au,Note\n" + c.rows, roles_with({1, 2}));
        ASSERT_TRUE(load.has_value()) << load.error().chain();
        EXPECT_EQ(load->warnings, c.warnings);
        // The column keeps the kind it was mapped to, and every row stays a block.
        const bm::BlockVariable& au = load->model.content.variables.at(0);
        EXPECT_TRUE(bm::is_categorical_block_type(au.type_name));
        EXPECT_EQ(load->model.content.block_count, c.blocks);
    }
}

// The file is read in pieces on all threads; what it reads must be what reading it record by record through
// the per-record reader gives, messages and warnings included, wherever the pieces are cut.
struct RecordByRecord {
    std::string error;  // empty when it read
    // After a failure this holds whatever was read before the refused record, so callers compare
    // it only when the error is empty.
    BlockModelCsvState state;
    std::vector<std::string> warnings;
};

// The reference reading: one splitter pass in file order, each record given to
// parse_csv_block_model, so the first fault in the file is the one reported. The checks made
// around the parser use the same wording as the loader's, because the messages are compared whole.
RecordByRecord read_record_by_record(std::string_view text, const std::vector<std::uint8_t>& roles) {
    RecordByRecord read;
    // Must come before the split, or the mark would become part of the first header name, and a
    // text holding the mark alone would no longer count as empty.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!is_valid_utf8(text)) {
        read.error = "CSV file must be UTF-8 text";
        return read;
    }
    read.state.roles = roles;
    csv::CsvRowSplitter splitter(csv::CarriageReturn::EndsRow);
    const Status status = splitter.split(text, [&](std::span<const std::string_view> fields) {
        // The record number is read from the splitter while it is splitting, so blank records
        // count as well. The fields arrive as views and are copied into strings, which is what the
        // parser takes.
        return parse_csv_block_model(read.state, splitter.record_number(), std::vector<std::string>(fields.begin(), fields.end()));
    });
    // The order matters: a record refused before an open quote is the earlier fault and must win,
    // and an open quote must be reported before the text is judged to have no header or no rows.
    if (!status) read.error = status.error().message();
    else if (splitter.unterminated()) read.error = fmt::format("CSV row {} has an unterminated quoted field", splitter.record_number());
    else if (!read.state.header) read.error = "CSV file is empty";
    else if (read.state.boxes.empty()) read.error = "CSV file has no block rows";
    else read.warnings = csv_block_model_warnings(read.state);
    return read;
}

// Compares bits, since NaN never equals itself under == and blank cells are NaN. It is also
// stricter than ==, which would let -0 pass for 0.
bool same_value(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Reads the text in pieces of several sizes and compares each reading with the record-by-record one.
void expect_pieces_read_as_records(const std::string& text, const std::vector<std::uint8_t>& roles) {
    const RecordByRecord expected = read_record_by_record(text, roles);
    // The smallest sizes ask for cuts at nearly every place: inside quoted fields, between the two
    // quotes of a doubled one, between CR and LF. The larger ones give pieces that hold part of a
    // row or a whole one.
    for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40}, std::size_t{0}}) {
        SCOPED_TRACE(fmt::format("pieces of {} bytes", piece_bytes));
        const auto load = load_csv_block_model_bytes(text, bm::CsvBlockModelSource{"pit/model.csv", roles}, "model", {},
                                                     piece_bytes);
        // A failed load has no model to compare. It must fail with the same message as the
        // reference at this piece size, so a fault in a later piece may not hide one in an earlier
        // piece.
        if (!expected.error.empty()) {
            ASSERT_FALSE(load.has_value());
            ASSERT_EQ(load.error().causes().size(), 1u);
            EXPECT_EQ(load.error().causes()[0], expected.error);
            continue;
        }
        ASSERT_TRUE(load.has_value()) << load.error().chain();
        EXPECT_EQ(load->warnings, expected.warnings);
        const bm::LoadedBlockModel& model = load->model;
        const auto& boxes = std::get<bm::FreeFormBlocks>(model.geometry->layout).boxes;
        EXPECT_EQ(boxes, expected.state.boxes);
        EXPECT_EQ(model.content.local_min, expected.state.minimum_corner);
        EXPECT_EQ(model.content.local_max, expected.state.maximum_corner);
        ASSERT_EQ(model.content.variables.size(), expected.state.resource_names.size());
        for (std::size_t r = 0; r < expected.state.resource_names.size(); ++r) {
            const bm::BlockVariable& variable = model.content.variables[r];
            EXPECT_EQ(variable.name, expected.state.resource_names[r]);
            // Reads the values back through the model's own accessor, so what is compared is what
            // users of the loaded model would get.
            const auto values = bm::read_block_variable_range(model.content, variable.name, 0, model.content.block_count);
            ASSERT_TRUE(values.has_value());
            const std::vector<double>& want = expected.state.values[r];
            ASSERT_EQ(values->size(), want.size());
            for (std::size_t b = 0; b < want.size(); ++b)
                EXPECT_TRUE(same_value((*values)[b], want[b])) << variable.name << " block " << b;
            std::map<std::uint32_t, std::string> labels;
            // The reader's table maps label to code and the model maps code to label, so the table
            // is turned round first. Codes follow first appearance in the file, so codes handed
            // out separately in each piece would differ here.
            for (const auto& [label, code] : expected.state.category_tables[r]) labels.emplace(code, label);
            EXPECT_EQ(variable.category_labels, labels) << variable.name;
        }
    }
}

// x, y, z, dx, dy, dz, an ID, a grade, a rock type and an ignored note.
const std::vector<std::uint8_t> piece_roles = {4, 5, 6, 7, 8, 9, 3, 0, 1, 2};
// Ten names for the ten roles above. The two must change together, since a mapping of another
// length is refused before any row is read.
const std::string piece_header = "x,y,z,dx,dy,dz,id,Au,Rock,Note\n";

// Row i has its own place, ID and grade: i = 3 gives centre x 35, ID 3 and grade 0.75. Rock and
// note are pasted in as they are, so a caller that wants a comma, quote or line break inside a
// field has to pass the quotes too.
std::string piece_row(int i, std::string_view rock = "granite", std::string_view note = "") {
    return fmt::format("{},5,5,10,10,10,{},{},{},{}\n", 5 + 10 * i, i, 0.25 * i, rock, note);
}

TEST(CsvBlockModelImport, ReadsInPiecesAsRecordByRecordOnATableOfFiles) {
    std::string rows;
    // Gives IDs 0 to 11, so the appended rows with IDs of 100 and more are new while 3.0, 4, 5, 6
    // and -0 repeat one. Every third row has a comma inside quotes and every fourth a line break
    // inside quotes.
    for (int i = 0; i < 12; ++i)
        rows += piece_row(i, i % 3 ? "granite" : "\"schist, grey\"", i % 4 ? "" : "\"a note\nover \"\"two\"\" lines\"");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint8_t> roles = piece_roles;
    };
    // No expected result is written down; the record-by-record reading supplies it. Cases with two
    // faults in either order check that the earlier one is reported. The 60 blank lines between
    // the two rows with ID 4 exceed the largest fixed piece of 40 bytes, so a repeat has to be
    // found across pieces.
    const Case cases[] = {
        {"quoted fields with line breaks, commas and quotes", piece_header + rows},
        {"CR LF, lone CR, blank rows and a byte-order mark",
         "\xEF\xBB\xBF" + piece_header + piece_row(1) + "\r\n\r\n" + piece_row(2) + "\r" + piece_row(3).substr(0, 20) + "\r\n,,,\n" + piece_row(4)},
        {"carriage returns only", "x,y,z,dx,dy,dz,id,Au,Rock,Note\r1,1,1,1,1,1,1,1,a,\r2,1,1,1,1,1,2,1,b,\r"},
        {"no row end at the end", piece_header + rows + "500,5,5,10,10,10,99,1,granite,\"last\""},
        {"a header with a quoted line break", "x,y,z,dx,dy,dz,id,Au,\"Rock\ntype\",Note\n" + rows},
        {"quotes the splitter takes as text", piece_header + "1,1,1,1,1,1,1,1,ab\"c,d\"\"e\n2,1,1,1,1,1,2,1,\"\"x\"y\",\"\"\n" +
                                                 "3,1,1,1,1,1,3,1,\"q\" \"r\n4\",\"\"\"\"\n" + rows},
        {"a bad number late", piece_header + rows + "1,1,1,1,1,1,100,abc,x,\n" + rows},
        {"an ID repeated far from its first row", piece_header + rows + "1,1,1,1,1,1,3.0,1,x,\n"},
        {"-0 after 0", piece_header + rows + "1,1,1,1,1,1,-0,1,x,\n"},
        {"a repeated ID before a bad value in its row", piece_header + rows + "1,1,1,1,1,1,4,abc,x,\n"},
        {"a bad number before a repeated ID in its row", "x,y,z,dx,dy,dz,Au,id\n1,1,1,1,1,1,1,4\n" + std::string(60, '\n') +
                                                          "2,1,1,1,1,1,abc,4\n", {4, 5, 6, 7, 8, 9, 0, 3}},
        {"a repeated ID after a bad row", piece_header + rows + "1,1,1,1,1,1,200,zz,x,\n1,1,1,1,1,1,5,1,x,\n"},
        {"a bad row after a repeated ID", piece_header + rows + "1,1,1,1,1,1,5,1,x,\n1,1,1,1,1,1,200,zz,x,\n"},
        {"an unterminated quote at the end", piece_header + rows + "1,1,1,1,1,1,300,1,\"open\n" + rows},
        {"an unterminated quote after a repeated ID", piece_header + rows + "1,1,1,1,1,1,6,1,x,\n1,1,1,1,1,1,301,1,\"open\n"},
        {"an unterminated quote in the header", "x,y,z,dx,dy,dz,id,Au,\"Rock,Note\n" + rows},
        {"too many fields late", piece_header + rows + "1,1,1,1,1,1,400,1,x,y,z\n"},
        {"not UTF-8 late", piece_header + rows + "1,1,1,1,1,1,401,1,caf\xE9,\n"},
        {"a size of zero inside quotes", piece_header + rows + "1,1,1,\"0\",1,1,402,1,x,\n"},
        {"blank rows only", piece_header + "\n\n , ,\n"},
        {"empty", ""},
        {"the same block twice and numbers read as categories", piece_header + rows + piece_row(0, "7") + piece_row(50, "8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_pieces_read_as_records(c.text, c.roles);
    }
}

// Rows built at random from pieces that move the splitter's state: quotes opened and closed, doubled quotes,
// line breaks and commas inside quotes, blank rows, repeated IDs and blocks, texts among the numbers.
TEST(CsvBlockModelImport, ReadsInPiecesAsRecordByRecordOnRandomFiles) {
    // The fixed seed makes a failing file come up again on the next run of the same build.
    std::mt19937 rng(20);
    const char* rocks[] = {"granite", "\"sch\nist\"", "\"\"", "\"a\"\"b\"c", "3", "x\"y", "\"q\r\n\""};
    const char* grades[] = {"1.5", "", "-0", "inf", "\"2\"", "1e999"};
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\n,,\n"};
    for (int file = 0; file < 150; ++file) {
        std::string text = piece_header;
        const int count = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < count; ++i) {
            // Values 0 to 4 each pick one oddity, so about one row in eight has one and many files
            // still read to the end. A draw of 0 or 1 can also return i itself, which repeats
            // nothing.
            const unsigned odd = rng() % 40;
            const int id = odd == 0 ? static_cast<int>(rng() % (i + 1)) : i;  // now and then one taken before
            const int x = odd == 1 ? static_cast<int>(rng() % (i + 1)) : i;   // or a block held before
            text += fmt::format("{},5,5,10,10,10,{},{},{},", 5 + 10 * x, id,
                                odd == 4 ? "abc" : grades[rng() % std::size(grades)], rocks[rng() % std::size(rocks)]);
            // The quote stays open past the row end, so later rows become part of this field until
            // another quote closes it.
            if (odd == 2) text += "\"unclosed";
            // The text already ends in the comma before the note, so this adds an eleventh field
            // to a table of ten.
            if (odd == 3) text += ",extra";
            text += ends[rng() % std::size(ends)];
        }
        SCOPED_TRACE(text);
        expect_pieces_read_as_records(text, piece_roles);
        // A failed ASSERT in the helper returns from the helper only, so without this check the
        // loop would go on and bury the first bad file under later ones.
        if (::testing::Test::HasFailure()) break;
    }
}

// A file of several megabytes is read from disk in pieces on all threads: it reads as its bytes do, and a
// folder in its place is refused with the system's word.
TEST(CsvBlockModelImport, ReadsALargeFileAsItsBytes) {
    testing::TempDir dir;
    std::string text = piece_header;
    for (int i = 0; i < 250'000; ++i) text += piece_row(i, i % 7 ? "granite" : "schist", i % 5 ? "" : "note");
    // Guards the test itself: if the rows ever became shorter, the file might no longer be large
    // enough to show what reading in pieces does. The limit is 10,485,760 bytes.
    ASSERT_GT(text.size(), std::size_t{10} << 20);
    testing::write_file(dir / "large.csv", text);
    const auto from_file = load_csv_block_model(bm::CsvBlockModelSource{dir / "large.csv", piece_roles}, "model");
    ASSERT_TRUE(from_file.has_value()) << from_file.error().chain();
    const auto from_bytes = load_text(text, piece_roles);
    ASSERT_TRUE(from_bytes.has_value()) << from_bytes.error().chain();
    EXPECT_EQ(from_file->model.content.block_count, 250'000u);
    EXPECT_EQ(std::get<bm::FreeFormBlocks>(from_file->model.geometry->layout).boxes,
              std::get<bm::FreeFormBlocks>(from_bytes->model.geometry->layout).boxes);
    for (const auto& variable : from_bytes->model.content.variables) {
        const auto read = bm::read_block_variable_range(from_file->model.content, variable.name, 0, 250'000);
        const auto want = bm::read_block_variable_range(from_bytes->model.content, variable.name, 0, 250'000);
        ASSERT_TRUE(read && want) << variable.name;
        EXPECT_TRUE(std::equal(read->begin(), read->end(), want->begin(), want->end(), same_value)) << variable.name;
    }

    const auto folder = load_csv_block_model(bm::CsvBlockModelSource{dir.path(), piece_roles}, "model");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().chain(), "Failed to read CSV block model " + dir.path().string() + ": Is a directory");
}

TEST(CsvBlockModelImport, NamesModelsAfterTheirFiles) {
    // A name that starts with its only dot has no extension, so .csv is kept whole. Only the last
    // extension is cut from data.block.csv. A stem of blanks, or a path without a file name, gives
    // the default.
    EXPECT_EQ(file_stem_or_default("/data/.csv", "Block model"), ".csv");
    EXPECT_EQ(file_stem_or_default("/data/data.block.csv", "Block model"), "data.block");
    EXPECT_EQ(file_stem_or_default("/data/   .csv", "Block model"), "Block model");
    EXPECT_EQ(file_stem_or_default("/", "Block model"), "Block model");
}

// The block count and the geometry are passed separately and nothing here compares them, so
// callers must keep n, the length of each resource and the geometry's count equal. The target, the
// renderable list and the origin are set by each test.
BlockModelCsvExport export_of(std::uint64_t n, std::vector<bm::BlockModelResource> resources, bm::BlockGeometry geometry) {
    BlockModelCsvExport job;
    job.content = *bm::create_in_memory_block_model(n, {0, 0, 0}, {1e6, 1e6, 1e6}, std::move(resources));
    job.geometry = std::make_shared<const bm::BlockGeometry>(std::move(geometry));
    return job;
}

bm::SharedValues shared(std::vector<double> v) { return std::make_shared<const bm::ValueArray>(std::move(v)); }

TEST(CsvBlockModelExport, WritesRowsThatReadBackThroughPython) {
    testing::TempDir dir;
    std::vector<bm::BlockModelResource> resources;
    // The second value, -999, and the NaN after it both come out as blank cells. The last two
    // values check that numbers are written as plain digits without an exponent.
    resources.push_back({bm::ResourceKind::Numeric, "Au", shared({12.5, -999, std::nan(""), 3.0, 1e21, 1e-7}), {}, {}});
    resources.push_back({bm::ResourceKind::Categorical, "Rock, type", shared({2, 0, 1, std::nan(""), 2, 0}),
                         {{0, "Fe, Mn"}, {1, "say \"hi\""}, {2, "granite"}}, {}});
    resources.push_back({bm::ResourceKind::Numeric, "hidden", shared({1, 2, 3, 4, 5, 6}), {}, {}});
    // Blocks run along x first: with 2 x 3 x 1 cells, block 1 is the neighbour in x and block 2
    // starts the next row in y. With the origin set below, block 0 has its centre at 1005, 2005, 5
    // and block 2 at 1005, 2015, 5.
    BlockModelCsvExport job = export_of(6, std::move(resources), bm::BlockGeometry{bm::RegularBlocks{{0, 0, 0}, {10, 10, 10}, {2, 3, 1}, 6}});
    // A hidden variable must be missing from both header and rows; the header compared below ends
    // after "Rock, type".
    job.content.variables[2].hidden = true;
    job.content.origin = {1000, 2000, 0};
    job.target = dir / "out.csv";
    std::atomic<bool> cancel{false};
    const Status status = export_block_model_csv(job, cancel);
    ASSERT_TRUE(status.has_value()) << status.error().chain();
    const std::string text = testing::read_file(job.target);
    EXPECT_TRUE(text.starts_with("x,y,z,dx,dy,dz,Au,\"Rock, type\"\n1005,2005,5,10,10,10,12.5,granite\n")) << text;
    EXPECT_NE(text.find("\n1015,2005,5,10,10,10,,\"Fe, Mn\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",1000000000000000000000,granite\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",0.0000001,\"Fe, Mn\"\n"), std::string::npos) << text;

    // Our own reader sees the same table.
    const auto records = csv::parse_csv_text(text);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 7u);
    // Record 0 is the header, so record 3 is block 2. Its grade was NaN and reads back blank, and
    // its category code 1 is written as the label, quotes included.
    EXPECT_EQ((*records)[3], (csv::CsvRecord{"1005", "2015", "5", "10", "10", "10", "", "say \"hi\""}));
    EXPECT_EQ((*records)[4], (csv::CsvRecord{"1015", "2015", "5", "10", "10", "10", "3", ""}));

    // Skipped only here, so the checks above still run on a machine without Python.
    if (!std::filesystem::exists(testing::kDebianPython)) GTEST_SKIP() << "no " << testing::kDebianPython;
    const auto python = testing::run_python_script(
        "import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))\n",
        {.arguments = {job.target.string()}, .errors = testing::PythonErrors::Left});
    ASSERT_EQ(python.status, 0) << python.out;
    // Rebuilds what json.dumps prints by default, with a comma and a blank between items. Escaping
    // quotes and backslashes is enough because the fields in this table are plain ASCII without
    // control characters.
    std::string expected = "[";
    for (std::size_t r = 0; r < records->size(); ++r) {
        expected += r ? ", [" : "[";
        for (std::size_t f = 0; f < (*records)[r].size(); ++f) {
            std::string escaped;
            for (char c : (*records)[r][f]) {
                if (c == '"' || c == '\\') escaped.push_back('\\');
                escaped.push_back(c);
            }
            expected += fmt::format("{}\"{}\"", f ? ", " : "", escaped);
        }
        expected += "]";
    }
    expected += "]\n";
    EXPECT_EQ(python.out, expected);
}

TEST(CsvBlockModelExport, FollowsTheRenderableListInChunks) {
    testing::TempDir dir;
    std::vector<double> values(30000);
    // Each value is its block's index, so a row shows which block its value was taken from and a
    // mix-up between chunks would be visible.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = double(i);
    std::vector<bm::BlockModelResource> resources;
    resources.push_back({bm::ResourceKind::Numeric, "Au", shared(values), {}, {}});
    BlockModelCsvExport job = export_of(30000, std::move(resources), bm::BlockGeometry{bm::RegularBlocks{{0, 0, 0}, {1, 1, 1}, {30000, 1, 1}, 30000}});
    job.target = dir / "list.csv";
    std::atomic<bool> cancel{false};
    job.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list({3, 7, 20000}));
    ASSERT_TRUE(export_block_model_csv(job, cancel));
    EXPECT_EQ(testing::read_file(job.target),
              "x,y,z,dx,dy,dz,Au\n3.5,0.5,0.5,1,1,1,3\n7.5,0.5,0.5,1,1,1,7\n20000.5,0.5,0.5,1,1,1,20000\n");

    // Indices must strictly increase, so an equal pair is refused like a falling one. Index 30000
    // is the first one past the last block, 29999.
    const std::pair<std::vector<std::uint64_t>, const char*> bad[] = {
        {{7, 3}, "renderable block indices must be ordered and contain no duplicates"},
        {{5, 5}, "renderable block indices must be ordered and contain no duplicates"},
        {{3, 30000}, "renderable block index 30000 is outside the model"},
    };
    for (const auto& [list, message] : bad) {
        job.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list(list));
        job.target = dir / "bad.csv";
        EXPECT_EQ(export_block_model_csv(job, cancel).error().message(), message);
        EXPECT_FALSE(std::filesystem::exists(job.target));  // nothing half-written
        // The one entry is list.csv from the export above, so a refused export may not leave a
        // temporary file under another name either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
    }

    // A rotated model: refused, the target untouched; axes off by rounding only still export.
    job.renderable = nullptr;
    job.target = dir / "rotated.csv";
    const double c = std::cos(0.5), s = std::sin(0.5);
    const struct {
        bm::Xyz u, v, w;
        bool refused;
    } axes[] = {
        {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, true},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, true},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, true},
        {{1, 1e-15, 0}, {-1e-15, 1, 0}, {0, 0, 1}, false},
    };
    for (const auto& a : axes) {
        BlockModelCsvExport turned = job;
        turned.content.axis_u = a.u, turned.content.axis_v = a.v, turned.content.axis_w = a.w;
        const Status outcome = export_block_model_csv(turned, cancel);
        EXPECT_EQ(!outcome, a.refused);
        if (a.refused) {
            EXPECT_EQ(outcome.error().message(), "Block model is rotated; a CSV block model holds blocks along x, y "
                                                 "and z only and cannot carry its rotation");
            EXPECT_FALSE(std::filesystem::exists(turned.target));
        }
    }
    std::filesystem::remove(job.target);

    // A block whose row could not be read again: a unit block placed so far out that its centre plus and
    // minus half its size round to one number, or whose corner overflows. Refused, nothing written.
    for (const double origin : {666666666666666661.5, 1.7e308}) {
        // Only z is moved far out while x and y stay ordinary, so one axis without thickness is
        // enough to refuse the block. This matches the reader, which refuses the same position in
        // a row.
        BlockModelCsvExport far = job;
        far.target = dir / "far.csv";
        far.content.origin = {1000, 2000, origin};
        const Status outcome = export_block_model_csv(far, cancel);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(),
                  "Block 0 of the block model is too small or too large to be written at its position");
        EXPECT_FALSE(std::filesystem::exists(far.target));
    }

    job.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::FreeFormBlocks{}});
    EXPECT_EQ(export_block_model_csv(job, cancel).error().message(),
              "block model has 0 geometry rows but 30000 data rows");
    // The geometry still has no rows, yet the answer is now "Cancelled", so cancelling is noticed
    // before the row counts are compared.
    cancel = true;
    EXPECT_EQ(export_block_model_csv(job, cancel).error().message(), "Cancelled");
}

}  // namespace
}  // namespace vantric::formats::block_model_csv
