#include "reader/pixel_road.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace orvane::reader {
namespace {

// A connected shape of one colour family that could be a mark: about as wide as high.
struct Blob {
    double cx = 0;
    double cy = 0;
    double size = 0;
    int area = 0;
};

struct Masks {
    cv::Mat banker;
    cv::Mat player;
    cv::Mat tie;
};

// Saturation and value floors keep grey grid lines, text and anti-aliased halos out; hue ranges are
// wide enough for the colour sets tables use (a scarlet or a crimson Banker, an azure or a royal
// Player), in OpenCV's hue scale of 0 to 180.
// A picture of the image's size over the buffer, which grows when it is too small.
template <typename T>
cv::Mat over(std::vector<T>& buffer, const RgbImage& image, int type) {
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * CV_ELEM_SIZE(type) / sizeof(T);
    if (buffer.size() < size) buffer.resize(size);
    return cv::Mat(image.height, image.width, type, buffer.data());
}

Masks colourMasks(const RgbImage& image, PixelBuffers& buffers) {
    const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.pixels.data()));
    cv::Mat hsv = over(buffers.hsv, image, CV_8UC3);
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
    Masks m{over(buffers.banker, image, CV_8U), over(buffers.player, image, CV_8U), over(buffers.tie, image, CV_8U)};
    // All three in one pass over the pixels (bounds included, as cv::inRange takes them): a pass per
    // range and channel was most of an analysis.
    for (int y = 0; y < hsv.rows; ++y) {
        const std::uint8_t* p = hsv.ptr<std::uint8_t>(y);
        std::uint8_t* banker = m.banker.ptr<std::uint8_t>(y);
        std::uint8_t* player = m.player.ptr<std::uint8_t>(y);
        std::uint8_t* tie = m.tie.ptr<std::uint8_t>(y);
        for (int x = 0; x < hsv.cols; ++x, p += 3) {
            const int h = p[0], s = p[1], v = p[2];
            // The floor of saturation still takes a mark faded to about half (a newest mark blinking).
            const bool mark = s >= 70 && v >= 70;
            banker[x] = mark && (h <= 10 || h >= 165) ? 255 : 0;
            player[x] = mark && h >= 95 && h <= 130 ? 255 : 0;
            // A tie's slash is thin, so compression blurs it into the background more than a mark.
            tie[x] = s >= 45 && v >= 60 && h >= 40 && h <= 94 ? 255 : 0;
        }
    }
    return m;
}

void collectBlobs(const cv::Mat& mask, cv::Mat& labels, std::vector<Blob>& out) {
    cv::Mat stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (w < 6 || h < 6 || w > 120 || h > 120) continue;
        const double aspect = static_cast<double>(w) / h;
        if (aspect < 0.75 || aspect > 1.33 || area < 0.2 * w * h) continue;
        // The box's centre, not the centroid: a letter inside a disc or a slash across a ring moves the
        // centroid, never the outline.
        out.push_back({stats.at<int>(i, cv::CC_STAT_LEFT) + w / 2.0, stats.at<int>(i, cv::CC_STAT_TOP) + h / 2.0,
                       static_cast<double>(std::max(w, h)), area});
    }
}

// Mark sizes that belong together: each group's sizes lie within a third of each other.
std::vector<std::vector<Blob>> bySize(std::vector<Blob> blobs) {
    std::ranges::sort(blobs, {}, &Blob::size);
    std::vector<std::vector<Blob>> groups;
    for (const Blob& b : blobs) {
        if (groups.empty() || b.size > groups.back().front().size * 1.34) groups.emplace_back();
        groups.back().push_back(b);
    }
    return groups;
}

// Positions along one axis merged into lines: marks of one column (or row) share a line.
std::vector<double> lines(std::vector<double> values, double tolerance) {
    std::ranges::sort(values);
    std::vector<double> out;
    std::vector<int> counts;
    for (double v : values) {
        if (!out.empty() && v - out.back() <= tolerance) {
            out.back() = (out.back() * counts.back() + v) / (counts.back() + 1);
            ++counts.back();
        } else {
            out.push_back(v);
            counts.push_back(1);
        }
    }
    return out;
}

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v.empty() ? 0 : v[v.size() / 2];
}

