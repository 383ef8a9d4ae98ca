// Writes a toolpath picture as SVG text or as a PNG image.
#pragma once

#include <string>

#include "files/ReplaceFile.h"
#include "plot/PlotScene.h"

class QImage;

namespace zeftran::plot {

// The SVG document of the scene: one group per view holding one group per
// layer ("top-rapid", "top-feed-1", "top-holes-1", "top-axes", ...), then the
// "title", "legend", "extents" and "scale-bar" groups.
std::string renderSvg(const PlotScene& scene);
// Each file is replaced whole or not at all (see files::ReplaceFile).
bool writeSvg(const PlotScene& scene, const std::string& path, std::string& error,
              files::InPlace inPlace = files::InPlace::Refuse);

// The scene painted with QPainter at its page size. Needs a QGuiApplication
// (fonts).
QImage renderImage(const PlotScene& scene);
bool writePng(const PlotScene& scene, const std::string& path, std::string& error,
              files::InPlace inPlace = files::InPlace::Refuse);

}  // namespace zeftran::plot
