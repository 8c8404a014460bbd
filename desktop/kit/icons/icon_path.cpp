#include "desktop/kit/icons/icon_path.h"

#include <QTransform>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace halvorune::desktop::kit {

namespace {

using std::numbers::pi;

struct Arc {
    QPointF radii;
    double rotation_degrees = 0;
    bool large = false;
    bool sweep = false;
    QPointF end;
};

double angle_between(QPointF from, QPointF to) {
    return std::atan2(from.x() * to.y() - from.y() * to.x(), QPointF::dotProduct(from, to));
}

// Works where the ellipse is the unit circle, and draws one cubic curve for each quarter turn.
void add_arc(QPainterPath& path, QPointF start, const Arc& arc) {
    if (start == arc.end) return;
    if (arc.radii.x() == 0 || arc.radii.y() == 0) {
        path.lineTo(arc.end);
        return;
    }
    const QPointF middle = (start + arc.end) / 2;
    QTransform to_path;
    to_path.translate(middle.x(), middle.y()).rotate(arc.rotation_degrees);
    const QPointF half_chord = to_path.inverted().map(start);

    const QPointF radii(std::abs(arc.radii.x()), std::abs(arc.radii.y()));
    QPointF from(half_chord.x() / radii.x(), half_chord.y() / radii.y());
    const double growth =
        std::max(std::hypot(from.x(), from.y()), 1.0);  // Radii too small to span the chord.
    from /= growth;
    to_path.scale(radii.x() * growth, radii.y() * growth);

    const double side = arc.large == arc.sweep ? -1 : 1;
    const double distance = std::sqrt(std::max(0.0, 1 / QPointF::dotProduct(from, from) - 1));
    const QPointF centre = side * distance * QPointF(from.y(), -from.x());
    to_path.translate(centre.x(), centre.y());

    const double first_angle = angle_between({1, 0}, from - centre);
    double turn = angle_between(from - centre, -from - centre);
    if (arc.sweep && turn < 0) turn += 2 * pi;
    if (!arc.sweep && turn > 0) turn -= 2 * pi;

    const int segments = static_cast<int>(std::max(1.0, std::ceil(std::abs(turn) / (pi / 2) - 1e-9)));
    const double step = turn / segments;
    const double handle = 4.0 / 3 * std::tan(step / 4);
    const auto point = [&](double angle, double along_tangent) {
        return to_path.map(QPointF(std::cos(angle) - along_tangent * std::sin(angle),
                                   std::sin(angle) + along_tangent * std::cos(angle)));
    };
    for (int i = 0; i < segments; ++i) {
        const double angle = first_angle + i * step;
        path.cubicTo(point(angle, handle), point(angle + step, -handle), point(angle + step, 0));
    }
}

// The words of the language. A failed read gives 0 and is remembered.
class Tokens {
public:
    explicit Tokens(std::string_view text) : rest_(text) {}

    bool failed() const { return failed_; }
    bool at_end() { return !peek(); }
    bool at_number() {
        return std::string_view("+-.0123456789").find(peek().value_or(' ')) != std::string_view::npos;
    }

    char character() {
        const std::optional<char> next = peek();
        if (next) rest_.remove_prefix(1);
        return next.value_or(' ');
    }

    bool flag() {
        const char digit = character();
        failed_ |= digit != '0' && digit != '1';
        return digit == '1';
    }

    double number() {
        failed_ |= !at_number() || rest_.starts_with("+-");
        if (rest_.starts_with('+')) rest_.remove_prefix(1);  // Which from_chars does not take.
        double value = 0;
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        rest_.remove_prefix(end - rest_.data());
        failed_ |= error != std::errc() || !std::isfinite(value);
        return failed_ ? 0 : value;
    }

    QPointF pair() { return QPointF{number(), number()}; }

private:
    std::optional<char> peek() {
        rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t\n\r,"), rest_.size()));
        return rest_.empty() ? std::nullopt : std::optional(rest_.front());
    }

    std::string_view rest_;
    bool failed_ = false;
};

class Parser {
public:
    explicit Parser(std::string_view text) : tokens_(text) {}

    std::optional<QPainterPath> parse() {
        while (!tokens_.at_end()) {
            if (!read_command() || !draw() || tokens_.failed()) return std::nullopt;
        }
        return path_;
    }

private:
    // Further numbers repeat the command, and continue a move as a line.
    bool read_command() {
        previous_ = command_;
        if (tokens_.at_number()) {
            if (command_ == 'M') command_ = 'L';
            return command_ != 'Z';
        }
        const char letter = tokens_.character();
        relative_ = letter >= 'a' && letter <= 'z';
        command_ = relative_ ? static_cast<char>(letter - 'a' + 'A') : letter;
        return true;
    }

    bool draw() {
        switch (command_) {
            case 'M': path_.moveTo(subpath_start_ = current_ = point()); break;
            case 'L': line_to(point()); break;
            case 'H': line_to({origin().x() + tokens_.number(), current_.y()}); break;
            case 'V': line_to({current_.x(), origin().y() + tokens_.number()}); break;
            case 'C': cubic(point()); break;
            case 'S': cubic(reflection(previous_ == 'C' || previous_ == 'S')); break;
            case 'Q': quadratic(point()); break;
            case 'T': quadratic(reflection(previous_ == 'Q' || previous_ == 'T')); break;
            case 'A': arc(); break;
            case 'Z':
                path_.closeSubpath();
                current_ = subpath_start_;
                break;
            default: return false;
        }
        return true;
    }

    QPointF origin() const { return relative_ ? current_ : QPointF(); }
    QPointF point() { return origin() + tokens_.pair(); }
    QPointF reflection(bool follows_curve) const {
        return follows_curve ? 2 * current_ - control_ : current_;
    }

    void line_to(QPointF end) { path_.lineTo(current_ = end); }

    void cubic(QPointF first_control) {
        control_ = point();
        current_ = point();
        path_.cubicTo(first_control, control_, current_);
    }

    void quadratic(QPointF control) {
        control_ = control;
        current_ = point();
        path_.quadTo(control_, current_);
    }

    void arc() {
        const Arc shape{tokens_.pair(), tokens_.number(), tokens_.flag(), tokens_.flag(), point()};
        add_arc(path_, current_, shape);
        current_ = shape.end;
    }

    Tokens tokens_;
    QPainterPath path_;
    QPointF current_;
    QPointF subpath_start_;
    QPointF control_;     // The last control point of the last curve.
    char command_ = ' ';  // In upper case.
    char previous_ = ' ';
    bool relative_ = false;
};

}  // namespace

std::optional<QPainterPath> icon_path(std::string_view text) {
    return Parser(text).parse();
}

}  // namespace halvorune::desktop::kit
