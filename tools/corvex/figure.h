// A small line and bar chart, drawn as SVG and (when the tool is built with
// cairo) as PNG, for corvex analyze. Data coordinates; an axis may be
// logarithmic. One figure may hold several series, each with its name in
// the legend, and panels under its plot that share its x axis.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace corvex::cli {

struct Series {
  std::string name;
  std::vector<double> x, y;
  bool bars = false;  // vertical bars from the bottom of the plot instead of a line
};

// A plot under the figure's own, on the same x axis: its own value axis,
// series and note (drawn above it).
struct Panel {
  std::string yLabel;
  double yMin = 0, yMax = 1;
  std::vector<Series> series;
  std::string note;
};

struct Figure {
  std::string title;
  std::string xLabel, yLabel;
  bool logX = false;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  std::vector<Series> series;
  std::string note;  // under the title, e.g. what the range cuts off
  std::vector<Panel> below;
};

std::string FigureSvg(const Figure& f);
Error WriteSvg(const Figure& f, const std::string& path);

// True when this build can write PNG (cairo was found at configure time).
bool CanWritePng();
Error WritePng(const Figure& f, const std::string& path);

// Frees the caches cairo and its font library keep for the process; call
// once after the last WritePng (leak checkers count them otherwise).
void FinishPng();

}  // namespace corvex::cli
