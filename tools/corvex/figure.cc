#include "corvex/figure.h"

#include <algorithm>
#include <cmath>
#include <fstream>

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
const char* const kColours[] = {"#1f5fa8", "#c8511b", "#2e8b3d", "#8a3fa0", "#b8860b", "#17868f", "#a0202f", "#555555"};

struct Frame {
  const Figure& f;
  double px(double x) const {
    const double t = f.logX ? (std::log10(x) - std::log10(f.xMin)) / (std::log10(f.xMax) - std::log10(f.xMin))
                            : (x - f.xMin) / (f.xMax - f.xMin);
    return kLeft + t * (kWidth - kLeft - kRight);
  }
  double py(double y) const {
    const double t = (std::clamp(y, f.yMin, f.yMax) - f.yMin) / (f.yMax - f.yMin);
    return kHeight - kBottom - t * (kHeight - kTop - kBottom);
  }
};

// Tick positions: decades (1, 2, 5 within) on a log axis, else about six steps.
std::vector<double> ticks(double lo, double hi, bool log) {
  std::vector<double> t;
  if (log) {
    for (double d = std::pow(10, std::floor(std::log10(lo))); d <= hi; d *= 10) {
      for (double m : {1.0, 2.0, 5.0}) {
        if (d * m >= lo * 0.999 && d * m <= hi * 1.001) t.push_back(d * m);
      }
    }
    return t;
  }
  const double raw = (hi - lo) / 6;
  const double mag = std::pow(10, std::floor(std::log10(raw)));
  double step = mag;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * mag) {
      step = m * mag;
      break;
    }
  }
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) t.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
  return t;
}

std::string tickText(double v) {
  if (std::fabs(v) >= 1000 && std::fmod(v, 1000) == 0) return Sprintf("%dk", static_cast<int64_t>(v / 1000));
  return Sprintf("%v", std::round(v * 1000) / 1000);
}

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

}  // namespace

