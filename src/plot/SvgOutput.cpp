// The scene as an SVG document, written as text.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plot/PlotOutput.h"

namespace zeftran::plot {

namespace {

// Writes a plot scene into one string of SVG and, on request, stores that string as a file.
// `renderSvg` gives the scene to a temporary `SvgBuilder`, whose methods append to one shared
// buffer, so the order of their calls is the order of the elements and therefore what is painted
// over what. The page and the clip rectangles come first, then each view with its layers, then the
// decor of the scene itself. Text from the scene's title and decor goes through `appendEscaped`,
// and coordinates through `number`, which gives them all the same count of decimals.
constexpr size_t kPointsPerPath = 4000;

void appendColour(std::string& out, uint32_t c) {
    static const char hex[] = "0123456789abcdef";
    out += '#';
    // Takes the low 24 bits as six hex digits, highest first, and ignores the top byte. Leading
    // zeros stay: 0x0080ff gives "#0080ff".
    for (int shift = 20; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xf];
}

// XML text: markup characters escaped; control characters and bytes that are
// not UTF-8 become "?", so that any APT text gives a well-formed document.
void appendEscaped(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A tab passes, but a line break is a control character here and becomes "?".
            default: out += (c < 0x20 && c != '\t') || c == 0x7f ? '?' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        // The length is tested before the loop reads ahead, so a sequence cut off by the end of
        // the text fails without a read past it.
        bool ok = n > 0 && i + n <= s.size();
        for (size_t j = 1; ok && j < n; ++j)
            ok = (static_cast<unsigned char>(s[i + j]) & 0xc0) == 0x80;
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // Only the lead byte is given up and the bytes after it are looked at anew: 0xe2
            // followed by "AB" gives "?AB", not a single "?".
            out += '?';
            ++i;
        }
    }
}

class SvgBuilder {
public:
    // The scene is held by reference and must outlive the builder. Full detail writes two
    // decimals, otherwise one, which keeps the document shorter.
    explicit SvgBuilder(const PlotScene& scene)
        : scene_(scene), decimals_(scene.fullDetail ? 2 : 1) {}

