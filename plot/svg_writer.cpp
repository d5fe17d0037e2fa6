#include "plot/svg_writer.h"

#include <charconv>
#include <cmath>

#include "plot/voice_colours.h"

namespace sonavel {
namespace {

// Fixed decimals whatever the locale.
void AppendNumber(std::string& out, double value, int decimals) {
  char buffer[64];
  if (!std::isfinite(value)) value = 0.0;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // "-0.00" reads as a fault to a person checking the file.
  if (text.find_first_not_of("-0.") == std::string_view::npos && text.starts_with('-')) text.remove_prefix(1);
  out += text;
}

void AppendAttribute(std::string& out, std::string_view name, double value, int decimals = 2) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendNumber(out, value, decimals);
  out += '"';
}

void AppendColour(std::string& out, Rgb colour) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '#';
  for (std::uint8_t byte : {colour.Red, colour.Green, colour.Blue}) {
    out += Hex[byte >> 4];
    out += Hex[byte & 15];
  }
}

void AppendKeys(std::string& out, const PitchScene& scene) {
  const double right = scene.ColumnX.back();
  out += "<g class=\"keys\" stroke-width=\"1\">\n";
  for (const KeyLine& key : scene.Keys) {
    out += key.Key % 12 == 0 ? "<line stroke=\"#c8c8c8\"" : "<line stroke=\"#ececec\"";
    AppendAttribute(out, "x1", scene.PlotLeft);
    AppendAttribute(out, "y1", scene.Y(key.Cents));
    AppendAttribute(out, "x2", right);
    AppendAttribute(out, "y2", scene.Y(key.Cents));
    out += "/>\n";
  }
  out += "</g>\n<g class=\"names\" font-family=\"sans-serif\" font-size=\"9\" fill=\"#606060\" text-anchor=\"end\">\n";
  for (const KeyLine& key : scene.Keys) {
    if (!scene.Named(key)) continue;
    out += "<text";
    AppendAttribute(out, "x", scene.PlotLeft - 4.0);
    AppendAttribute(out, "y", scene.Y(key.Cents) + 3.0);
    out += '>';
    out += key.Name;
    out += "</text>\n";
  }
  out += "</g>\n";
}

void AppendMark(std::string& out, const PitchMark& mark, const PitchScene& scene) {
  out += mark.Glide ? "<line class=\"glide" : "<line class=\"note";
  out += mark.Muted ? " muted\"" : "\"";
  out += " stroke=\"";
  AppendColour(out, VoiceColour(mark.Voice));
  out += '"';
  if (mark.Muted) AppendAttribute(out, "stroke-opacity", MutedOpacity);
  AppendAttribute(out, "x1", scene.ColumnX[mark.Column]);
  AppendAttribute(out, "y1", scene.Y(mark.Cents));
  AppendAttribute(out, "x2", scene.ColumnX[mark.EndColumn]);
  AppendAttribute(out, "y2", scene.Y(mark.EndCents));
  out += " data-voice=\"" + std::to_string(mark.Voice) + "\" data-column=\"" + std::to_string(mark.Column + 1) + '"';
  AppendAttribute(out, "data-cents", mark.Cents, 3);
  if (mark.Glide) AppendAttribute(out, "data-end-cents", mark.EndCents, 3);
  out += "/>\n";
}

void AppendPoint(std::string& out, const LatticeScene& scene, const LatticePoint& p, bool sounding) {
  out += sounding ? "<circle class=\"sounding\" fill=\"#1f77b4\"" : "<circle class=\"tablature\" fill=\"#d0d0d0\"";
  AppendAttribute(out, "cx", scene.X(p));
  AppendAttribute(out, "cy", scene.Y(p));
  AppendAttribute(out, "r", scene.Unit * (sounding ? 0.16 : 0.1));
  out += " data-fifths=\"" + std::to_string(p.Fifths) + "\" data-thirds=\"" + std::to_string(p.Thirds) + "\"/>\n";
  if (!scene.Named()) return;
  out += sounding ? "<text fill=\"#202020\"" : "<text fill=\"#a0a0a0\"";
  AppendAttribute(out, "x", scene.X(p) + scene.Unit * 0.2);
  AppendAttribute(out, "y", scene.Y(p) - scene.Unit * 0.2);
  out += ">" + XmlEscaped(LatticeName(p)) + "</text>\n";
}

// The opening of a picture: its size, its title and a white background.
std::string DocumentHead(double width, double height, std::string_view title) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  AppendAttribute(out, "width", width);
  AppendAttribute(out, "height", height);
  out += " viewBox=\"0 0 ";
  AppendNumber(out, width, 2);
  out += ' ';
  AppendNumber(out, height, 2);
  out += "\">\n<title>" + XmlEscaped(title) + "</title>\n";
  out += "<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  return out;
}

}  // namespace

std::string LatticeSvg(const LatticeScene& scene, std::string_view title) {
  std::string out = DocumentHead(scene.Width, scene.Height, title);
  out += "<g class=\"links\" stroke=\"#1f77b4\" stroke-width=\"2\">\n";
  for (const auto& [a, b] : scene.Links) {
    out += "<line";
    AppendAttribute(out, "x1", scene.X(a));
    AppendAttribute(out, "y1", scene.Y(a));
    AppendAttribute(out, "x2", scene.X(b));
    AppendAttribute(out, "y2", scene.Y(b));
    out += "/>\n";
  }
  out += "</g>\n<g class=\"points\" font-family=\"sans-serif\" font-size=\"11\">\n";
  for (const LatticePoint& p : scene.Background) AppendPoint(out, scene, p, false);
  for (const LatticePoint& p : scene.Sounding) AppendPoint(out, scene, p, true);
  out += "</g>\n</svg>\n";
  return out;
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PitchSvg(const PitchPicture& picture, const PitchScene& scene, std::string_view title) {
  std::string out = DocumentHead(scene.Width, scene.Height, title);
  AppendKeys(out, scene);
  out += "<g class=\"notes\" stroke-linecap=\"butt\"";
  AppendAttribute(out, "stroke-width", scene.BarThickness);
  out += ">\n";
  for (const PitchMark& mark : picture.Marks) AppendMark(out, mark, scene);
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace sonavel
