// Drawing the machined stock, the path, the tool, the part and the findings'
// marks through OpenGL, and turning, zooming and picking in the view.

// oneTBB before Qt, whose "emit" keyword its headers use as a name.
#include <tbb/parallel_for.h>

#include "simview/StockView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace zeftran::simview {

namespace {

using apt::Vec3;

// Per vertex: position, normal, deviation value, colour.
constexpr int kStride = 10;
// Stands for "no deviation known" in the vertex buffers. It must stay above the 1e29 that the
// vertex shader tests for, which then paints the vertex grey.
constexpr float kNoValue = 1e30f;

// Negative deviations run from light to dark red and positive ones from light to dark blue,
// darkest at five tolerances: with tolerance 0.1 and v = -0.3, k = 0.2 / 0.4 = 0.5, halfway. The
// legend gets its colours from sim::deviationColour, so the two must change together. A zero
// normal marks a vertex as unlit, which gives the path lines their plain colour.
const char* const kVertexShader = R"(#version 120
attribute vec3 position;
attribute vec3 normal;
attribute float value;
attribute vec3 colour;
uniform mat4 mvp;
uniform mat3 turn;
uniform float tolerance;
uniform float useValue;
varying vec3 vColour;
varying vec3 vNormal;
varying float vLit;
vec3 deviation(float v) {
    if (v > 1e29) return vec3(0.7, 0.7, 0.7);
    if (abs(v) <= tolerance) return vec3(0.2, 0.75, 0.3);
    float k = clamp((abs(v) - tolerance) / (4.0 * tolerance), 0.0, 1.0);
    if (v < 0.0) return mix(vec3(1.0, 0.45, 0.35), vec3(0.7, 0.0, 0.0), k);
    return mix(vec3(0.45, 0.65, 1.0), vec3(0.0, 0.15, 0.7), k);
}
void main() {
    gl_Position = mvp * vec4(position, 1.0);
    vColour = useValue > 0.5 ? deviation(value) : colour;
    vNormal = turn * normal;
    vLit = dot(normal, normal) > 0.0 ? 1.0 : 0.0;
}
)";

// The normals arrive already turned into view space, so the lights stay put while the stock turns
// under them. A face looking straight at the eye gets 0.16 + 0.38 + 0.3 and a trace of highlight,
// about 0.86 of its colour.
const char* const kFragmentShader = R"(#version 120
varying vec3 vColour;
varying vec3 vNormal;
varying float vLit;
uniform float alpha;
void main() {
    float light = 1.0;
    if (vLit > 0.5) {
        // A key light from the upper left and a weaker one from the eye; a
        // face turned away is lit as its other side.
        vec3 n = normalize(vNormal);
        if (n.z < 0.0) n = -n;
        vec3 key = normalize(vec3(-0.45, 0.6, 0.66));
        float d = max(dot(n, key), 0.0);
        light = 0.16 + 0.58 * d + 0.3 * n.z + 0.2 * pow(max(dot(n, normalize(key + vec3(0.0, 0.0, 1.0))), 0.0), 30.0);
    }
    gl_FragColor = vec4(vColour * light, alpha);
}
)";

const float kStockColour[3] = {0.72f, 0.74f, 0.78f};

// Packs a mesh into the ten-float layout that drawMesh() and the shader expect. With colours
// given, it must hold three floats for each vertex; otherwise the single colour is used for the
// whole mesh. The output is resized to fit, so one vector can serve several meshes in turn.
void interleave(const sim::DisplayMesh& m, const float* colour, const std::vector<float>* colours,
                std::vector<float>& out) {
    const size_t n = m.positions.size() / 3;
    out.resize(n * kStride);
    for (size_t v = 0; v < n; ++v) {
        float* o = &out[v * kStride];
        for (int k = 0; k < 3; ++k) {
            o[k] = m.positions[v * 3 + k];
            o[3 + k] = m.normals[v * 3 + k];
            o[7 + k] = colours ? (*colours)[v * 3 + k] : colour[k];
        }
        const float value = m.values.empty() ? NAN : m.values[v];
        // A NaN would fail the shader's comparisons and end up in the colour ramp, so it is
        // replaced with the marker value here.
        o[6] = std::isfinite(value) ? value : kNoValue;
    }
}

// A zero vector becomes +Z instead of a division by zero, so a degenerate part triangle or an
// unset tool axis still gives a usable direction.
Vec3 normalized(Vec3 v) {
    const double l = apt::length(v);
    return l > 0 ? (1.0 / l) * v : Vec3{0, 0, 1};
}

}  // namespace

// The marks and the legend, on a transparent widget over the canvas.
class StockOverlay : public QWidget {
public:
    // Lets the mouse through to the StockView and takes no focus, so turning, picking and keys are
    // all handled in one place. As a widget of its own it shows the marks and the legend even
    // where there is no canvas.
    explicit StockOverlay(StockView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        view_.drawOverlay(p);
    }

private:
    StockView& view_;
};

// Owns the OpenGL context but holds no drawing state: both callbacks go to the StockView, which
// keeps the buffers and the shader program. Like the overlay, it passes the mouse on to its
// parent.
class StockCanvas : public QOpenGLWidget, public QOpenGLFunctions {
public:
    explicit StockCanvas(StockView& view) : QOpenGLWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        view_.initializeGL(*this);
    }
    void paintGL() override { view_.paintGL(*this); }

private:
    StockView& view_;
};