// The grid step of a group of marks: the smallest gap between neighbouring lines that is at least a
// mark wide, preferring one that recurs.
std::optional<double> pitchOf(const std::vector<Blob>& blobs, double size) {
    std::vector<double> xs, ys, gaps;
    for (const Blob& b : blobs) {
        xs.push_back(b.cx);
        ys.push_back(b.cy);
    }
    for (const auto& axis : {lines(xs, size / 3), lines(ys, size / 3)})
        for (std::size_t i = 1; i < axis.size(); ++i)
            if (axis[i] - axis[i - 1] >= 0.85 * size) gaps.push_back(axis[i] - axis[i - 1]);
    if (gaps.empty()) return std::nullopt;
    std::ranges::sort(gaps);
    for (std::size_t i = 1; i < gaps.size(); ++i)
        if (gaps[i] - gaps[i - 1] <= 2.0) return (gaps[i] + gaps[i - 1]) / 2;
    return gaps.front();
}

// Splits a group into boards: lines off the step, or more than two steps apart, belong to different
// boards. A Big road has a mark in every column up to its newest and in every row a long run reaches;
// one column whose marks were all missed (cut by a tie's slash, blurred) is allowed for.
void splitBoards(const std::vector<Blob>& blobs, double size, double pitch, std::vector<std::vector<Blob>>& out) {
    for (bool alongX : {true, false}) {
        std::vector<double> values;
        for (const Blob& b : blobs) values.push_back(alongX ? b.cx : b.cy);
        const auto axis = lines(values, size / 3);
        std::vector<double> cuts;
        for (std::size_t i = 1; i < axis.size(); ++i) {
            const double gap = axis[i] - axis[i - 1];
            const double steps = std::round(gap / pitch);
            if (gap > 2.5 * pitch || std::abs(gap - steps * pitch) > pitch / 4) cuts.push_back((axis[i] + axis[i - 1]) / 2);
        }
        if (cuts.empty()) continue;
        std::vector<std::vector<Blob>> parts(cuts.size() + 1);
        for (const Blob& b : blobs) {
            const double v = alongX ? b.cx : b.cy;
            parts[std::ranges::upper_bound(cuts, v) - cuts.begin()].push_back(b);
        }
        for (const auto& part : parts)
            if (!part.empty()) splitBoards(part, size, pitch, out);
        return;
    }
    out.push_back(blobs);
}

struct Grid {
    double ox = 0;
    double oy = 0;
    double pitch = 0;
    int columns = 0;
};

// The board's origin and step fitted to its marks, from the nearest columns outwards, so that a small
// error in the first estimate does not grow along a long road. Nothing when a mark lies off the grid.
std::optional<Grid> fitGrid(const std::vector<Blob>& blobs, double pitch) {
    Grid g{1e18, 1e18, pitch, 0};
    for (const Blob& b : blobs) {
        g.ox = std::min(g.ox, b.cx);
        g.oy = std::min(g.oy, b.cy);
    }
    for (double reach : {6.0, 12.0, 24.0, 48.0, 1e9}) {
        double num = 0, den = 0, sx = 0, sy = 0;
        int n = 0;
        for (const Blob& b : blobs) {
            if (b.cx - g.ox > reach * g.pitch) continue;
            const double col = std::round((b.cx - g.ox) / g.pitch), row = std::round((b.cy - g.oy) / g.pitch);
            num += (b.cx - g.ox) * col + (b.cy - g.oy) * row;
            den += col * col + row * row;
            sx += b.cx - col * g.pitch;
            sy += b.cy - row * g.pitch;
            ++n;
        }
        if (den > 0) g.pitch = num / den;
        g.ox = sx / n;
        g.oy = sy / n;
    }
    for (const Blob& b : blobs) {
        const double col = std::round((b.cx - g.ox) / g.pitch), row = std::round((b.cy - g.oy) / g.pitch);
        if (std::abs(b.cx - g.ox - col * g.pitch) > g.pitch / 4 || std::abs(b.cy - g.oy - row * g.pitch) > g.pitch / 4)
            return std::nullopt;
        if (col < 0 || row < 0 || row >= roads::roadRows) return std::nullopt;
        g.columns = std::max(g.columns, static_cast<int>(col) + 1);
    }
    return g;
}

struct Counts {
    int banker = 0;
    int player = 0;
    int tie = 0;
};

Counts countCell(const Masks& masks, const Grid& g, int col, int row) {
    const double half = 0.42 * g.pitch;
    const double cx = g.ox + col * g.pitch, cy = g.oy + row * g.pitch;
    const cv::Rect want(static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cy - half)),
                        static_cast<int>(std::lround(2 * half)), static_cast<int>(std::lround(2 * half)));
    const cv::Rect r = want & cv::Rect(0, 0, masks.banker.cols, masks.banker.rows);
    if (r.area() == 0) return {};
    return {cv::countNonZero(masks.banker(r)), cv::countNonZero(masks.player(r)), cv::countNonZero(masks.tie(r))};
}

