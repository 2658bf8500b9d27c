/*
 * Lays out a chart once and draws it through the abstract Canvas, so the SVG and PNG outputs share
 * one geometry. draw paints the background, then the main plot and the panels from top to bottom;
 * for each of them drawPlot turns data into pixels with a Plot and sends lines, boxes and texts to
 * the canvas. One canvas collects SVG text, the other paints a cairo surface that WritePng encodes
 * in memory. Both writers hand their finished bytes to WriteWholeFile.
 */
#include "corvex/figure.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/format.h"
#include "corvex/output_file.h"

#ifdef CORVEX_HAVE_CAIRO
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

namespace corvex::cli {
namespace {

constexpr double kWidth = 720, kHeight = 420;
constexpr double kLeft = 70, kRight = 170, kTop = 40, kBottom = 55;  // margins; the legend sits at the right
constexpr double kPanelGap = 30, kPanelHeight = 160;                // each panel under the plot
const char* const kColours[] = {"#1f5fa8", "#c8511b", "#2e8b3d", "#8a3fa0", "#b8860b", "#17868f", "#a0202f", "#555555"};

using Points = std::vector<std::pair<double, double>>;

// What a figure is drawn on: SVG text or a cairo surface. Pixel
// coordinates; `anchor` is 0 for text starting at x, 0.5 centred, 1 ending.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Line(const Points& points, const char* colour, double width) = 0;
  virtual void Box(double x, double y, double w, double h, const char* colour, bool fill) = 0;
  virtual void Text(double x, double y, const std::string& text, double size, double anchor, const char* colour,
                    bool vertical = false) = 0;
};

// Two panels give 420 + 2 * (30 + 160) = 800 pixels; the kBottom margin of the plain figure ends
// up under the lowest panel.
double figureHeight(const Figure& f) {
  return kHeight + static_cast<double>(f.below.size()) * (kPanelGap + kPanelHeight);
}

// One plot's place on the figure and its value range.
struct Plot {
  const Figure* figure;
  double yMin, yMax, top, bottom;
  // Maps x to the 480 pixels between the margins. On a log axis from 20 to 20000, x = 200 gives t
  // = 1/3 and pixel 70 + 160 = 230. A log axis needs x and both limits above 0, and xMin must
  // differ from xMax. Unlike py, it does not clamp.
  double px(double x) const {
    const Figure& f = *figure;
    const double t = f.logX ? (std::log10(x) - std::log10(f.xMin)) / (std::log10(f.xMax) - std::log10(f.xMin))
                            : (x - f.xMin) / (f.xMax - f.xMin);
    return kLeft + t * (kWidth - kLeft - kRight);
  }
  // Pixel y grows downwards, so the value is subtracted from bottom. Values outside the range are
  // drawn on the plot's edge.
  double py(double y) const {
    const double t = (std::clamp(y, yMin, yMax) - yMin) / (yMax - yMin);
    return bottom - t * (bottom - top);
  }
};

// Tick positions: decades (1, 2, 5 within) on a log axis, else about six steps.
std::vector<double> ticks(double lo, double hi, bool log) {
  std::vector<double> t;
  if (log) {
    // Starts at the decade at or below lo: for lo = 20, d is 10, so 10 is dropped and 20 and 50
    // are kept. The 0.1 % slack keeps a tick that rounding has pushed just past a limit.
    for (double d = std::pow(10, std::floor(std::log10(lo))); d <= hi; d *= 10) {
      for (double m : {1.0, 2.0, 5.0}) {
        if (d * m >= lo * 0.999 && d * m <= hi * 1.001) t.push_back(d * m);
      }
    }
    return t;
  }
  // Rounds a sixth of the range up to 1, 2, 5 or 10 times a power of ten. For 0 to 1, raw is 0.167
  // and mag 0.1, so step becomes 0.2 and the ticks are 0, 0.2 and so on to 1.
  const double raw = (hi - lo) / 6;
  const double mag = std::pow(10, std::floor(std::log10(raw)));
  double step = mag;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * mag) {
      step = m * mag;
      break;
    }
  }
  // Repeated adding leaves small errors: the slack on hi keeps the last tick, and a sum that
  // should be zero is set to 0 so that its label is plain.
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) t.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
  return t;
}

// 2000 becomes "2k" but 1500 stays "1500". Rounding to six decimals hides the error the tick sums
// gather.
std::string tickText(double v) {
  if (std::fabs(v) >= 1000 && std::fmod(v, 1000) == 0) return Sprintf("%dk", static_cast<int64_t>(v / 1000));
  return Sprintf("%v", std::round(v * 1e6) / 1e6);
}

