// Build-time generator: compresses every file of the built page with Brotli
// into a C++ table (see host/embedded.hpp) and draws the 32 × 32 window icon.
// When the page has not been built it embeds a small stand-in page instead, so
// the backend always builds.
//
// usage: brivel_embed_tool <dist-dir> <output.cpp>
#include <brotli/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kStandInPage = R"(<!doctype html>
<html lang="id">
<head>
<meta charset="UTF-8">
<title>Brivel — Pembukuan Bisnis</title>
<style>body{font-family:sans-serif;background:#f8fafc;color:#1e293b;display:flex;align-items:center;justify-content:center;height:100vh;margin:0}main{max-width:32rem;text-align:center}</style>
</head>
<body>
<main id="root">
<h1>Brivel — Pembukuan Bisnis</h1>
<p id="not-built">Halaman aplikasi belum dibangun. Jalankan <code>make build</code> lalu buka aplikasi lagi.</p>
</main>
</body>
</html>
)";

std::string compress(const std::string& in) {
  size_t out_size = BrotliEncoderMaxCompressedSize(in.size());
  if (out_size == 0) out_size = in.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

void write_bytes(std::ostream& os, const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    os << "0x" << kHex[c >> 4] << kHex[c & 15] << ',';
    if (i % 24 == 23) os << '\n';
  }
  if (bytes.empty()) os << "0";
}

// ---- window icon: the brand mark (blue rounded square, white "B" strokes) ----

struct P {
  double x, y;
};

double seg_dist(P p, P a, P b) {
  double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
  double t = std::clamp((vx * wx + vy * wy) / (vx * vx + vy * vy), 0.0, 1.0);
  double dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

// Right half of a circle, from its top to its bottom.
double right_arc_dist(P p, P c, double r) {
  if (p.x >= c.x) return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r);
  return std::min(std::hypot(p.x - c.x, p.y - (c.y - r)), std::hypot(p.x - c.x, p.y - (c.y + r)));
}

bool in_stroke(P p) {  // 48-unit grid, stroke width 4, round caps
  const double h = 2.0;
  return seg_dist(p, {17, 12}, {17, 36}) <= h || seg_dist(p, {17, 12}, {27, 12}) <= h ||
         seg_dist(p, {17, 24}, {28, 24}) <= h || seg_dist(p, {17, 36}, {28, 36}) <= h ||
         right_arc_dist(p, {27, 18}, 6) <= h || right_arc_dist(p, {28, 30}, 6) <= h;
}

bool in_square(P p) {  // 48 × 48, corner radius 10
  const double r = 10;
  double cx = std::clamp(p.x, r, 48 - r), cy = std::clamp(p.y, r, 48 - r);
  return std::hypot(p.x - cx, p.y - cy) <= r && p.x >= 0 && p.x <= 48 && p.y >= 0 && p.y <= 48;
}

std::string draw_icon() {
  const int size = 32, ss = 8;
  const double blue[3] = {37, 99, 235};
  std::string px;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int square = 0, stroke = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          P p{(x + (sx + 0.5) / ss) * 48.0 / size, (y + (sy + 0.5) / ss) * 48.0 / size};
          if (!in_square(p)) continue;
          ++square;
          if (in_stroke(p)) ++stroke;
        }
      }
      double cover = double(square) / (ss * ss);
      for (int c = 0; c < 3; ++c) {
        double v = square == 0 ? 0 : (stroke * 255.0 + (square - stroke) * blue[c]) / square;
        px += static_cast<char>(static_cast<unsigned char>(std::lround(v)));
      }
      px += static_cast<char>(static_cast<unsigned char>(std::lround(cover * 255)));
    }
  }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brivel_embed_tool <dist-dir> <output.cpp>" << std::endl;
    return 2;
  }
  const fs::path dist = argv[1];
  std::vector<std::pair<std::string, std::string>> files;  // path, plain bytes
  bool built = fs::is_directory(dist) && fs::exists(dist / "index.html");
  try {
    if (built) {
      for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (!e.is_regular_file()) continue;
        std::string key = "/" + fs::relative(e.path(), dist).generic_string();
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        files.emplace_back(key, ss.str());
      }
    } else {
      std::cerr << "brivel_embed_tool: no built page in " << dist.string()
                << "; embedding the stand-in page (run the page build, then rebuild)" << std::endl;
      files.emplace_back("/index.html", kStandInPage);
    }
    std::sort(files.begin(), files.end());

    std::ostringstream os;
    os << "// Generated by brivel_embed_tool; do not edit.\n#include \"host/embedded.hpp\"\n\n"
       << "namespace brivel::embedded {\nnamespace {\n";
    std::vector<size_t> sizes;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string packed = compress(files[i].second);
      sizes.push_back(packed.size());
      os << "const unsigned char f" << i << "[] = {\n";
      write_bytes(os, packed);
      os << "};\n";
    }
    os << "}  // namespace\n\nconst File kFiles[] = {\n";
    for (size_t i = 0; i < files.size(); ++i) {
      std::string escaped;
      for (char c : files[i].first) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
      }
      os << "  {\"" << escaped << "\", f" << i << ", " << sizes[i] << ", " << files[i].second.size() << "},\n";
    }
    os << "};\nconst std::size_t kFileCount = " << files.size() << ";\n";
    os << "const bool kPageBuilt = " << (built ? "true" : "false") << ";\n";
    os << "const unsigned char kWindowIcon[kWindowIconSize * kWindowIconSize * 4] = {\n";
    write_bytes(os, draw_icon());
    os << "};\n}  // namespace brivel::embedded\n";

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << os.str();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "brivel_embed_tool: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