// Reads every place of the board's grid up to `columns`; nothing when a place shows both sides or the
// places are not a Big road.
std::optional<std::vector<PixelMark>> readBoard(const Masks& masks, const Grid& g, int columns, double markArea) {
    const double filled = std::max(4.0, 0.3 * markArea);
    const double tieMark = std::max(3.0, 0.04 * g.pitch * g.pitch);
    std::vector<PixelMark> marks;
    std::vector<roads::ShownCell> shown;
    for (int col = 0; col < columns; ++col)
        for (int row = 0; row < roads::roadRows; ++row) {
            const Counts c = countCell(masks, g, col, row);
            const bool banker = c.banker >= filled, player = c.player >= filled;
            if (banker && player) return std::nullopt;
            if (!banker && !player) continue;
            const auto side = banker ? roads::Side::Banker : roads::Side::Player;
            marks.push_back({{col, row}, side, c.tie >= tieMark});
            shown.push_back({{col, row}, side});
        }
    const auto order = roads::dealingOrder(shown);
    if (!order) return std::nullopt;
    std::vector<PixelMark> ordered;
    for (std::size_t i : *order) ordered.push_back(marks[i]);
    return ordered;
}

} // namespace

std::optional<PixelRoad> findPixelRoad(const RgbImage& image) {
    PixelBuffers buffers;
    return findPixelRoad(image, buffers);
}

std::optional<PixelRoad> findPixelRoad(const RgbImage& image, PixelBuffers& buffers) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        return std::nullopt;
    const Masks masks = colourMasks(image, buffers);
    std::vector<Blob> blobs;
    cv::Mat labels = over(buffers.labels, image, CV_32S);
    collectBlobs(masks.banker, labels, blobs);
    collectBlobs(masks.player, labels, blobs);

    std::vector<PixelRoad> found;
    for (const auto& group : bySize(std::move(blobs))) {
        if (group.size() < 3) continue;
        std::vector<double> sizes, areas;
        for (const Blob& b : group) {
            sizes.push_back(b.size);
            areas.push_back(b.area);
        }
        const double size = median(sizes);
        const auto pitch = pitchOf(group, size);
        if (!pitch || *pitch < minPixelPitch || *pitch > 1.8 * size) continue;
        std::vector<std::vector<Blob>> boards;
        splitBoards(group, size, *pitch, boards);
        for (const auto& board : boards) {
            if (board.size() < 3) continue;
            const auto grid = fitGrid(board, *pitch);
            if (!grid || grid->pitch < minPixelPitch) continue;
            // The newest mark may be drawn apart from the others (larger, glowing, half faded in), so
            // it is looked for in the next column too, where it stands when it starts a column.
            auto marks = readBoard(masks, *grid, grid->columns + 1, median(areas));
            if (!marks) marks = readBoard(masks, *grid, grid->columns, median(areas));
            if (!marks || marks->empty()) continue;
            int columns = 0;
            for (const PixelMark& m : *marks) columns = std::max(columns, m.pos.x + 1);
            PixelRoad road;
            road.pitch = grid->pitch;
            road.marks = std::move(*marks);
            const int x = static_cast<int>(std::lround(grid->ox - grid->pitch / 2));
            const int y = static_cast<int>(std::lround(grid->oy - grid->pitch / 2));
            road.region = {std::max(0, x), std::max(0, y), static_cast<int>(std::lround(columns * grid->pitch)),
                           static_cast<int>(std::lround(roads::roadRows * grid->pitch))};
            found.push_back(std::move(road));
        }
    }
    if (found.empty()) return std::nullopt;
    std::ranges::sort(found, [](const PixelRoad& a, const PixelRoad& b) { return a.pitch > b.pitch; });
    // Boards of one step that both read as a Big road (derived roads shown without their Big road)
    // leave no way to tell which is the table's road, and a wrong road is worse than none.
    if (found.size() > 1 && found[1].pitch > 0.85 * found[0].pitch) return std::nullopt;
    return std::move(found.front());
}

std::string regionText(const PixelRegion& region) {
    return std::to_string(region.x) + "," + std::to_string(region.y) + "," + std::to_string(region.width) + "," +
           std::to_string(region.height);
}

RoadItems pixelRoadItems(const PixelRoad& road) {
    RoadItems items;
    items.reserve(road.marks.size());
    const std::string element = regionText(road.region);
    for (const PixelMark& m : road.marks) {
        const bool banker = m.side == roads::Side::Banker;
        items.push_back({{"x", std::to_string(m.pos.x)},
                         {"y", std::to_string(m.pos.y)},
                         {"text", banker ? "B" : "P"},
                         {"name", banker ? "banker" : "player"},
                         {"selector", "pixels"},
                         {"element", element}});
    }
    return items;
}

} // namespace orvane::reader