// Paint order matters: the grid lines go first, so that the frame and the series lie over them.
void drawPlot(Canvas& c, const Plot& p, const std::string& yLabel, const std::vector<Series>& series, bool xTickTexts) {
  const Figure& f = *p.figure;
  for (double t : ticks(f.xMin, f.xMax, f.logX)) {
    c.Line({{p.px(t), p.top}, {p.px(t), p.bottom}}, "#dddddd", 1);
    if (xTickTexts) c.Text(p.px(t), p.bottom + 16, tickText(t), 12, 0.5, "#000000");
  }
  for (double t : ticks(p.yMin, p.yMax, false)) {
    c.Line({{kLeft, p.py(t)}, {kWidth - kRight, p.py(t)}}, "#dddddd", 1);
    c.Text(kLeft - 6, p.py(t) + 4, tickText(t), 12, 1, "#000000");
  }
  c.Box(kLeft, p.top, kWidth - kLeft - kRight, p.bottom - p.top, "#444444", false);
  c.Text(16, (p.top + p.bottom) / 2, yLabel, 12, 0.5, "#000000", true);
  for (size_t i = 0; i < series.size(); ++i) {
    const Series& se = series[i];
    // The colours repeat from the ninth series on, and they start again in each panel.
    const char* colour = kColours[i % std::size(kColours)];
    if (se.bars) {
      for (size_t k = 0; k < se.x.size(); ++k) {
        const double x = p.px(se.x[k]), y = p.py(se.y[k]);
        // The bar is 6 pixels wide, centred on x, and reaches from the value down to the bottom,
        // which is where py puts yMin.
        c.Box(x - 3, y, 6, p.py(p.yMin) - y, colour, true);
      }
    } else {
      Points line;
      // x sets the count, so y must hold at least as many values.
      for (size_t k = 0; k < se.x.size(); ++k) line.emplace_back(p.px(se.x[k]), p.py(se.y[k]));
      c.Line(line, colour, 1.6);
    }
    // Legend rows are 18 pixels apart and start 14 below this plot's top: 54, 72 and so on for the
    // main plot.
    const double ly = p.top + 14 + 18 * static_cast<double>(i);
    c.Box(kWidth - kRight + 12, ly - 6, 14, 4, colour, true);
    c.Text(kWidth - kRight + 32, ly, se.name, 12, 0, "#000000");
  }
}

void draw(const Figure& f, Canvas& c) {
  const double middle = (kLeft + kWidth - kRight) / 2;
  c.Box(0, 0, kWidth, figureHeight(f), "#ffffff", true);
  c.Text(middle, 22, f.title, 15, 0.5, "#000000");
  if (!f.note.empty()) c.Text(middle, 35, f.note, 11, 0.5, "#a0202f");
  Plot p{&f, f.yMin, f.yMax, kTop, kHeight - kBottom};
  // Tick texts for x go under the lowest plot alone, as the panels share the axis; here that means
  // a figure without panels.
  drawPlot(c, p, f.yLabel, f.series, f.below.empty());
  for (size_t i = 0; i < f.below.size(); ++i) {
    const Panel& panel = f.below[i];
    // The new Plot is complete before it is assigned, so both uses of p.bottom read the plot
    // above. The main plot ends at 365, which puts the first panel from 395 to 555.
    p = Plot{&f, panel.yMin, panel.yMax, p.bottom + kPanelGap, p.bottom + kPanelGap + kPanelHeight};
    if (!panel.note.empty()) c.Text(middle, p.top - 6, panel.note, 11, 0.5, "#a0202f");
    drawPlot(c, p, panel.yLabel, panel.series, i + 1 == f.below.size());
  }
  // p is now the lowest plot, so the label lands in the bottom margin whatever the number of
  // panels.
  c.Text(middle, p.bottom + 43, f.xLabel, 12, 0.5, "#000000");
}

// Quotes can stay as they are because the result is placed between tags, not inside an attribute.
std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '&') o += "&amp;";
    else o += c;
  }
  return o;
}