    std::string build() {
        out_.reserve(1 << 16);
        out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
        out_ += std::to_string(scene_.width) + "\" height=\"" + std::to_string(scene_.height);
        out_ += "\" viewBox=\"0 0 " + std::to_string(scene_.width) + " " + std::to_string(scene_.height);
        out_ += "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n<title>";
        appendEscaped(out_, scene_.title);
        out_ += "</title>\n<rect id=\"page\" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
        out_ += "<defs>\n";
        // The ids made here are those that `view` refers to as "url(#clip-...)", so both places
        // must build the name alike.
        for (const View& v : scene_.views) {
            out_ += "<clipPath id=\"clip-" + v.name + "\"><rect";
            attr("x", v.clipOrigin.x);
            attr("y", v.clipOrigin.y);
            attr("width", v.clipSize.x);
            attr("height", v.clipSize.y);
            out_ += "/></clipPath>\n";
        }
        out_ += "</defs>\n";
        for (const View& v : scene_.views) view(v);
        decorGroups(scene_.decor, [](const std::string&) { return true; });
        out_ += "</svg>\n";
        // The buffer is moved out, so a builder is good for one call of `build`.
        return std::move(out_);
    }

private:
    void number(double v) { appendNumber(out_, v, decimals_); }
    void attr(const char* name, double v) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        number(v);
        out_ += '"';
    }

    void view(const View& v) {
        out_ += "<g id=\"view-" + v.name + "\">\n";
        // SVG paints in document order: frames and extents go beneath the paths, and the rest of
        // the decor goes over them. The second call takes the exact complement, so no decor item
        // is lost or drawn twice.
        auto below = [](const std::string& g) {
            return g.ends_with("-frame") || g.ends_with("-extents");
        };
        decorGroups(v.decor, below);
        // The clip is set on the group of the layers alone; decor of the view may reach outside
        // the clip rectangle.
        out_ += "<g id=\"" + v.name + "-paths\" clip-path=\"url(#clip-" + v.name + ")\">\n";
        for (const Layer& l : v.layers) layer(l);
        out_ += "</g>\n";
        decorGroups(v.decor, [&](const std::string& g) { return !below(g); });
        out_ += "</g>\n";
    }

    void layer(const Layer& l) {
        // A layer with nothing to draw leaves no empty group behind.
        if (l.runs.empty() && l.circles.empty()) return;
        out_ += "<g id=\"" + l.id + "\" class=\"" + l.cls + "\" fill=\"none\" stroke=\"";
        appendColour(out_, l.colour);
        out_ += "\"";
        attr("stroke-width", l.width);
        if (l.dashed) out_ += " stroke-dasharray=\"6 4\"";
        out_ += " stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
        // Points written to the open path element; 0 also means that no element is open. That
        // holds because a run that is written adds at least two.
        size_t inPath = 0;
        for (size_t r = 0; r < l.runs.size(); ++r) {
            size_t b = l.runs[r], e = l.runEnd(r);
            // A single point makes no line, so such a run is passed over before any path is opened
            // for it.
            if (e - b < 2) continue;
            if (inPath == 0) out_ += "<path d=\"";
            out_ += 'M';
            number(l.points[b].x);
            out_ += ' ';
            number(l.points[b].y);
            out_ += 'L';
            for (size_t i = b + 1; i < e; ++i) {
                if (i > b + 1) out_ += ' ';
                number(l.points[i].x);
                out_ += ' ';
                number(l.points[i].y);
            }
            inPath += e - b;
            // Several runs share one element until the limit is reached. A run is not split, so an
            // element can exceed the limit: two runs of 3000 points make one path of 6000.
            if (inPath >= kPointsPerPath) {
                out_ += "\"/>\n";
                inPath = 0;
            }
        }
        // Closes the element that the last runs left below the limit.
        if (inPath > 0) out_ += "\"/>\n";
        for (const Circle& c : l.circles) {
            out_ += "<circle";
            attr("cx", c.centre.x);
            attr("cy", c.centre.y);
            attr("r", c.radius);
            out_ += "/>\n";
        }
        out_ += "</g>\n";
    }

    // The decor items of each group whose name `pick` accepts, a group per
    // name in the order of first appearance.
    template <class Pick>
    void decorGroups(const std::vector<Decor>& items, Pick pick) {
        // Items of one group need not be neighbours: the groups a, b, a come out as a with the
        // first and third item, then b. Within a group the items keep their order.
        std::vector<std::string> groups;
        for (const Decor& d : items)
            if (pick(d.group) && std::find(groups.begin(), groups.end(), d.group) == groups.end())
                groups.push_back(d.group);
        for (const std::string& g : groups) {
            out_ += "<g id=\"" + g + "\">\n";
            for (const Decor& d : items)
                if (d.group == g) decor(d);
            out_ += "</g>\n";
        }
    }

    void paint(const Decor& d, bool stroke) {
        out_ += " fill=\"";
        // "none" is written out because SVG fills a shape with black when no fill is given.
        if (d.filled) appendColour(out_, d.fill);
        else out_ += "none";
        out_ += '"';
        if (stroke) {
            out_ += " stroke=\"";
            appendColour(out_, d.stroke);
            out_ += '"';
            attr("stroke-width", d.width);
            if (d.dashed) out_ += " stroke-dasharray=\"4 3\"";
        }
    }

    void decor(const Decor& d) {
        // The meaning of `b` depends on the type: the size of a rectangle, the far end of a line,
        // and in its x alone the radius of a circle.
        switch (d.type) {
        case Decor::Type::Rect:
            out_ += "<rect";
            attr("x", d.a.x);
            attr("y", d.a.y);
            attr("width", d.b.x);
            attr("height", d.b.y);
            paint(d, true);
            out_ += "/>\n";
            break;
        case Decor::Type::Line:
            out_ += "<line";
            attr("x1", d.a.x);
            attr("y1", d.a.y);
            attr("x2", d.b.x);
            attr("y2", d.b.y);
            paint(d, true);
            out_ += "/>\n";
            break;
        case Decor::Type::Circle:
            out_ += "<circle";
            attr("cx", d.a.x);
            attr("cy", d.a.y);
            attr("r", d.b.x);
            paint(d, true);
            out_ += "/>\n";
            break;
        case Decor::Type::Text:
            out_ += "<text";
            attr("x", d.a.x);
            attr("y", d.a.y);
            attr("font-size", d.size);
            // Any other anchor writes no attribute, which in SVG means that the text starts at x.
            if (d.anchor == 1) out_ += " text-anchor=\"middle\"";
            if (d.anchor == 2) out_ += " text-anchor=\"end\"";
            if (d.bold) out_ += " font-weight=\"bold\"";
            out_ += " fill=\"";
            // Glyphs are painted by their fill, so the text's colour, kept in `stroke`, is written
            // as the fill and `paint` is not used.
            appendColour(out_, d.stroke);
            out_ += "\">";
            appendEscaped(out_, d.text);
            out_ += "</text>\n";
            break;
        }
    }

    const PlotScene& scene_;
    int decimals_;
    std::string out_;
};

}  // namespace

std::string renderSvg(const PlotScene& scene) { return SvgBuilder(scene).build(); }

bool writeSvg(const PlotScene& scene, const std::string& path, std::string& error, files::InPlace inPlace) {
    // The document is complete in memory before the file is touched. `error` is set only on
    // failure and otherwise keeps what it held.
    const files::FileError failed = files::writeWholeFile(path, renderSvg(scene), inPlace);
    if (failed) error = files::describe(failed, path);
    return !failed;
}

}  // namespace zeftran::plot