QColor deviationColour(double v, double tolerance) {
    const sim::Rgb c = sim::deviationColour(v, tolerance);
    return QColor::fromRgbF(c.r, c.g, c.b);
}

// The overlay and the timer must exist before setPreset(), because that ends in redraw(), which
// uses overlay_ without a check. canvas_ stays null where there is no OpenGL, and the other
// methods test for that.
StockView::StockView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // A window with an OpenGL widget cannot be shown where the platform has
    // no OpenGL at all.
    QOpenGLContext probe;
    if (probe.create()) {
        canvas_ = new StockCanvas(*this);
        canvas_->setGeometry(rect());
    }
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(250);
    // Runs 250 ms after the last call of moving(), as each call restarts the timer, and brings the
    // full meshes back to the screen.
    connect(settle_, &QTimer::timeout, this, [this] {
        moving_ = false;
        redraw();
    });
    overlay_ = new StockOverlay(*this);
    overlay_->setGeometry(rect());
    overlay_->raise();
    setPreset(view::ViewPreset::Iso);
}

// The buffers and the program belong to the canvas's context, so they are deleted while it is
// current. The canvas is still alive here, since QWidget's destructor deletes the children after
// this body. Names that are still 0 are ignored by glDeleteBuffers.
StockView::~StockView() {
    if (!glReady_ || !canvas_) return;
    canvas_->makeCurrent();
    QOpenGLFunctions& gl = *canvas_;
    for (Tile& t : tiles_) {
        gl.glDeleteBuffers(1, &t.vbo);
        gl.glDeleteBuffers(1, &t.ibo);
        gl.glDeleteBuffers(1, &t.coarseVbo);
        gl.glDeleteBuffers(1, &t.coarseIbo);
    }
    gl.glDeleteBuffers(1, &pathVbo_);
    gl.glDeleteBuffers(1, &toolVbo_);
    gl.glDeleteBuffers(1, &toolIbo_);
    gl.glDeleteBuffers(1, &partVbo_);
    program_.reset();
    canvas_->doneCurrent();
}

// Schedules a paint for when control returns to the event loop, so several setters in a row cost
// one frame. The canvas and the overlay are asked together, or the marks would lag behind the
// stock.
void StockView::redraw() {
    if (canvas_) canvas_->update();
    overlay_->update();
}

// Paints before returning, unlike redraw(), so frameMs_ then describes this very frame.
void StockView::repaintNow() {
    if (canvas_) canvas_->repaint();
    overlay_->repaint();
}

// Grabs the whole widget, so the marks and the legend are in the picture. The image is null
// without a canvas or before its first successful initialisation, and the caller has to check for
// that.
QImage StockView::picture() { return canvas_ && glReady_ ? grab().toImage() : QImage(); }

// Leaves the deleted names in the tiles, so the caller must drop or reset the tiles straight
// afterwards, as meshAll() does.
void StockView::releaseBuffers() {
    if (!glReady_ || !canvas_) return;
    canvas_->makeCurrent();
    for (Tile& t : tiles_) {
        canvas_->glDeleteBuffers(1, &t.vbo);
        canvas_->glDeleteBuffers(1, &t.ibo);
        canvas_->glDeleteBuffers(1, &t.coarseVbo);
        canvas_->glDeleteBuffers(1, &t.coarseIbo);
    }
    canvas_->doneCurrent();
}

// The canvas and the overlay lie on top of each other outside any layout, so their sizes are set
// by hand. The view is fitted again until the user turns, pans or zooms, which clears autoFit_.
void StockView::resizeEvent(QResizeEvent*) {
    if (canvas_) canvas_->setGeometry(rect());
    overlay_->setGeometry(rect());
    if (autoFit_) fitAll();
}

void StockView::paintEvent(QPaintEvent*) {
    if (canvas_) return;
    // Without OpenGL: the marks and the legend on a plain ground.
    QPainter p(this);
    p.fillRect(rect(), QColor(237, 240, 245));
    p.setPen(QColor(90, 90, 90));
    p.drawText(rect(), Qt::AlignCenter, tr("OpenGL ei ole käytettävissä: aihiota ei voi piirtää"));
}

// Keeps the pointer, so the replay must outlive its use here or be replaced by another call; null
// clears the stock. Changes made to the replay later are reported through stockChanged().
void StockView::setStock(const sim::Replay* replay) {
    replay_ = replay;
    meshAll();
    autoFit_ = true;
    fitAll();
}

