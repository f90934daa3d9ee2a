#include "ContactSheet.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "Drawing.h"

namespace {

constexpr int kSheetWidth = 1800;
constexpr int kGap = 12;
constexpr int kLabelHeight = 28;
const QColor kPanel(0x2d, 0x2d, 0x2d);  // the panel colour of the UI preferences
const QColor kText(0xb4, 0xb4, 0xb4);

struct Cell {
    const SKvArtEntry* entry;
    QImage image;
    int scale;  // of the enlarged copy; 1 shows the picture once
    QSize size;
};

/// A frame cell as the framed controls cut it: the cell, and the split pixel whose row and column are stretched.
struct FrameCell {
    const char* atlas;
    QRect cell;
    QPoint split;
};
const FrameCell kFrameCells[] = {
    {"Button", {0, 0, 17, 25}, {8, 11}},          {"Button", {34, 0, 17, 19}, {42, 9}},
    {"Button", {68, 0, 17, 12}, {76, 6}},         {"Button", {0, 25, 17, 25}, {8, 36}},
    {"Button", {0, 50, 17, 25}, {8, 61}},         {"Button", {0, 75, 17, 25}, {8, 86}},
    {"Button", {0, 100, 17, 25}, {8, 111}},       {"Button", {102, 0, 17, 25}, {110, 11}},
    {"FlatButton", {0, 0, 17, 25}, {8, 11}},      {"FlatButton", {0, 25, 17, 25}, {8, 36}},
    {"FlatButton", {0, 100, 17, 25}, {8, 111}},   {"EditBox", {0, 0, 17, 25}, {8, 11}},
    {"EditBox", {0, 25, 17, 25}, {8, 36}},        {"FlatEditBox", {0, 25, 17, 25}, {8, 36}},
    {"DragDropFactory", {0, 0, 17, 25}, {8, 11}}, {"DragDropFactory", {0, 25, 17, 25}, {8, 36}},
    {"TabBarUp", {0, 0, 8, 21}, {4, 11}},         {"TabBarUp", {8, 0, 8, 21}, {12, 11}},
    {"TabBarDown", {0, 0, 8, 21}, {4, 11}},       {"TabBarDown", {8, 0, 8, 21}, {12, 11}},
};

/// Draws the cell over `to` as the widgets do: corners kept, edges and centre stretched from the split pixel.
void DrawNineSlice(QPainter& painter, const QImage& atlas, const QRect& cell, const QPoint& split, const QRect& to) {
    const int xs[] = {cell.left(), split.x(), split.x() + 1, cell.left() + cell.width()};
    const int ys[] = {cell.top(), split.y(), split.y() + 1, cell.top() + cell.height()};
    const int left = split.x() - cell.left(), right = xs[3] - xs[2];
    const int top = split.y() - cell.top(), bottom = ys[3] - ys[2];
    const int dx[] = {to.left(), to.left() + left, to.left() + to.width() - right, to.left() + to.width()};
    const int dy[] = {to.top(), to.top() + top, to.top() + to.height() - bottom, to.top() + to.height()};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            painter.drawImage(QRect(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]), atlas,
                              QRect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]));
}

/// Each frame cell stretched to a control's size, with a tinted-looking icon on the plain buttons, so that the
/// frames are judged as they will be seen.
int DrawFrameSamples(QPainter& painter, const std::vector<Cell>& cells, int top) {
    int x = kGap, y = top, rowHeight = 0;
    for (const FrameCell& sample : kFrameCells) {
        const auto found =
            std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.entry->name == sample.atlas; });
        if (found == cells.end()) continue;
        const QRect to(x, y, 90, sample.cell.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        DrawNineSlice(painter, found->image, sample.cell, sample.split, to);
        painter.setPen(kText);
        painter.drawText(QPoint(x, y + sample.cell.height() + 14),
                         QString("%1 %2,%3").arg(sample.atlas).arg(sample.cell.left()).arg(sample.cell.top()));
        x += 90 + 4 * kGap;
        rowHeight = std::max(rowHeight, sample.cell.height() + 20);
        if (x + 90 > kSheetWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
    }
    y += rowHeight + kGap;
    // The icons of up to 16 pixels on the medium face of "Button", as a toolbar shows them.
    const auto button =
        std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.entry->name == "Button"; });
    if (button == cells.end()) return y;
    x = kGap;
    for (const Cell& cell : cells) {
        if (cell.image.width() > 16 || cell.image.height() > 16) continue;
        if (x + 25 > kSheetWidth) {
            x = kGap;
            y += 23;
        }
        const QRect face(x, y, 25, 21);
        DrawNineSlice(painter, button->image, QRect(34, 0, 17, 19), QPoint(42, 9), face);
        painter.drawImage(QPoint(face.left() + (face.width() - cell.image.width()) / 2,
                                 face.top() + (face.height() - cell.image.height()) / 2),
                          cell.image);
        x += 27;
    }
    return y + 21 + kGap;
}

int EnlargementOf(const QImage& image) {
    const int longest = std::max(image.width(), image.height());
    return std::clamp(160 / longest, 1, 6);
}

}  // namespace

void WriteContactSheet(const std::vector<SKvArtEntry>& entries, const std::filesystem::path& path) {
    std::vector<Cell> cells;
    for (const SKvArtEntry& entry : entries) {
        Cell cell{&entry, RenderDrawing(entry), 1, {}};
        cell.scale = EnlargementOf(cell.image);
        const int width = cell.image.width() * (cell.scale > 1 ? cell.scale + 1 : 1) + (cell.scale > 1 ? kGap : 0);
        const int height = cell.image.height() * cell.scale;
        cell.size = QSize(std::max(width, 150), height + kLabelHeight);
        cells.push_back(std::move(cell));
    }
    // The frame samples lead; then the pictures in rows filled left to right, each as high as its highest cell.
    constexpr int kSamplesHeight = 260;
    std::vector<QPoint> places;
    int x = kGap, y = kGap + kSamplesHeight, rowHeight = 0;
    for (const Cell& cell : cells) {
        if (x + cell.size.width() + kGap > kSheetWidth && x > kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.emplace_back(x, y);
        x += cell.size.width() + kGap;
        rowHeight = std::max(rowHeight, cell.size.height());
    }
    QImage sheet(kSheetWidth, y + rowHeight + kGap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(kPanel);
    QPainter painter(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    painter.setFont(font);
    if (DrawFrameSamples(painter, cells, kGap) > kSamplesHeight + kGap)
        throw std::runtime_error(path.string() + ": the frame samples need more room than the sheet leaves them");
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        const QPoint at = places[i];
        const int pictureHeight = cell.image.height() * cell.scale;
        painter.drawImage(at + QPoint(0, pictureHeight - cell.image.height()), cell.image);
        if (cell.scale > 1) {
            const QRect enlarged(at.x() + cell.image.width() + kGap, at.y(), cell.image.width() * cell.scale,
                                 pictureHeight);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(enlarged, cell.image);
            painter.setPen(QColor(0x45, 0x45, 0x45));
            painter.drawRect(enlarged.adjusted(-1, -1, 0, 0));
        }
        painter.setPen(kText);
        const QString label = QString::fromStdString(cell.entry->name + "  " + std::to_string(cell.entry->width) + "x" +
                                                     std::to_string(cell.entry->height));
        painter.drawText(QPoint(at.x(), at.y() + pictureHeight + 16), label);
    }
    painter.end();
    if (!sheet.save(QString::fromStdString(path.string()), "PNG"))
        throw std::runtime_error(path.string() + ": the contact sheet cannot be saved");
}
