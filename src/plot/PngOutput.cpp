// The scene painted with QPainter on a QImage and saved as PNG.
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <vector>

#include "plot/PlotOutput.h"

namespace zeftran::plot {

namespace {

// Unpacks 0xRRGGBB: 0xff8000 becomes red 255, green 128, blue 0. Bits above the low 24 are masked
// off.
QColor colour(uint32_t c) { return QColor::fromRgb((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

// Takes dash and gap in pixels, but Qt counts a dash pattern in multiples of the pen width, hence
// the division: 4 and 3 at width 2 become 2 and 1.5. A dashed pen therefore needs a width above
// zero.
QPen pen(uint32_t c, double width, bool dashed, double dash, double gap) {
    QPen p(colour(c));
    p.setWidthF(width);
    p.setCosmetic(true);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    if (dashed) p.setDashPattern({dash / width, gap / width});
    return p;
}

void paintDecor(QPainter& painter, const Decor& d) {
    switch (d.type) {
    case Decor::Type::Rect:
        painter.setPen(pen(d.stroke, d.width, d.dashed, 4, 3));
        painter.setBrush(d.filled ? QBrush(colour(d.fill)) : Qt::NoBrush);
        // For a rectangle b holds width and height, not the opposite corner.
        painter.drawRect(QRectF(d.a.x, d.a.y, d.b.x, d.b.y));
        break;
    case Decor::Type::Line:
        painter.setPen(pen(d.stroke, d.width, d.dashed, 4, 3));
        painter.drawLine(QPointF(d.a.x, d.a.y), QPointF(d.b.x, d.b.y));
        break;
    case Decor::Type::Circle:
        painter.setPen(pen(d.stroke, d.width, d.dashed, 4, 3));
        painter.setBrush(d.filled ? QBrush(colour(d.fill)) : Qt::NoBrush);
        painter.drawEllipse(QPointF(d.a.x, d.a.y), d.b.x, d.b.x);
        break;
    case Decor::Type::Text: {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Rounds to the nearest whole pixel, so 12.5 gives 13. The lower bound of 1 is there
        // because Qt rejects pixel sizes of zero or less.
        font.setPixelSize(std::max(1, static_cast<int>(d.size + 0.5f)));
        font.setBold(d.bold);
        painter.setFont(font);
        painter.setPen(colour(d.stroke));
        QString s = QString::fromUtf8(d.text.data(), static_cast<qsizetype>(d.text.size()));
        double x = d.a.x;
        if (d.anchor != 0) {
            // drawText starts at the left end of the baseline, so the anchor is turned into a
            // shift by the measured width: with x 400 and a text 80 wide, middle starts at 360 and
            // end at 320.
            double w = QFontMetricsF(font).horizontalAdvance(s);
            x -= d.anchor == 1 ? w / 2 : w;
        }
        painter.drawText(QPointF(x, d.a.y), s);
        break;
    }
    }
}

// The caller lends one buffer for all layers, so its memory is reused from run to run.
void paintLayer(QPainter& painter, const Layer& l, std::vector<QPointF>& buffer) {
    painter.setPen(pen(l.colour, l.width, l.dashed, 6, 4));
    // Decor painted earlier may have left a fill brush set, which would fill the circles below.
    painter.setBrush(Qt::NoBrush);
    for (size_t r = 0; r < l.runs.size(); ++r) {
        size_t b = l.runs[r], e = l.runEnd(r);
        // A run of one point has no segment to draw. The subtraction is unsigned, so run starts
        // must not decrease.
        if (e - b < 2) continue;
        buffer.clear();
        for (size_t i = b; i < e; ++i) buffer.emplace_back(l.points[i].x, l.points[i].y);
        painter.drawPolyline(buffer.data(), static_cast<int>(buffer.size()));
    }
    for (const Circle& c : l.circles)
        painter.drawEllipse(QPointF(c.centre.x, c.centre.y), c.radius, c.radius);
}

// Tells by group suffix which decor goes under the paths; the rest is painted over them.
bool isBelow(const std::string& g) { return g.ends_with("-frame") || g.ends_with("-extents"); }

}  // namespace

// Returns a null image when QImage cannot allocate the size, so callers must test for it.
QImage renderImage(const PlotScene& scene) {
    QImage image(scene.width, scene.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    std::vector<QPointF> buffer;
    for (const View& v : scene.views) {
        for (const Decor& d : v.decor)
            if (isBelow(d.group)) paintDecor(painter, d);
        // Save and restore confine the clip to this view's layers; otherwise it would also cut the
        // decor that follows.
        painter.save();
        painter.setClipRect(QRectF(v.clipOrigin.x, v.clipOrigin.y, v.clipSize.x, v.clipSize.y));
        for (const Layer& l : v.layers) paintLayer(painter, l, buffer);
        painter.restore();
        for (const Decor& d : v.decor)
            if (!isBelow(d.group)) paintDecor(painter, d);
    }
    for (const Decor& d : scene.decor) paintDecor(painter, d);
    painter.end();
    return image;
}

bool writePng(const PlotScene& scene, const std::string& path, std::string& error, files::InPlace inPlace) {
    QImage image = renderImage(scene);
    if (image.isNull()) {
        error = "cannot make a " + std::to_string(scene.width) + " x " +
                std::to_string(scene.height) + " image";
        return false;
    }
    // Encoding to memory first means a failed encode never touches the target file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = "cannot encode the PNG image of " + path;
        return false;
    }
    const files::FileError failed =
        files::writeWholeFile(path, std::string_view(png.constData(), static_cast<size_t>(png.size())), inPlace);
    if (failed) error = files::describe(failed, path);
    return !failed;
}

}  // namespace zeftran::plot
