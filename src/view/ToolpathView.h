// The drawing area of the viewer: the toolpath projected by a camera that
// turns, zooms and pans. The vertex list is drawn into an image once per view
// change, on several threads, thinned to the pixel (a piece that does not
// leave its pixel is not drawn); while a large path moves, a reduced list at
// half the resolution. A section plane hides one side of the path; a grid
// with coordinates lies under it. Picking, measuring, the highlighted
// statement, the cutter at the play position, the scale bar and the colours'
// legend are drawn over it.
#pragma once

#include <cstddef>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include "toolpath/Toolpath.h"
#include "view/ViewModel.h"

class QTimer;

namespace zeftran::view {

enum class ViewPreset { Top, Front, Side, Iso, Lathe };

// What the colour of a piece tells.
enum class ColourBy { Tool, Feed, Z, Sequence };

// Where a section plane lies: none, a Z level (what lies above it is
// hidden), or a plane across the view at a depth (what lies nearer the
// viewer than it is hidden).
enum class Section { None, ZLevel, ViewPlane };

// A point picked on the path: the vertex that ends the piece and the point
// of the piece nearest the click.
struct Pick {
    size_t vertex = ViewModel::npos;
    apt::Vec3 point;
    bool valid() const { return vertex != ViewModel::npos; }
};

class ToolpathView : public QWidget {
    Q_OBJECT
public:
    explicit ToolpathView(QWidget* parent = nullptr);

    // The model must outlive the view or be replaced first; null shows nothing.
    void setModel(const ViewModel* model);
    const ViewModel* model() const { return model_; }

    void setPreset(ViewPreset preset);
    void fitAll();
    // Turns the view about the screen's up and right axes (radians), keeping
    // the middle of the extents in place.
    void rotate(double aboutUp, double aboutRight);
    // Zooms by `factor` keeping the model point under `at` in place.
    void zoom(double factor, QPointF at);
    void pan(QPointF by);

    void setRapidsVisible(bool on);
    bool rapidsVisible() const { return rapids_; }
    void setAxesVisible(bool on);
    bool axesVisible() const { return axes_; }
    void setToolVisible(size_t tool, bool on);
    bool toolVisible(size_t tool) const;
    void setToolColour(size_t tool, QColor colour);
    QColor toolColour(size_t tool) const;
    void setColourBy(ColourBy by);
    ColourBy colourBy() const { return colourBy_; }
    // The legend's rows: a colour and what it stands for.
    std::vector<std::pair<QColor, QString>> legend() const;
    // The colour a visible vertex is drawn in.
    QColor colourOf(const Vertex& v) const;

    void setGridVisible(bool on);
    bool gridVisible() const { return grid_; }
    // The grid's step and the scale bar's length in model units, as last drawn.
    double gridStep() const { return gridStep_; }

    // A Z level, or the plane across the view through the model point at
    // `level` along the view's depth (the middle of the extents when NaN).
    void setSection(Section section, double level = NAN);
    Section section() const { return section_; }
    double sectionLevel() const { return sectionLevel_; }
    // Whether a point lies on the side of the section that is shown.
    bool shownBySection(const apt::Vec3& p) const;

    // The highlighted statement, by one of its vertices; npos for none.
    void setSelected(size_t vertex);
    size_t selected() const { return selected_; }
    // Only the path up to this vertex is drawn; npos for all of it.
    void setPlayPosition(size_t vertex);
    // How far along the piece after the play position the tool is (0..1):
    // that much of the piece is drawn, and the cutter there.
    void setPlayFraction(double fraction);
    double playFraction() const { return playFraction_; }

    // While the view is being turned, zoomed or panned, a large path is
    // drawn from a reduced vertex list; the whole path again once it rests.
    void setInteractive(bool on);
    // The same while the path is being played.
    void setPlaying(bool on);

