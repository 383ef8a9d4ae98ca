// The simulation's 3-D view: the machined stock shaded through OpenGL (in
// tiles meshed again where the stock changed), the path as lines over it up
// to the play position, the tool with its shank and holder at that position,
// the findings as marks that can be clicked, and the design part, shown
// transparent, with the stock coloured by its deviation from it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QWidget>
#include <QQuaternion>

#include "sim/Cutter.h"
#include "sim/Deviation.h"
#include "sim/Replay.h"
#include "sim/StockMesh.h"
#include "view/ToolpathView.h"
#include "view/ViewModel.h"

class QOpenGLShaderProgram;

namespace zeftran::simview {

// A finding's mark: where it lies and its colour.
struct Marker {
    apt::Vec3 where;
    size_t line = 0;
    QColor colour;
    QString label;
};

// The tool at the play position.
struct ToolPose {
    apt::Vec3 tip;
    apt::Vec3 axis{0, 0, 1};
    sim::CutterShape shape;
    bool lathe = false;  // an insert of the nose radius cornerRadius
};

// The colour of a deviation: gouges red, within the tolerance green,
// stock left over blue, deeper ones darker; grey where none is known.
QColor deviationColour(double value, double tolerance);

class StockCanvas;
class StockOverlay;

// The view's state, picking and keys live here; the drawing is done by an
// OpenGL canvas inside it, made only where the platform has OpenGL (Qt's
// offscreen platform has none: there the view draws its marks only).
class StockView : public QWidget {
    Q_OBJECT
public:
    explicit StockView(QWidget* parent = nullptr);
    ~StockView() override;

    // The stock to show (null: none); meshes all of it.
    void setStock(const sim::Replay* replay);
    // The stock changed inside `box`: those tiles are meshed again.
    void stockChanged(const sim::Box& box);
    void setPath(const view::ViewModel* model);
    void setPathVisible(bool on);
    bool pathVisible() const { return pathVisible_; }
    // Only the path up to this vertex is drawn; npos for all of it.
    void setPlayVertex(size_t vertex);
    void setTool(std::optional<ToolPose> pose);
    const std::optional<ToolPose>& tool() const { return tool_; }
    void setMarkers(std::vector<Marker> markers);
    const std::vector<Marker>& markers() const { return markers_; }
    void setSelectedMarker(int index);
    int selectedMarker() const { return selectedMarker_; }
    // The part, drawn transparent or not at all; its distances colour the
    // stock when `deviation` is on.
    void setPart(const sim::TriangleMesh* part, const sim::PartDistance* distance, double tolerance,
                 const QString& units);
    void setPartVisible(bool on);
    bool partVisible() const { return partVisible_; }
    void setDeviationVisible(bool on);
    bool deviationVisible() const { return deviation_ && distance_; }

    void setPreset(view::ViewPreset preset);
    void fitAll();
    void rotate(double aboutUp, double aboutRight);
    void zoom(double factor, QPointF at);
    // Centres the view on a point, as far as it is.
    void centreOn(apt::Vec3 p);

    // Where a model point lies on the widget.
    QPointF project(apt::Vec3 p) const;
    // The mark within a few pixels of a point, or -1.
    int markerAt(QPointF at) const;
    // The stock's triangles as last meshed, all tiles together (for tests
    // and the legend's range).
    sim::DisplayMesh stockMesh() const;
    size_t stockTriangles() const;
    // The legend's rows.
    std::vector<std::pair<QColor, QString>> legend() const;
    // Milliseconds the last frame took to draw, to the GPU's finish.
    double frameMilliseconds() const { return frameMs_; }
    // Whether OpenGL runs here (false on platforms without it).
    bool hasOpenGL() const { return glReady_; }
    // The view as drawn, as an image (null without OpenGL).
    QImage picture();
    // Draws the view again now (for timing a frame).
    void repaintNow();

signals:
    void markerClicked(int index);

protected:
    friend class StockCanvas;
    friend class StockOverlay;
    void initializeGL(QOpenGLFunctions& gl);
    void paintGL(QOpenGLFunctions& gl);
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    struct Tile {
        sim::DisplayMesh mesh;
        unsigned vbo = 0, ibo = 0;
        bool uploaded = false;
        int count = 0;
        // Every other column, drawn while the view moves.
        sim::DisplayMesh coarse;
        unsigned coarseVbo = 0, coarseIbo = 0;
        bool coarseValid = false, coarseUploaded = false;
        int coarseCount = 0;
    };
    // While the view turns, zooms or pans, a large stock is drawn from its
    // coarse tiles; in full again once the view rests.
    void moving();
    void meshTiles(const std::vector<int>& tiles);
    void meshAll();
    QMatrix4x4 viewMatrix() const;
    QMatrix4x4 projection() const;
    sim::Box extents() const;
    void buildPathBuffer();
    void buildPartBuffer();
    void buildToolMesh(sim::DisplayMesh& out, std::vector<float>& colours) const;
    void drawMesh(QOpenGLFunctions& gl, unsigned vbo, unsigned ibo, int count);
    void redraw();
    void releaseBuffers();
    void drawOverlay(QPainter& p);

    const sim::Replay* replay_ = nullptr;
    std::vector<Tile> tiles_;
    const view::ViewModel* model_ = nullptr;
    bool pathVisible_ = false;
    size_t playVertex_ = view::ViewModel::npos;
    std::vector<float> pathData_;        // x y z r g b per end of a piece
    std::vector<uint32_t> pathEnds_;     // the vertex ending each piece
    bool pathDirty_ = false;
    unsigned pathVbo_ = 0;
    std::optional<ToolPose> tool_;
    bool toolDirty_ = true;
    unsigned toolVbo_ = 0, toolIbo_ = 0;
    int toolCount_ = 0;
    std::vector<Marker> markers_;
    int selectedMarker_ = -1;
    const sim::TriangleMesh* part_ = nullptr;
    const sim::PartDistance* distance_ = nullptr;
    double tolerance_ = 0.05;
    QString units_;
    bool partVisible_ = true, deviation_ = true, partDirty_ = false;
    unsigned partVbo_ = 0;
    int partCount_ = 0;

    QQuaternion rotation_;
    apt::Vec3 centre_{0, 0, 0};
    double scale_ = 1.0;  // pixels per model unit
    bool autoFit_ = true;
    bool moving_ = false;
    class QTimer* settle_ = nullptr;

    StockCanvas* canvas_ = nullptr;
    StockOverlay* overlay_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    bool glReady_ = false;
    double frameMs_ = 0.0;
    QPointF pressAt_, lastAt_;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    bool dragged_ = false;
};

}  // namespace zeftran::simview
