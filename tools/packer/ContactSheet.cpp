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
    // Rows filled left to right; each row as high as its highest cell.
    std::vector<QPoint> places;
    int x = kGap, y = kGap, rowHeight = 0;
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