class SvgCanvas final : public Canvas {
 public:
  std::string svg;
  void Line(const Points& points, const char* colour, double width) override {
    svg += Sprintf("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"%v\" points=\"", colour, width);
    for (const auto& [x, y] : points) svg += Sprintf("%.1f,%.1f ", x, y);
    svg += "\"/>\n";
  }
  void Box(double x, double y, double w, double h, const char* colour, bool fill) override {
    svg += Sprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" %s=\"%s\"%s/>\n", x, y, w, h,
                   fill ? "fill" : "stroke", colour, fill ? "" : " fill=\"none\"");
  }
  void Text(double x, double y, const std::string& text, double size, double anchor, const char* colour,
            bool vertical) override {
    const char* a = anchor == 0 ? "start" : anchor == 1 ? "end" : "middle";
    svg += Sprintf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"%v\" fill=\"%s\" text-anchor=\"%s\"", x, y, size, colour, a);
    // Turning about (x, y) itself keeps the anchor point where the caller put it.
    if (vertical) svg += Sprintf(" transform=\"rotate(-90 %.1f %.1f)\"", x, y);
    svg += Sprintf(">%s</text>\n", escape(text));
  }
};

}  // namespace

std::string FigureSvg(const Figure& f) {
  SvgCanvas c;
  c.svg = Sprintf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%v\" height=\"%v\" viewBox=\"0 0 %v %v\" "
                  "font-family=\"sans-serif\" font-size=\"12\">\n",
                  kWidth, figureHeight(f), kWidth, figureHeight(f));
  draw(f, c);
  return c.svg + "</svg>\n";
}

Error WriteSvg(const Figure& f, const std::string& path) {
  const std::string svg = FigureSvg(f);
  return WriteWholeFile(path, svg.data(), svg.size());
}

#ifdef CORVEX_HAVE_CAIRO
namespace {

class CairoCanvas final : public Canvas {
 public:
  // The context is borrowed: WritePng creates it, destroys it, and lets the canvas go out of scope
  // first.
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) { cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL); }
  void Line(const Points& points, const char* colour, double width) override {
    // An empty series would otherwise read points[0].
    if (points.empty()) return;
    use(colour);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, points[0].first, points[0].second);
    for (size_t k = 1; k < points.size(); ++k) cairo_line_to(cr_, points[k].first, points[k].second);
    cairo_stroke(cr_);
  }
  void Box(double x, double y, double w, double h, const char* colour, bool fill) override {
    use(colour);
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, x, y, w, h);
    fill ? cairo_fill(cr_) : cairo_stroke(cr_);
  }
  void Text(double x, double y, const std::string& text, double size, double anchor, const char* colour,
            bool vertical) override {
    use(colour);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    // The extents depend on the font size, so they are measured after it is set.
    cairo_text_extents(cr_, text.c_str(), &e);
    cairo_save(cr_);
    // With the origin moved to (x, y) before the turn, the anchor shift below runs along the
    // text's own direction, vertical or not. The restore undoes both for the next call.
    cairo_translate(cr_, x, y);
    if (vertical) cairo_rotate(cr_, -M_PI / 2);
    cairo_move_to(cr_, -anchor * e.x_advance, 0);
    cairo_show_text(cr_, text.c_str());
    cairo_restore(cr_);
  }

 private:
  void use(const char* hex) {
    // Skips the '#': "#c8511b" gives 0xc8511b, split into 200, 81 and 27 and scaled to 0..1.
    const unsigned v = static_cast<unsigned>(std::stoul(hex + 1, nullptr, 16));
    cairo_set_source_rgb(cr_, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
  }
  cairo_t* cr_;
};

}  // namespace

bool CanWritePng() { return true; }

Error WritePng(const Figure& f, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                                        static_cast<int>(figureHeight(f)));
  cairo_t* cr = cairo_create(surface);
  {
    CairoCanvas c(cr);
    draw(f, c);
  }
  // Encoded in memory, then written as every file of the tool is.
  std::string png;
  // Creating the surface needs no check of its own: on failure cairo returns a surface in an error
  // state, and this call reports that status.
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // cairo takes a plain function pointer, so the lambda captures nothing and finds the
        // string through closure.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return Errorf("cannot write %q: %s", path, cairo_status_to_string(status));
  return WriteWholeFile(path, png.data(), png.size());
}
void FinishPng() {
  // cairo goes first, because its cached fonts hold fontconfig objects that FcFini frees.
  cairo_debug_reset_static_data();
  FcFini();
}
#else
void FinishPng() {}
bool CanWritePng() { return false; }
Error WritePng(const Figure&, const std::string& path) { return Errorf("cannot write %q: built without cairo", path); }
#endif

}  // namespace corvex::cli