// Starts over with fresh tiles. The buffers are released first, because their names live in the
// tiles and would be lost with them. A milled stock gets as many tiles as the mesher reports, a
// turned one a single tile. The view itself is left alone, so switching the colouring does not
// move it.
void StockView::meshAll() {
    releaseBuffers();
    tiles_.clear();
    if (!replay_) {
        redraw();
        return;
    }
    if (replay_->mill()) {
        sim::TileMesher mesher(*replay_->mill());
        tiles_.resize(static_cast<size_t>(mesher.tiles()));
    } else {
        tiles_.resize(1);
    }
    std::vector<int> all(tiles_.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
    meshTiles(all);
}

// Rebuilds the listed tiles in memory and leaves the upload to paintGL(), where the context is
// current. The tiles are meshed in parallel and each task writes its own tile without a lock, so
// the list must not name a tile twice. The distance function is called from several threads at
// once.
void StockView::meshTiles(const std::vector<int>& which) {
    if (!replay_) return;
    if (replay_->lathe()) {
        // A turned stock is meshed whole at any change, so the list of tiles does not matter here.
        sim::meshLathe(*replay_->lathe(), 96, tiles_[0].mesh);
        tiles_[0].uploaded = false;
        redraw();
        return;
    }
    const sim::TriDexel& stock = *replay_->mill();
    sim::TileMesher mesher(stock);
    sim::PointValue value;
    if (distance_ && deviation_) value = [d = distance_](Vec3 p) { return (*d)(p); };
    tbb::parallel_for(size_t{0}, which.size(), [&](size_t k) {
        Tile& t = tiles_[static_cast<size_t>(which[k])];
        mesher.mesh(which[k], t.mesh, value ? &value : nullptr);
        t.uploaded = false;
        // The coarse mesh now shows the old shape. Until it is rebuilt, paintGL() draws the full
        // mesh for this tile.
        t.coarseValid = false;
    });
    // During a movement the coarse meshes just invalidated are made again at once, to keep the
    // frames light.
    if (moving_) moving();
    redraw();
}

// Stocks of fewer triangles are drawn whole while the view moves: Mesa's
// software renderer takes about 60 ms a frame for the 387 000 of the bench
// program's stock and 15 ms for a quarter of them (bench_simview, 1200 x 800
// window).
constexpr size_t kCoarseAbove = 150'000;

// Called at each step of turning, panning or zooming. For a large milled stock it builds the
// coarse meshes that paintGL() draws until the timer runs out. Tiles whose coarse mesh is still
// valid are skipped, so after the first step the work is small unless the stock changes.
void StockView::moving() {
    moving_ = true;
    settle_->start();
    if (!replay_ || !replay_->mill() || stockTriangles() < kCoarseAbove) return;
    sim::TileMesher mesher(*replay_->mill());
    sim::PointValue value;
    if (distance_ && deviation_) value = [d = distance_](Vec3 p) { return (*d)(p); };
    tbb::parallel_for(size_t{0}, tiles_.size(), [&](size_t k) {
        Tile& t = tiles_[k];
        if (t.coarseValid) return;
        mesher.mesh(static_cast<int>(k), t.coarse, value ? &value : nullptr, 2);
        t.coarseValid = true;
        t.coarseUploaded = false;
    });
}

// Brings the picture up to date after the replay has changed the stock inside the box. Meshing
// just the tiles it touches keeps playing fast; an empty box means nothing changed.
void StockView::stockChanged(const sim::Box& box) {
    if (!replay_ || box.empty()) return;
    if (replay_->lathe()) {
        meshTiles({0});
        return;
    }
    meshTiles(sim::TileMesher(*replay_->mill()).tilesIn(box));
}

// Joins the full meshes even while the coarse ones are on the screen.
sim::DisplayMesh StockView::stockMesh() const {
    sim::DisplayMesh all;
    for (const Tile& t : tiles_) all.add(t.mesh);
    return all;
}

size_t StockView::stockTriangles() const {
    size_t n = 0;
    for (const Tile& t : tiles_) n += t.mesh.triangles();
    return n;
}

void StockView::setPath(const view::ViewModel* model) {
    model_ = model;
    buildPathBuffer();
    redraw();
}

// Turns the model's vertices into separate line pieces of two buffer vertices, and notes in
// pathEnds_ the model vertex where each ends. These ends rise, which the binary search in
// paintGL() relies on. A vertex that is not joined starts a new run without a line to it.
void StockView::buildPathBuffer() {
    pathData_.clear();
    pathEnds_.clear();
    pathDirty_ = true;
    if (!model_) return;
    const auto& v = model_->vertices;
    // Pieces beyond these are left out of the lines over the stock.
    constexpr size_t kMaxPieces = 4'000'000;
    // Whole-number division, so thinning starts at 8,000,000 vertices: 7,000,000 give 1 and keep
    // all, 9,000,000 give 2 and keep every second one.
    const size_t every = std::max<size_t>(1, v.size() / kMaxPieces);
    size_t from = 0;
    for (size_t k = 1; k < v.size(); ++k) {
        if (!v[k].joined()) {
            from = k;
            continue;
        }
        // When thinning, the last vertex of a run is kept, so lines still end where the run does.
        // A skipped vertex leaves "from" where it was, and the next piece spans the gap.
        if (every > 1 && k % every && v[k].joined() && k + 1 < v.size() && v[k + 1].joined()) continue;
        const bool rapid = v[k].rapid();
        const float c[3] = {rapid ? 0.85f : 0.1f, rapid ? 0.3f : 0.3f, rapid ? 0.1f : 0.85f};
        for (size_t e : {from, k}) {
            // The zero normal makes the shader draw the line unlit, and the marker value says it
            // has no deviation.
            pathData_.insert(pathData_.end(), {v[e].x, v[e].y, v[e].z, 0, 0, 0, kNoValue, c[0], c[1], c[2]});
        }
        pathEnds_.push_back(static_cast<uint32_t>(k));
        from = k;
    }
}

void StockView::setPathVisible(bool on) {
    pathVisible_ = on;
    redraw();
}

void StockView::setPlayVertex(size_t vertex) {
    playVertex_ = vertex;
    redraw();
}

void StockView::setTool(std::optional<ToolPose> pose) {
    tool_ = std::move(pose);
    toolDirty_ = true;
    redraw();
}

// The selection is an index into the list, so it means nothing for the new marks and is cleared.
void StockView::setMarkers(std::vector<Marker> markers) {
    markers_ = std::move(markers);
    selectedMarker_ = -1;
    redraw();
}

void StockView::setSelectedMarker(int index) {
    selectedMarker_ = index;
    redraw();
}

// Keeps both pointers, so the part and its distance must outlive their use here. The deviations
// are computed at the vertices while meshing, so a new part means meshing the whole stock again.
void StockView::setPart(const sim::TriangleMesh* part, const sim::PartDistance* distance, double tolerance,
                        const QString& units) {
    part_ = part;
    distance_ = distance;
    tolerance_ = tolerance;
    units_ = units;
    partDirty_ = true;
    meshAll();
}

void StockView::setPartVisible(bool on) {
    partVisible_ = on;
    redraw();
}

// Switching on or off costs a complete meshing, since the values are stored in the tiles; an
// unchanged state is therefore left at once.
void StockView::setDeviationVisible(bool on) {
    if (deviation_ == on) return;
    deviation_ = on;
    meshAll();
}

// The tool's outline from its tip up, as (radius, height) points, revolved
// about its axis; the cutting part, the shank and the holder in colours of
// their own.
void StockView::buildToolMesh(sim::DisplayMesh& out, std::vector<float>& colours) const {
    out.clear();
    colours.clear();
    if (!tool_) return;
    const sim::CutterShape& c = tool_->shape;
    const Vec3 a = normalized(tool_->axis);
    // Builds two directions across the axis. The helper vector is X when the axis is nearly along
    // Z, because the cross product of almost parallel vectors would have no reliable direction.
    const Vec3 u = normalized(apt::cross(a, std::fabs(a.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0}));
    const Vec3 w = apt::cross(a, u);
    Vec3 base = tool_->tip;
    // A cutter without a diameter is still drawn as a thin pin, and the corner radius is held
    // within the cutter's radius so that the outline does not cross the axis.
    const double R = std::max(c.diameter / 2, 0.05);
    const double rc = std::clamp(c.cornerRadius, 0.0, R);
    if (tool_->lathe) base = base - rc * a;  // the nose's centre at the tip
    struct Section {
        std::vector<std::pair<double, double>> outline;  // radius, height
        float colour[3];
    };
    std::vector<Section> sections;
    Section cutter{{}, {0.95f, 0.75f, 0.2f}};
    cutter.outline.push_back({0.0, 0.0});
    if (rc > 0.0) {
        // A quarter circle from the flat end up to the side: with R = 5 and rc = 1 it runs from
        // (4, 0) to (5, 1). With rc = R it starts on the axis, at the same point as the outline,
        // and that empty piece is skipped below.
        for (int k = 0; k <= 8; ++k) {
            const double phi = k * std::numbers::pi / 16;
            cutter.outline.push_back({R - rc + rc * std::sin(phi), rc - rc * std::cos(phi)});
        }
    } else {
        cutter.outline.push_back({R, 0.0});
    }
    // The side must not end below the top of the corner arc, even if the flute length is given
    // shorter.
    double h = std::max(c.fluteLength, rc);
    cutter.outline.push_back({R, h});
    sections.push_back(cutter);
    for (const sim::AssemblyPiece& p : c.pieces) {
        // Each piece stands on top of the previous one and is closed by a disc at both ends, so a
        // step in diameter shows as a solid shoulder.
        Section s{{}, {p.holder ? 0.35f : 0.62f, p.holder ? 0.36f : 0.63f, p.holder ? 0.42f : 0.68f}};
        s.outline.push_back({0.0, h});
        s.outline.push_back({p.lowerDiameter / 2, h});
        s.outline.push_back({p.upperDiameter / 2, h + p.length});
        h += p.length;
        s.outline.push_back({0.0, h});
        sections.push_back(s);
    }
    constexpr int kAround = 32;
    for (const Section& s : sections) {
        for (size_t k = 0; k + 1 < s.outline.size(); ++k) {
            const auto [r0, h0] = s.outline[k];
            const auto [r1, h1] = s.outline[k + 1];
            const double dr = r1 - r0, dh = h1 - h0;
            const double len = std::hypot(dr, dh);
            if (len <= 0) continue;
            // Every stretch of the outline gets vertices of its own, so neighbouring stretches
            // share no normals and the edges between them look sharp.
            const auto first = static_cast<uint32_t>(out.positions.size() / 3);
            for (int q = 0; q <= kAround; ++q) {
                const double t = 2.0 * std::numbers::pi * q / kAround;
                const Vec3 radial = std::cos(t) * u + std::sin(t) * w;
                // The normal lies across the stretch and points outwards: a straight side gives
                // the radial direction, a bottom disc drawn outwards gives -a, and a top disc
                // drawn inwards gives +a.
                const Vec3 n = (dh / len) * radial + (-dr / len) * a;
                for (auto [r, hh] : {s.outline[k], s.outline[k + 1]}) {
                    const Vec3 p = base + hh * a + r * radial;
                    out.positions.insert(out.positions.end(), {float(p.x), float(p.y), float(p.z)});
                    out.normals.insert(out.normals.end(), {float(n.x), float(n.y), float(n.z)});
                    out.values.push_back(NAN);
                    colours.insert(colours.end(), {s.colour[0], s.colour[1], s.colour[2]});
                }
            }
            for (uint32_t q = 0; q < kAround; ++q) {
                // The vertices alternate between the lower and upper end of the stretch, so one
                // step round is two indices. The loop above goes to kAround inclusive, 33 pairs,
                // and the last quad closes the ring without wrapping its indices.
                const uint32_t p0 = first + 2 * q, p1 = p0 + 1, p2 = p0 + 2, p3 = p0 + 3;
                out.indices.insert(out.indices.end(), {p0, p2, p3, p0, p3, p1});
            }
        }
    }
}

// The space that the fit and the depth range are based on: the stock's whole grid, not the
// material left in it, together with the path's bounds. The size therefore stays the same while
// material is cut away. With neither there is a unit cube, so there is something to fit.
sim::Box StockView::extents() const {
    sim::Box b;
    if (replay_ && replay_->mill()) {
        const sim::TriDexel& d = *replay_->mill();
        b.add(Vec3{d.origin()[0], d.origin()[1], d.origin()[2]});
        b.add(Vec3{d.origin()[0] + d.cells()[0] * d.resolution(), d.origin()[1] + d.cells()[1] * d.resolution(),
                   d.origin()[2] + d.cells()[2] * d.resolution()});
    } else if (replay_ && replay_->lathe()) {
        const sim::LatheStock& s = *replay_->lathe();
        b.add(Vec3{-s.radius(), -s.radius(), s.z0()});
        b.add(Vec3{s.radius(), s.radius(), s.z0() + s.cells() * s.resolution()});
    }
    if (model_ && !model_->totals.bounds.empty()) {
        b.add(model_->totals.bounds.min);
        b.add(model_->totals.bounds.max);
    }
    if (b.empty()) {
        b.add(Vec3{0, 0, 0});
        b.add(Vec3{1, 1, 1});
    }
    return b;
}

// The rotation takes the model's axes to the screen's right, up and towards the eye. Top is X
// right and Y up, Front X right and Z up, Side Y right and Z up, and Lathe Z right and X up. Iso
// turns about Z first and then tips the model, since the right-hand factor acts first. The
// matrices are given row by row.
void StockView::setPreset(view::ViewPreset preset) {
    auto fromRows = [](std::initializer_list<float> rows) {
        QMatrix3x3 m(std::data(rows));
        return QQuaternion::fromRotationMatrix(m);
    };
    switch (preset) {
    case view::ViewPreset::Top: rotation_ = QQuaternion(); break;
    case view::ViewPreset::Front: rotation_ = QQuaternion::fromAxisAndAngle(1, 0, 0, -90); break;
    case view::ViewPreset::Side: rotation_ = fromRows({0, 1, 0, 0, 0, 1, 1, 0, 0}); break;
    case view::ViewPreset::Iso:
        rotation_ = QQuaternion::fromAxisAndAngle(1, 0, 0, -55) * QQuaternion::fromAxisAndAngle(0, 0, 1, -45);
        break;
    case view::ViewPreset::Lathe: rotation_ = fromRows({0, 0, 1, 1, 0, 0, 0, 1, 0}); break;
    }
    autoFit_ = true;
    fitAll();
}

void StockView::fitAll() {
    const sim::Box b = extents();
    centre_ = {(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2, (b.lo[2] + b.hi[2]) / 2};
    float w = 0, h = 0;
    // The bits of k choose the low or high side on each axis, giving the box's eight corners.
    // Measured from the centre and turned, they give the half width and half height on the screen.
    for (int k = 0; k < 8; ++k) {
        const QVector3D p(float((k & 1 ? b.hi[0] : b.lo[0]) - centre_.x), float((k & 2 ? b.hi[1] : b.lo[1]) - centre_.y),
                          float((k & 4 ? b.hi[2] : b.lo[2]) - centre_.z));
        const QVector3D q = rotation_.rotatedVector(p);
        w = std::max(w, std::fabs(q.x()));
        h = std::max(h, std::fabs(q.y()));
    }
    // Pixels per model unit. As w and h are halves, 0.5 would touch the edges and 0.45 leaves a
    // margin: a half width of 50 in 1000 pixels gives 9, so the box reaches 450 of the 500 pixels
    // on either side. The lower limits avoid dividing by zero for a flat or empty extent.
    scale_ = 0.45 * std::min(width() / std::max(w, 1e-6f), height() / std::max(h, 1e-6f));
    redraw();
}

// The new turns are multiplied in from the left, so they act about the screen's axes whatever the
// present orientation. Normalising keeps rounding errors from piling up over a long drag.
void StockView::rotate(double aboutUp, double aboutRight) {
    rotation_ = QQuaternion::fromAxisAndAngle(0, 1, 0, float(aboutUp * 180 / std::numbers::pi)) *
                QQuaternion::fromAxisAndAngle(1, 0, 0, float(aboutRight * 180 / std::numbers::pi)) * rotation_;
    rotation_.normalize();
    autoFit_ = false;
    moving();
    redraw();
}

void StockView::zoom(double factor, QPointF at) {
    // Keep the point under the cursor in place.
    const QPointF mid(width() / 2.0, height() / 2.0);
    const QPointF d = at - mid;
    // The centre moves towards the cursor by the part of the offset that the new scale no longer
    // covers. With the cursor 100 pixels right, scale 2 and factor 1.25, it moves 50 * 0.2 = 10
    // units; the cursor is then 100 / 2.5 = 40 units from the centre, still at the same 50. The
    // sign of y is flipped because pixels count downwards.
    const QVector3D shift = rotation_.conjugated().rotatedVector(
        QVector3D(float(d.x() / scale_ * (1 - 1 / factor)), float(-d.y() / scale_ * (1 - 1 / factor)), 0));
    centre_ = centre_ + Vec3{shift.x(), shift.y(), shift.z()};
    scale_ *= factor;
    autoFit_ = false;
    moving();
    redraw();
}

void StockView::centreOn(Vec3 p) {
    centre_ = p;
    autoFit_ = false;
    redraw();
}

// Moves the centre to the origin and then turns. The scale is left to projection(), so this matrix
// keeps lengths and its normal matrix is a plain rotation.
QMatrix4x4 StockView::viewMatrix() const {
    QMatrix4x4 m;
    m.rotate(rotation_);
    m.translate(float(-centre_.x), float(-centre_.y), float(-centre_.z));
    return m;
}

QMatrix4x4 StockView::projection() const {
    const sim::Box b = extents();
    const double diag = std::hypot(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]);
    // The depth range reaches equally far before and behind the centre, as a parallel view has no
    // eye point to stay in front of. It includes the distance from the centre to the box, so
    // panning far away does not clip the stock; the 1 keeps the range from being empty.
    const double far = 4.0 * diag + apt::length(centre_ - Vec3{b.lo[0], b.lo[1], b.lo[2]}) + 1.0;
    QMatrix4x4 p;
    const float hw = float(width() / 2.0 / scale_), hh = float(height() / 2.0 / scale_);
    p.ortho(-hw, hw, -hh, hh, float(-far), float(far));
    return p;
}

// Uses the same matrices as paintGL(), so marks land on their spots in the picture. Depth is
// dropped, so a mark behind the stock is still drawn and can be clicked.
QPointF StockView::project(Vec3 p) const {
    const QVector3D n = (projection() * viewMatrix()).map(QVector3D(float(p.x), float(p.y), float(p.z)));
    return {(n.x() + 1.0) / 2.0 * width(), (1.0 - n.y()) / 2.0 * height()};
}

// Finds the nearest mark within 9 pixels, or -1. At equal distances the later one wins, which is
// also the one drawn on top.
int StockView::markerAt(QPointF at) const {
    int best = -1;
    double bestD = 9.0;
    for (size_t k = 0; k < markers_.size(); ++k) {
        const QPointF q = project(markers_[k].where);
        const double d = std::hypot(q.x() - at.x(), q.y() - at.y());
        if (d <= bestD) {
            bestD = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

// The rows sit at points of the colour ramp, whose ends are at five tolerances: with tolerance
// 0.01 they name 0.05, 0.02 and 0.01. Negative values are overcuts and positive ones material
// left. An empty list tells drawOverlay() to draw no legend.
std::vector<std::pair<QColor, QString>> StockView::legend() const {
    std::vector<std::pair<QColor, QString>> rows;
    if (!deviationVisible()) return rows;
    const QString u = units_.isEmpty() ? QString() : QStringLiteral(" ") + units_;
    const double t = tolerance_;
    auto num = [&](double v) { return QString::number(v, 'f', 3) + u; };
    rows.push_back({deviationColour(-5 * t, t), tr("ylileikkaus ≥ %1").arg(num(5 * t))});
    rows.push_back({deviationColour(-2 * t, t), tr("ylileikkaus %1").arg(num(2 * t))});
    rows.push_back({deviationColour(0, t), tr("toleranssissa ±%1").arg(num(t))});
    rows.push_back({deviationColour(2 * t, t), tr("jäännös %1").arg(num(2 * t))});
    rows.push_back({deviationColour(5 * t, t), tr("jäännös ≥ %1").arg(num(5 * t))});
    return rows;
}

void StockView::initializeGL(QOpenGLFunctions& gl) {
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    // The locations must be bound before linking to take effect, and they match the numbers used
    // in drawMesh().
    program_->bindAttributeLocation("position", 0);
    program_->bindAttributeLocation("normal", 1);
    program_->bindAttributeLocation("value", 2);
    program_->bindAttributeLocation("colour", 3);
    glReady_ = program_->link();
    gl.glGenBuffers(1, &pathVbo_);
    gl.glGenBuffers(1, &toolVbo_);
    gl.glGenBuffers(1, &toolIbo_);
    gl.glGenBuffers(1, &partVbo_);
    // The stock, path, tool and part may have been set before there was a context. Their data
    // waits in memory, and these flags make the next paintGL() upload it.
    for (Tile& t : tiles_) t.uploaded = false;
    pathDirty_ = toolDirty_ = partDirty_ = true;
}

// Draws indexed triangles, with count as the number of indices, or plain vertices when ibo is 0.
// The attribute pointers refer to the buffer bound when they are set, so they are set again for
// each buffer after binding it.
void StockView::drawMesh(QOpenGLFunctions& gl, unsigned vbo, unsigned ibo, int count) {
    gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = kStride * sizeof(float);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    gl.glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    gl.glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(7 * sizeof(float)));
    if (ibo) {
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        gl.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    } else {
        gl.glDrawArrays(GL_TRIANGLES, 0, count);
    }
}

// Uploads whatever has changed and then draws the stock, the path, the tool and the part in that
// order. The setters and the mesher just mark their data as out of date, so several changes
// between two frames cost one upload.
void StockView::paintGL(QOpenGLFunctions& gl) {
    QElapsedTimer clock;
    clock.start();
    gl.glClearColor(0.93f, 0.94f, 0.96f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!glReady_) return;
    std::vector<float> data;
    const bool coarse = moving_ && stockTriangles() >= kCoarseAbove;
    for (Tile& t : tiles_) {
        if (!coarse || !t.coarseValid || t.coarseUploaded) continue;
        if (!t.coarseVbo) {
            gl.glGenBuffers(1, &t.coarseVbo);
            gl.glGenBuffers(1, &t.coarseIbo);
        }
        interleave(t.coarse, kStockColour, nullptr, data);
        gl.glBindBuffer(GL_ARRAY_BUFFER, t.coarseVbo);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.coarseIbo);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(t.coarse.indices.size() * sizeof(uint32_t)),
                        t.coarse.indices.data(), GL_STATIC_DRAW);
        t.coarseCount = static_cast<int>(t.coarse.indices.size());
        t.coarseUploaded = true;
    }
    for (Tile& t : tiles_) {
        if (t.uploaded) continue;
        if (!t.vbo) {
            gl.glGenBuffers(1, &t.vbo);
            gl.glGenBuffers(1, &t.ibo);
        }
        interleave(t.mesh, kStockColour, nullptr, data);
        gl.glBindBuffer(GL_ARRAY_BUFFER, t.vbo);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t.ibo);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(t.mesh.indices.size() * sizeof(uint32_t)),
                     t.mesh.indices.data(), GL_STATIC_DRAW);
        t.count = static_cast<int>(t.mesh.indices.size());
        t.uploaded = true;
    }
    if (pathDirty_) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, pathVbo_);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(pathData_.size() * sizeof(float)), pathData_.data(), GL_STATIC_DRAW);
        pathDirty_ = false;
    }
    if (toolDirty_) {
        sim::DisplayMesh m;
        std::vector<float> colours;
        // Without a tool the mesh comes back empty, toolCount_ becomes 0 and the drawing below is
        // skipped.
        buildToolMesh(m, colours);
        interleave(m, kStockColour, &colours, data);
        gl.glBindBuffer(GL_ARRAY_BUFFER, toolVbo_);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_DYNAMIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, toolIbo_);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                     GL_DYNAMIC_DRAW);
        toolCount_ = static_cast<int>(m.indices.size());
        toolDirty_ = false;
    }
    if (partDirty_) {
        data.clear();
        if (part_)
            for (const auto& t : part_->triangles) {
                // The part's triangles are not indexed: all three corners carry the triangle's own
                // normal, which gives flat shading with sharp edges.
                const Vec3 n = normalized(apt::cross(t[1] - t[0], t[2] - t[0]));
                for (const Vec3& p : t)
                    data.insert(data.end(), {float(p.x), float(p.y), float(p.z), float(n.x), float(n.y), float(n.z),
                                             kNoValue, 0.55f, 0.8f, 0.6f});
            }
        gl.glBindBuffer(GL_ARRAY_BUFFER, partVbo_);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        partCount_ = static_cast<int>(data.size() / kStride);
        partDirty_ = false;
    }

    const QMatrix4x4 view = viewMatrix();
    program_->bind();
    program_->setUniformValue("mvp", projection() * view);
    program_->setUniformValue("turn", view.normalMatrix());
    program_->setUniformValue("tolerance", float(tolerance_));
    program_->setUniformValue("alpha", 1.0f);
    for (int k = 0; k < 4; ++k) gl.glEnableVertexAttribArray(GLuint(k));
    gl.glEnable(GL_DEPTH_TEST);
    // Both sides of a face are drawn, and the fragment shader lights the back as a front.
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    // The stock a little behind the lines drawn on it.
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
    gl.glPolygonOffset(1.0f, 1.0f);
    program_->setUniformValue("useValue", deviationVisible() ? 1.0f : 0.0f);
    for (const Tile& t : tiles_) {
        // A tile whose coarse mesh is missing is drawn in full, so no hole appears while the view
        // moves.
        if (coarse && t.coarseValid && t.coarseUploaded) drawMesh(gl, t.coarseVbo, t.coarseIbo, t.coarseCount);
        else if (t.count) drawMesh(gl, t.vbo, t.ibo, t.count);
    }
    gl.glDisable(GL_POLYGON_OFFSET_FILL);
    program_->setUniformValue("useValue", 0.0f);
    if (pathVisible_ && !pathEnds_.empty()) {
        // Counts the pieces that end at or before the play position; npos shows the whole path.
        // With ends 1, 2, 4, 5 and play vertex 4 the count is 3, and 2 * 3 vertices are drawn.
        const size_t n = playVertex_ == view::ViewModel::npos
                             ? pathEnds_.size()
                             : static_cast<size_t>(std::upper_bound(pathEnds_.begin(), pathEnds_.end(), playVertex_) -
                                                   pathEnds_.begin());
        gl.glBindBuffer(GL_ARRAY_BUFFER, pathVbo_);
        const GLsizei stride = kStride * sizeof(float);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        gl.glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        gl.glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(7 * sizeof(float)));
        gl.glDrawArrays(GL_LINES, 0, GLsizei(2 * n));
    }
    if (toolCount_) drawMesh(gl, toolVbo_, toolIbo_, toolCount_);
    if (part_ && partVisible_ && partCount_) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The translucent part comes last, over the finished opaque picture. It is still hidden
        // behind nearer material, but writes no depth, so its own faces do not hide one another.
        gl.glDepthMask(GL_FALSE);
        program_->setUniformValue("alpha", 0.3f);
        drawMesh(gl, partVbo_, 0, partCount_);
        gl.glDepthMask(GL_TRUE);
        gl.glDisable(GL_BLEND);
    }
    for (int k = 0; k < 4; ++k) gl.glDisableVertexAttribArray(GLuint(k));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    program_->release();
    gl.glDisable(GL_DEPTH_TEST);
    // Waits until the drawing is really done; otherwise the time would cover little more than
    // handing over the commands.
    gl.glFinish();
    frameMs_ = clock.nsecsElapsed() / 1e6;
}

