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
    return image;
}
