#include "reader/pixel_road.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvane::reader {
namespace {

std::filesystem::path captures() {
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "service" / "reader" / "testdata" / "pixels";
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hands as dealt, a "+" after a hand that ties followed (the count of ties is not read).
std::string expectedReading(const std::string& dealt) {
    std::string out;
    for (char c : dealt) {
        if (c == 'T') {
            if (!out.empty() && out.back() != '+') out += '+';
        } else
            out += c;
    }
    return out;
}

std::string reading(const PixelRoad& road) {
    std::string out;
    for (const PixelMark& m : road.marks) {
        out += m.side == roads::Side::Banker ? 'B' : 'P';
        if (m.tie) out += '+';
    }
    return out;
}

// The captures are drawn by testdata/pixels/make_captures.sh, which deals these three shoes.
const std::string shoeA = "BPPTBBBBBBBBPBPPPPPPPBTBPPBBPTPBBBBBBPPPPPPPBPTTBPBB";
const std::string shoeB = "PBBPPPTPBBBBBBBBBBPPBPBTBPPPPPPPPPBBPTBPBPBPPBB";
const std::string shoeC = "BBPTPPBBBBBBBBPPBPTBPBBPPPBPTTPBBBBBBBPPBP";

TEST(PixelRoad, ReadsTheBigRoadHandForHandInTheOrderDealt) {
    const struct {
        const char* file;
        const std::string& dealt;
        double pitch;
    } cases[] = {
        {"rings_14_grid.png", shoeA, 14},        // small rings on grid lines
        {"discs_28_dark.png", shoeB, 28},        // filled discs, the dark colour set, no grid lines
        {"rings_40_grid.png", shoeC, 40},        // large cells
        {"rings_20_jpeg.png", shoeA, 20},        // JPEG noise around every mark
        {"discs_17_dark_jpeg.png", shoeC, 17},   // an odd step, dark, noisy, grid lines
        {"rings_24_glow.png", shoeB, 24},        // the newest mark glows
        {"bead_beside_road_24.png", shoeC, 24},  // a bead plate of the same step beside the road
    };
    for (const auto& c : cases) {
        const auto image = decodePng(fileText(captures() / c.file));
        ASSERT_TRUE(image.has_value()) << c.file;
        const auto road = findPixelRoad(*image);
        ASSERT_TRUE(road.has_value()) << c.file;
        EXPECT_EQ(reading(*road), expectedReading(c.dealt)) << c.file;
        EXPECT_NEAR(road->pitch, c.pitch, 0.5) << c.file;
        EXPECT_EQ(road->region.height, static_cast<int>(std::lround(6 * road->pitch))) << c.file;
    }
}

TEST(PixelRoad, OtherBoardsAndShapesAreNoRoad) {
    for (const char* file : {
             "bead_alone_24.png",    // filled discs with letters in reading order
             "derived_alone_28.png", // two derived roads of one step: which one would be the road?
             "shapes_28.png",        // red and blue marks, two sides in a column, a side in two columns
         }) {
        const auto image = decodePng(fileText(captures() / file));
        ASSERT_TRUE(image.has_value()) << file;
        EXPECT_FALSE(findPixelRoad(*image).has_value()) << file;
    }
}

TEST(PixelRoad, RecordsAreThoseOfADomReading) {
    const auto image = decodePng(fileText(captures() / "rings_40_grid.png"));
    ASSERT_TRUE(image.has_value());
    const auto road = findPixelRoad(*image);
    ASSERT_TRUE(road.has_value());
    const RoadItems items = pixelRoadItems(*road);
    ASSERT_EQ(items.size(), road->marks.size());
    // The board is drawn from (10, 10) in cells of 40 pixels; the shoe's first run is "BB", its third
    // hand a Player with a tie after it, and its longest run of Banker turns right along the bottom row.
    EXPECT_EQ(road->region.x, 10);
    EXPECT_EQ(road->region.y, 10);
    EXPECT_NEAR(road->region.height, 240, 2);
    const cdp::TextRecord first = {{"x", "0"}, {"y", "0"}, {"text", "B"}, {"name", "banker"},
                                   {"selector", "pixels"}, {"element", regionText(road->region)}};
    EXPECT_EQ(items[0], first);
    EXPECT_EQ(items[2].at("text"), "P");
    EXPECT_EQ(items[2].at("name"), "player");
    EXPECT_EQ(items[2].at("x"), "1");
    // Hands 6 to 13 are a run of eight Banker: down column 2, then along row 5.
    EXPECT_EQ(items[10].at("x") + "," + items[10].at("y"), "2,5");
    EXPECT_EQ(items[11].at("x") + "," + items[11].at("y"), "3,5");
    EXPECT_EQ(items[12].at("x") + "," + items[12].at("y"), "4,5");
    EXPECT_EQ(items[13].at("x") + "," + items[13].at("y"), "3,0");
}

TEST(PixelRoad, ACaptureThatIsNoImageIsAnErrorThatSaysSo) {
    const std::string png = fileText(captures() / "rings_40_grid.png");
    const struct {
        std::string bytes;
        const char* starts;
    } cases[] = {
        {"", "the capture is not a PNG image"},
        {"GIF89a", "the capture is not a PNG image"},
        {png.substr(0, 30), "the capture is not a PNG image"},
        {png.substr(0, png.size() / 2), "the capture could not be decoded"},
    };
    for (const auto& c : cases) {
        const auto image = decodePng(c.bytes);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().message.rfind(c.starts, 0), 0u) << image.error().message << " for case " << c.starts;
    }
    // An image whose pixels do not match its size is no road, not a read past its end.
    EXPECT_FALSE(findPixelRoad(RgbImage{100, 100, std::vector<std::uint8_t>(10, 0)}).has_value());
}

} // namespace
} // namespace orvane::reader