void StockView::drawOverlay(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t k = 0; k < markers_.size(); ++k) {
        const QPointF q = project(markers_[k].where);
        const bool selected = static_cast<int>(k) == selectedMarker_;
        p.setPen(QPen(selected ? Qt::black : Qt::white, selected ? 3 : 1.5));
        p.setBrush(markers_[k].colour);
        p.drawEllipse(q, selected ? 8 : 6, selected ? 8 : 6);
    }
    const auto rows = legend();
    if (rows.empty()) return;
    const QFontMetrics fm(p.font());
    int w = 0;
    for (const auto& r : rows) w = std::max(w, fm.horizontalAdvance(r.second));
    const int lineH = fm.height() + 2;
    // The box ends 10 pixels from the right edge. Its width is the longest text plus 24 pixels for
    // the colour square and 6 of margin.
    QRect box(width() - w - 40, 10, w + 30, lineH * int(rows.size()) + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRect(box);
    int y = box.top() + 4;
    for (const auto& [colour, text] : rows) {
        p.setBrush(colour);
        p.setPen(Qt::black);
        p.drawRect(box.left() + 6, y + 2, 12, lineH - 6);
        p.drawText(QPoint(box.left() + 24, y + fm.ascent()), text);
        y += lineH;
    }
}

bool StockView::event(QEvent* e) {
    // The view's own keys before the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Accepting the override makes Qt send the key to keyPressEvent() instead of triggering a
        // window shortcut bound to it. The keys listed here must match those handled there.
        if (static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier &&
            ((key >= Qt::Key_0 && key <= Qt::Key_5) || key == Qt::Key_Left || key == Qt::Key_Right ||
             key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Plus || key == Qt::Key_Minus)) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

// An arrow key turns the view by 7.5 degrees. Plus and minus zoom about the middle by 1.25 and
// 0.8, which undo each other. Key 0 fits the view again and keeps its orientation.
void StockView::keyPressEvent(QKeyEvent* e) {
    constexpr double kStep = std::numbers::pi / 24;
    switch (e->key()) {
    case Qt::Key_1: setPreset(view::ViewPreset::Top); break;
    case Qt::Key_2: setPreset(view::ViewPreset::Front); break;
    case Qt::Key_3: setPreset(view::ViewPreset::Side); break;
    case Qt::Key_4: setPreset(view::ViewPreset::Iso); break;
    case Qt::Key_5: setPreset(view::ViewPreset::Lathe); break;
    case Qt::Key_0: autoFit_ = true; fitAll(); break;
    case Qt::Key_Left: rotate(-kStep, 0); break;
    case Qt::Key_Right: rotate(kStep, 0); break;
    case Qt::Key_Up: rotate(0, -kStep); break;
    case Qt::Key_Down: rotate(0, kStep); break;
    case Qt::Key_Plus: zoom(1.25, QPointF(width() / 2.0, height() / 2.0)); break;
    case Qt::Key_Minus: zoom(0.8, QPointF(width() / 2.0, height() / 2.0)); break;
    default: QWidget::keyPressEvent(e);
    }
}

void StockView::mousePressEvent(QMouseEvent* e) {
    pressAt_ = lastAt_ = e->position();
    dragButton_ = e->button();
    dragged_ = false;
}

void StockView::mouseMoveEvent(QMouseEvent* e) {
    if (dragButton_ == Qt::NoButton) return;
    const QPointF d = e->position() - lastAt_;
    lastAt_ = e->position();
    // Movements under 4 pixels still count as a click. lastAt_ has already been moved on, so the
    // view does not jump when the drag begins.
    if (!dragged_ && (e->position() - pressAt_).manhattanLength() < 4) return;
    dragged_ = true;
    if (dragButton_ == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier)) {
        // A hundred pixels turn the view by one radian, about 57 degrees.
        rotate(d.x() * 0.01, d.y() * 0.01);
    } else {
        // The centre moves against the mouse, so the stock follows the hand. Dividing by the scale
        // and turning back into model space keeps the grabbed point under the cursor.
        const QVector3D shift =
            rotation_.conjugated().rotatedVector(QVector3D(float(-d.x() / scale_), float(d.y() / scale_), 0));
        centre_ = centre_ + Vec3{shift.x(), shift.y(), shift.z()};
        autoFit_ = false;
        moving();
        redraw();
    }
}

void StockView::mouseReleaseEvent(QMouseEvent* e) {
    // A click without a drag picks a mark. The mark is selected before the signal goes out, so
    // receivers already see the new selection; a click beside the marks leaves the old one.
    if (!dragged_ && dragButton_ == Qt::LeftButton) {
        const int m = markerAt(e->position());
        if (m >= 0) {
            setSelectedMarker(m);
            emit markerClicked(m);
        }
    }
    dragButton_ = Qt::NoButton;
}

void StockView::wheelEvent(QWheelEvent* e) {
    // The exponent makes equal and opposite scrolling cancel out and suits the small steps of
    // touchpads. An ordinary wheel notch of 120 gives a factor of about 1.2.
    zoom(std::pow(1.0015, e->angleDelta().y()), e->position());
}

}  // namespace zeftran::simview
