// The drawing area of the viewer: the toolpath projected by a camera that
// turns, zooms and pans, thinned to the screen once per view change and drawn
// as polylines; picking, the highlighted statement and the play position.
#pragma once

#include <cstddef>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QWidget>

#include "aptreader/Toolpath.h"
#include "view/ViewModel.h"

namespace zeftran::view {

enum class ViewPreset { Top, Front, Side, Iso, Lathe };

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

    // The highlighted statement, by one of its vertices; npos for none.
    void setSelected(size_t vertex);
    size_t selected() const { return selected_; }
    // Only the path up to this vertex is drawn; npos for all of it.
    void setPlayPosition(size_t vertex);

    // Where vertex i lies on the widget.
    QPointF project(size_t vertex) const;
    // The visible piece or hole nearest to a point, within a few pixels; npos
    // for none.
    size_t vertexAt(QPointF at) const;

    // The last rebuild of the thinned picture.
    struct Stats {
        size_t keptPoints = 0;
        double buildMilliseconds = 0.0;
    };
    Stats stats() const { return stats_; }

signals:
    // A click chose this vertex's statement (npos: a click beside the path).
    void vertexClicked(size_t vertex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

public:
    // Thinned polylines of one slice of the vertex list.
    struct Run {
        uint32_t first = 0, count = 0;
        uint32_t layer = 0;  // 0 rapids, 1 + tool feeds
    };
    struct Slice {
        std::vector<QPointF> points;
        std::vector<uint32_t> source;  // vertex of each point
        std::vector<Run> runs;
        std::vector<QPointF> holes;
        std::vector<uint32_t> holeSource;
        std::vector<QLineF> ticks;  // tool axes
        std::vector<uint32_t> tickSource;
        std::vector<uint16_t> coverage;
    };

private:
    QPointF toScreen(double x, double y, double z) const {
        return {ox_ + scale_ * (x * ex_.x + y * ex_.y + z * ex_.z),
                oy_ - scale_ * (x * ey_.x + y * ey_.y + z * ey_.z)};
    }
    void changed();  // the picture must be rebuilt
    void rebuild();
    void buildSlice(Slice& slice, size_t begin, size_t end) const;
    QColor layerColour(uint32_t layer) const;
    bool layerVisible(const Vertex& v) const;

    const ViewModel* model_ = nullptr;
    apt::Vec3 ex_{1, 0, 0}, ey_{0, 1, 0};
    double scale_ = 1.0, ox_ = 0.0, oy_ = 0.0;
    bool autoFit_ = true;  // fit again when the widget is resized
    bool rapids_ = true, axes_ = false;
    std::vector<char> toolVisible_;
    std::vector<QColor> toolColours_;
    size_t axisEvery_ = 1;
    size_t selected_ = ViewModel::npos;
    size_t playPosition_ = ViewModel::npos;

    bool dirty_ = true;
    std::vector<Slice> slices_;
    Stats stats_;

    QPointF pressAt_, lastAt_;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    bool dragged_ = false;
};

}  // namespace zeftran::view
