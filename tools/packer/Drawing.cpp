#include "Drawing.h"

#include <QPainter>
#include <QSvgRenderer>
#include <stdexcept>
#include <string>

QImage RenderDrawing(const SKvArtEntry& entry) {
    const std::string where = entry.drawing.string();
    QSvgRenderer renderer(QString::fromStdString(where));
    if (!renderer.isValid()) throw std::runtime_error(where + ": is no SVG that can be drawn");
    const QSize size = renderer.defaultSize();
    if (size.width() != int(entry.width) || size.height() != int(entry.height)) {
        throw std::runtime_error(where + ": is " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                 ", the manifest asks for " + std::to_string(entry.width) + "x" +
                                 std::to_string(entry.height));
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    // A drawing that leaves every pixel clear is a broken one (a typo in a path, a shape outside the view box).
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(row[x]) != 0;
    }
    if (!drawn) throw std::runtime_error(where + ": draws nothing inside its view box");
    return image;
}