std::string FigureSvg(const Figure& f) {
  const Frame fr{f};
  std::string s = Sprintf(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%v\" height=\"%v\" viewBox=\"0 0 %v %v\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      kWidth, kHeight, kWidth, kHeight);
  s += Sprintf("<text x=\"%v\" y=\"22\" font-size=\"15\" text-anchor=\"middle\">%s</text>\n",
               (kLeft + kWidth - kRight) / 2, escape(f.title));
  if (!f.note.empty()) {
    s += Sprintf("<text x=\"%v\" y=\"35\" font-size=\"11\" fill=\"#a0202f\" text-anchor=\"middle\">%s</text>\n",
                 (kLeft + kWidth - kRight) / 2, escape(f.note));
  }
  for (double t : ticks(f.xMin, f.xMax, f.logX)) {
    s += Sprintf("<line x1=\"%.1f\" y1=\"%v\" x2=\"%.1f\" y2=\"%v\" stroke=\"#ddd\"/>\n", fr.px(t), kTop, fr.px(t),
                 kHeight - kBottom);
    s += Sprintf("<text x=\"%.1f\" y=\"%v\" text-anchor=\"middle\">%s</text>\n", fr.px(t), kHeight - kBottom + 16,
                 tickText(t));
  }
  for (double t : ticks(f.yMin, f.yMax, false)) {
    s += Sprintf("<line x1=\"%v\" y1=\"%.1f\" x2=\"%v\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", kLeft, fr.py(t),
                 kWidth - kRight, fr.py(t));
    s += Sprintf("<text x=\"%v\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 6, fr.py(t) + 4, tickText(t));
  }
  s += Sprintf("<rect x=\"%v\" y=\"%v\" width=\"%v\" height=\"%v\" fill=\"none\" stroke=\"#444\"/>\n", kLeft, kTop,
               kWidth - kLeft - kRight, kHeight - kTop - kBottom);
  s += Sprintf("<text x=\"%v\" y=\"%v\" text-anchor=\"middle\">%s</text>\n", (kLeft + kWidth - kRight) / 2,
               kHeight - 12, escape(f.xLabel));
  s += Sprintf("<text x=\"16\" y=\"%v\" text-anchor=\"middle\" transform=\"rotate(-90 16 %v)\">%s</text>\n",
               (kTop + kHeight - kBottom) / 2, (kTop + kHeight - kBottom) / 2, escape(f.yLabel));
  for (size_t i = 0; i < f.series.size(); ++i) {
    const Series& se = f.series[i];
    const char* colour = kColours[i % std::size(kColours)];
    if (se.bars) {
      for (size_t k = 0; k < se.x.size(); ++k) {
        const double x = fr.px(se.x[k]), y = fr.py(se.y[k]);
        s += Sprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"6\" height=\"%.1f\" fill=\"%s\"/>\n", x - 3, y,
                     fr.py(f.yMin) - y, colour);
      }
    } else {
      s += Sprintf("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.6\" points=\"", colour);
      for (size_t k = 0; k < se.x.size(); ++k) s += Sprintf("%.1f,%.1f ", fr.px(se.x[k]), fr.py(se.y[k]));
      s += "\"/>\n";
    }
    const double ly = kTop + 14 + 18 * static_cast<double>(i);
    s += Sprintf("<rect x=\"%v\" y=\"%v\" width=\"14\" height=\"4\" fill=\"%s\"/>\n", kWidth - kRight + 12, ly - 6,
                 colour);
    s += Sprintf("<text x=\"%v\" y=\"%v\">%s</text>\n", kWidth - kRight + 32, ly, escape(se.name));
  }
  return s + "</svg>\n";
}

Error WriteSvg(const Figure& f, const std::string& path) {
  const std::string svg = FigureSvg(f);
  return WriteWholeFile(path, svg.data(), svg.size());
}

#ifdef CORVEX_HAVE_CAIRO
bool CanWritePng() { return true; }

Error WritePng(const Figure& f, const std::string& path) {
  const Frame fr{f};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight));
  cairo_t* cr = cairo_create(surface);
  auto colour = [&](const char* hex) {
    const unsigned v = static_cast<unsigned>(std::stoul(hex + 1, nullptr, 16));
    cairo_set_source_rgb(cr, ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
  };
  auto text = [&](double x, double y, const std::string& t, double anchor) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, t.c_str(), &e);
    cairo_move_to(cr, x - anchor * e.x_advance, y);
    cairo_show_text(cr, t.c_str());
  };
  colour("#ffffff");
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_line_width(cr, 1);
  colour("#dddddd");
  for (double t : ticks(f.xMin, f.xMax, f.logX)) {
    cairo_move_to(cr, fr.px(t), kTop);
    cairo_line_to(cr, fr.px(t), kHeight - kBottom);
  }
  for (double t : ticks(f.yMin, f.yMax, false)) {
    cairo_move_to(cr, kLeft, fr.py(t));
    cairo_line_to(cr, kWidth - kRight, fr.py(t));
  }
  cairo_stroke(cr);
  colour("#000000");
  cairo_set_font_size(cr, 12);
  for (double t : ticks(f.xMin, f.xMax, f.logX)) text(fr.px(t), kHeight - kBottom + 16, tickText(t), 0.5);
  for (double t : ticks(f.yMin, f.yMax, false)) text(kLeft - 6, fr.py(t) + 4, tickText(t), 1);
  text((kLeft + kWidth - kRight) / 2, kHeight - 12, f.xLabel, 0.5);
  cairo_save(cr);
  cairo_translate(cr, 20, (kTop + kHeight - kBottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  text(0, 0, f.yLabel, 0.5);
  cairo_restore(cr);
  cairo_set_font_size(cr, 15);
  text((kLeft + kWidth - kRight) / 2, 22, f.title, 0.5);
  if (!f.note.empty()) {
    cairo_set_font_size(cr, 11);
    colour("#a0202f");
    text((kLeft + kWidth - kRight) / 2, 35, f.note, 0.5);
    colour("#000000");
  }
  cairo_set_font_size(cr, 12);
  colour("#444444");
  cairo_rectangle(cr, kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
  cairo_stroke(cr);
  for (size_t i = 0; i < f.series.size(); ++i) {
    const Series& se = f.series[i];
    colour(kColours[i % std::size(kColours)]);
    if (se.bars) {
      for (size_t k = 0; k < se.x.size(); ++k) {
        const double x = fr.px(se.x[k]), y = fr.py(se.y[k]);
        cairo_rectangle(cr, x - 3, y, 6, fr.py(f.yMin) - y);
      }
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, 1.6);
      for (size_t k = 0; k < se.x.size(); ++k) {
        if (k == 0) cairo_move_to(cr, fr.px(se.x[k]), fr.py(se.y[k]));
        else cairo_line_to(cr, fr.px(se.x[k]), fr.py(se.y[k]));
      }
      cairo_stroke(cr);
    }
    const double ly = kTop + 14 + 18 * static_cast<double>(i);
    cairo_rectangle(cr, kWidth - kRight + 12, ly - 6, 14, 4);
    cairo_fill(cr);
    colour("#000000");
    text(kWidth - kRight + 32, ly, se.name, 0);
  }
  // Encoded in memory, then written as every file of the tool is.
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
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
  cairo_debug_reset_static_data();
  FcFini();
}
#else
void FinishPng() {}
bool CanWritePng() { return false; }
Error WritePng(const Figure&, const std::string& path) { return Errorf("cannot write %q: built without cairo", path); }
#endif

}  // namespace corvex::cli