    // Where vertex i lies on the widget.
    QPointF project(size_t vertex) const;
    // The visible piece or hole nearest to a point, within a few pixels; npos
    // for none.
    size_t vertexAt(QPointF at) const { return pick(at).vertex; }
    Pick pick(QPointF at) const;

    // The points measured: the first, and the second of a shift-click.
    void setMeasure(const Pick& first, const Pick& second);
    const Pick& measureFirst() const { return measureA_; }
    const Pick& measureSecond() const { return measureB_; }

    // The last drawing of the path.
    struct Stats {
        size_t drawnPieces = 0;  // pieces that moved at least a pixel
        double drawMilliseconds = 0.0;
    };
    Stats stats() const { return stats_; }

signals:
    // A click chose this vertex's statement (npos: a click beside the path).
    void vertexClicked(size_t vertex);
    // A click or shift-click measured a point.
    void measured();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointF toScreen(double x, double y, double z) const {
        return {ox_ + scale_ * (x * ex_.x + y * ex_.y + z * ex_.z),
                oy_ - scale_ * (x * ey_.x + y * ey_.y + z * ey_.z)};
    }
    void changed();  // the picture must be drawn again
    void draw();     // the path into image_
    QSize imageSize() const;
    // Vertices [begin, end) into a buffer of colour numbers (0 empty);
    // returns the pieces drawn.
    size_t drawSlice(const Vertex* vertices, uint16_t* buffer, size_t begin, size_t end) const;
    void buildCoarse();
    bool layerVisible(const Vertex& v) const;
    // The colour number of a vertex in the drawing buffers.
    uint16_t colourIndex(const Vertex& v) const;
    void buildPalette();
    void drawGrid(QPainter& painter, double f) const;
    void drawScaleBar(QPainter& painter) const;
    void drawLegend(QPainter& painter) const;
    // At vertex i, or `fraction` of the way on to the next one.
    void drawCutter(QPainter& painter, size_t vertex, double fraction) const;
    // Signed distance past the section plane: > 0 is hidden.
    double sectionDistance(double x, double y, double z) const {
        return section_ == Section::ZLevel ? z - sectionLevel_
                                           : (x * sn_.x + y * sn_.y + z * sn_.z) - sectionLevel_;
    }

    const ViewModel* model_ = nullptr;
    apt::Vec3 ex_{1, 0, 0}, ey_{0, 1, 0};
    double scale_ = 1.0, ox_ = 0.0, oy_ = 0.0;
    bool autoFit_ = true;  // fit again when the widget is resized
    bool rapids_ = true, axes_ = false;
    std::vector<char> toolVisible_;
    std::vector<QColor> toolColours_;
    ColourBy colourBy_ = ColourBy::Tool;
    std::vector<QColor> palette_;          // after the rapid and tick colours: by colourBy_
    std::vector<uint16_t> feedBucket_;     // of each feed row
    double zLow_ = 0.0, zHigh_ = 0.0;      // the Z colour scale
    uint32_t lastLine_ = 1;                // the sequence colour scale
    bool grid_ = true;
    mutable double gridStep_ = 0.0;
    Section section_ = Section::None;
    double sectionLevel_ = 0.0;
    apt::Vec3 sn_{0, 0, 1};                // the view plane's normal, towards the viewer
    Pick measureA_, measureB_;
    size_t axisEvery_ = 1;
    size_t selected_ = ViewModel::npos;
    size_t playPosition_ = ViewModel::npos;
    double playFraction_ = 0.0;

    bool dirty_ = true;
    bool interactive_ = false, playing_ = false;
    QTimer* settle_ = nullptr;      // ends the interactive drawing
    std::vector<Vertex> coarse_;    // every k-th vertex, run ends and changes kept
    std::vector<uint32_t> coarseIndex_;  // where each of them lies in the whole list
    QImage image_;
    std::vector<std::vector<uint16_t>> buffers_;  // one per drawing thread
    Stats stats_;

    QPointF pressAt_, lastAt_;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    bool dragged_ = false;
};

}  // namespace zeftran::view
