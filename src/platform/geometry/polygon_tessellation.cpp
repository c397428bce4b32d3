#include "platform/geometry/polygon_tessellation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>

namespace vantric::platform::geometry {

namespace {

// A vertex of the ring being clipped: a circular doubly-linked list over `Arena`.
struct Node {
    std::uint32_t i = 0;  // index of the point in the caller's numbering
    double x = 0;
    double y = 0;
    Node* prev = nullptr;
    Node* next = nullptr;
    bool steiner = false;  // a one-point hole that must not be filtered away
    // Large rings: the point's place on a Morton curve over the ring's box, and its neighbours in that
    // order, so that an ear test looks only at the points near the ear instead of the whole ring.
    std::uint32_t z = 0;
    Node* prev_z = nullptr;
    Node* next_z = nullptr;
};

class Clipper {
public:
    explicit Clipper(std::vector<std::uint32_t>& out) : out_(out) {}

    // Ring of one contour, ordered so that its signed area is positive (outer) or negative (hole).
    Node* ring(std::span<const Point2> points, std::uint32_t first_index, bool positive) {
        Node* last = nullptr;
        bool keep = (twice_signed_area(points) > 0) == positive;
        std::size_t n = points.size();
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t j = keep ? k : n - 1 - k;
            last = insert(first_index + static_cast<std::uint32_t>(j), points[j][0], points[j][1], last);
        }
        if (last != nullptr && equals(last, last->next)) {
            Node* next = last->next;
            remove(last);
            last = next;
        }
        return last;
    }

    void run(Node* outer, std::vector<Node*> holes) {
        if (outer == nullptr || outer->next == outer->prev) return;
        if (!holes.empty()) outer = eliminate_holes(outer, std::move(holes));
        // Past a few dozen points the ear tests go through the Morton order, which keeps a large polygon
        // near linear instead of quadratic.
        hashed_ = false;
        std::size_t count = 0;
        double x0 = outer->x, x1 = outer->x, y0 = outer->y, y1 = outer->y;
        const Node* p = outer;
        do {
            x0 = std::min(x0, p->x), x1 = std::max(x1, p->x), y0 = std::min(y0, p->y), y1 = std::max(y1, p->y);
            ++count;
            p = p->next;
        } while (p != outer);
        const double extent = std::max(x1 - x0, y1 - y0);
        if (count > 80 && extent > 0 && std::isfinite(extent)) {
            hashed_ = true;
            min_x_ = x0, min_y_ = y0;
            inv_size_ = 32767.0 / extent;
        }
        clip(outer, 0);
    }

private:
    Node* insert(std::uint32_t i, double x, double y, Node* last) {
        Node& p = arena_.emplace_back();
        p.i = i;
        p.x = x;
        p.y = y;
        if (last == nullptr) {
            p.prev = &p;
            p.next = &p;
        } else {
            p.next = last->next;
            p.prev = last;
            last->next->prev = &p;
            last->next = &p;
        }
        return &p;
    }

    static void remove(Node* p) {
        p->next->prev = p->prev;
        p->prev->next = p->next;
        if (p->prev_z) p->prev_z->next_z = p->next_z;
        if (p->next_z) p->next_z->prev_z = p->prev_z;
        p->prev_z = p->next_z = nullptr;
    }

    // The Morton code of a point of the ring's box, 15 bits per axis interleaved.
    std::uint32_t z_order(double x, double y) const {
        auto spread = [](double v) {
            auto u = static_cast<std::uint32_t>(std::clamp(v, 0.0, 32767.0));
            u = (u | (u << 8)) & 0x00FF00FFu;
            u = (u | (u << 4)) & 0x0F0F0F0Fu;
            u = (u | (u << 2)) & 0x33333333u;
            u = (u | (u << 1)) & 0x55555555u;
            return u;
        };
        return spread((x - min_x_) * inv_size_) | (spread((y - min_y_) * inv_size_) << 1);
    }

    // Orders the ring's points along the Morton curve (a ring made by a split is ordered afresh).
    void index_curve(Node* start) {
        std::vector<Node*> nodes;
        Node* p = start;
        do {
            p->z = z_order(p->x, p->y);
            nodes.push_back(p);
            p = p->next;
        } while (p != start);
        std::stable_sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) { return a->z < b->z; });
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            nodes[k]->prev_z = k > 0 ? nodes[k - 1] : nullptr;
            nodes[k]->next_z = k + 1 < nodes.size() ? nodes[k + 1] : nullptr;
        }
    }

    static bool equals(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

    // The exact sign of the turn p → q → r, negative for a left (counter-clockwise) turn.
    static int area(const Node* p, const Node* q, const Node* r) {
        return -orient2d_sign({p->x, p->y}, {q->x, q->y}, {r->x, r->y});
    }

    // Inside or on the counter-clockwise triangle a, b, c.
    static bool point_in_triangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                  double py) {
        const Point2 a{ax, ay}, b{bx, by}, c{cx, cy}, p{px, py};
        return orient2d_sign(p, c, a) >= 0 && orient2d_sign(p, a, b) >= 0 && orient2d_sign(p, b, c) >= 0;
    }

    // Drops repeated and collinear points from the ring between start and end.
    static Node* filter(Node* start, Node* end = nullptr) {
        if (start == nullptr) return start;
        if (end == nullptr) end = start;
        Node* p = start;
        bool again = false;
        do {
            again = false;
            if (!p->steiner && (equals(p, p->next) || area(p->prev, p, p->next) == 0)) {
                remove(p);
                p = end = p->prev;
                if (p == p->next) break;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }

    void emit(const Node* a, const Node* b, const Node* c) {
        out_.push_back(a->i);
        out_.push_back(b->i);
        out_.push_back(c->i);
    }

    // The ear test over the points whose Morton codes fall within the ear's box: the same points that the
    // whole-ring walk below would find inside the box, looked at in another order.
    bool is_ear_hashed(const Node* ear) const {
        const Node* a = ear->prev;
        const Node* b = ear;
        const Node* c = ear->next;
        if (area(a, b, c) >= 0) return false;  // reflex or flat
        double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        const std::uint32_t min_z = z_order(x0, y0), max_z = z_order(x1, y1);
        auto blocks = [&](const Node* p) {
            if (p == a || p == c) return false;
            if (p->x < x0 || p->x > x1 || p->y < y0 || p->y > y1) return false;
            if (p->x == a->x && p->y == a->y) return false;  // a bridge's twin of a
            return point_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && area(p->prev, p, p->next) >= 0;
        };
        for (const Node* p = ear->prev_z; p && p->z >= min_z; p = p->prev_z)
            if (blocks(p)) return false;
        for (const Node* n = ear->next_z; n && n->z <= max_z; n = n->next_z)
            if (blocks(n)) return false;
        return true;
    }

    static bool is_ear(const Node* ear) {
        const Node* a = ear->prev;
        const Node* b = ear;
        const Node* c = ear->next;
        if (area(a, b, c) >= 0) return false;  // reflex or flat
        double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        for (const Node* p = c->next; p != a; p = p->next) {
            if (p->x < x0 || p->x > x1 || p->y < y0 || p->y > y1) continue;
            // A point at a's place (a bridge's twin) does not block the ear.
            if (p->x == a->x && p->y == a->y) continue;
            if (point_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && area(p->prev, p, p->next) >= 0) {
                return false;
            }
        }
        return true;
    }

    void clip(Node* ear, int pass) {
        if (ear == nullptr) return;
        if (pass == 0 && hashed_) index_curve(ear);
        Node* stop = ear;
        while (ear->prev != ear->next) {
            Node* prev = ear->prev;
            Node* next = ear->next;
            if (hashed_ ? is_ear_hashed(ear) : is_ear(ear)) {
                emit(prev, ear, next);
                remove(ear);
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                // No ear found in a whole turn: clean up, then cut self-touching spots, then split.
                if (pass == 0) {
                    clip(filter(ear), 1);
                } else if (pass == 1) {
                    ear = cure_local_intersections(filter(ear));
                    clip(ear, 2);
                } else {
                    split(ear);
                }
                break;
            }
        }
    }

    static bool on_segment(const Node* p, const Node* q, const Node* r) {
        return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
               q->y >= std::min(p->y, r->y);
    }

    static bool intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
        const int o1 = area(p1, q1, p2), o2 = area(p1, q1, q2), o3 = area(p2, q2, p1), o4 = area(p2, q2, q1);
        if (o1 != o2 && o3 != o4) return true;
        if (o1 == 0 && on_segment(p1, p2, q1)) return true;
        if (o2 == 0 && on_segment(p1, q2, q1)) return true;
        if (o3 == 0 && on_segment(p2, p1, q2)) return true;
        if (o4 == 0 && on_segment(p2, q1, q2)) return true;
        return false;
    }

    static bool locally_inside(const Node* a, const Node* b) {
        return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                             : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
    }

    static bool middle_inside(const Node* a, const Node* b) {
        const Node* p = a;
        bool inside = false;
        double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
        do {
            if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
                (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x)) {
                inside = !inside;
            }
            p = p->next;
        } while (p != a);
        return inside;
    }

    static bool intersects_polygon(const Node* a, const Node* b) {
        const Node* p = a;
        do {
            if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i &&
                intersects(p, p->next, a, b)) {
                return true;
            }
            p = p->next;
        } while (p != a);
        return false;
    }

    static bool valid_diagonal(const Node* a, const Node* b) {
        return a->next->i != b->i && a->prev->i != b->i && !intersects_polygon(a, b) &&
               ((locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b) &&
                 (area(a->prev, a, b->prev) != 0 || area(a, b->prev, b) != 0)) ||
                (equals(a, b) && area(a->prev, a, a->next) > 0 && area(b->prev, b, b->next) > 0));
    }

    Node* cure_local_intersections(Node* start) {
        Node* p = start;
        do {
            Node* a = p->prev;
            Node* b = p->next->next;
            if (!equals(a, b) && intersects(a, p, p->next, b) && locally_inside(a, b) && locally_inside(b, a)) {
                emit(a, p, b);
                remove(p);
                remove(p->next);
                p = start = b;
            }
            p = p->next;
        } while (p != start);
        return filter(p);
    }

    // Links a and b by a diagonal, making two rings; returns b's twin in the second ring.
    Node* split_polygon(Node* a, Node* b) {
        Node& a2 = arena_.emplace_back(Node{a->i, a->x, a->y, nullptr, nullptr, false});
        Node& b2 = arena_.emplace_back(Node{b->i, b->x, b->y, nullptr, nullptr, false});
        Node* an = a->next;
        Node* bp = b->prev;
        a->next = b;
        b->prev = a;
        a2.next = an;
        an->prev = &a2;
        b2.next = &a2;
        a2.prev = &b2;
        bp->next = &b2;
        b2.prev = bp;
        return &b2;
    }

    void split(Node* start) {
        Node* a = start;
        do {
            for (Node* b = a->next->next; b != a->prev; b = b->next) {
                if (a->i != b->i && valid_diagonal(a, b)) {
                    Node* c = split_polygon(a, b);
                    a = filter(a, a->next);
                    c = filter(c, c->next);
                    clip(a, 0);
                    clip(c, 0);
                    return;
                }
            }
            a = a->next;
        } while (a != start);
    }

    static Node* leftmost(Node* start) {
        Node* p = start;
        Node* best = start;
        do {
            if (p->x < best->x || (p->x == best->x && p->y < best->y)) best = p;
            p = p->next;
        } while (p != start);
        return best;
    }

    static bool sector_contains_sector(const Node* m, const Node* p) {
        return area(m->prev, m, p->prev) < 0 && area(p->next, m, m->next) < 0;
    }

    // The outer-ring vertex that a hole's leftmost vertex can see, for the bridge between them.
    static Node* find_bridge(const Node* hole, Node* outer) {
        Node* p = outer;
        double hx = hole->x, hy = hole->y;
        double qx = -std::numeric_limits<double>::infinity();
        Node* m = nullptr;
        do {
            if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
                double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = p->x < p->next->x ? p : p->next;
                    if (x == hx) return m;
                }
            }
            p = p->next;
        } while (p != outer);
        if (m == nullptr) return nullptr;
        Node* stop = m;
        double mx = m->x, my = m->y;
        double tan_min = std::numeric_limits<double>::infinity();
        p = m;
        do {
            if (hx >= p->x && p->x >= mx && hx != p->x &&
                point_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
                double tan = std::abs(hy - p->y) / (hx - p->x);
                if (locally_inside(p, hole) &&
                    (tan < tan_min ||
                     (tan == tan_min && (p->x > m->x || (p->x == m->x && sector_contains_sector(m, p)))))) {
                    m = p;
                    tan_min = tan;
                }
            }
            p = p->next;
        } while (p != stop);
        return m;
    }

    Node* eliminate_holes(Node* outer, std::vector<Node*> holes) {
        std::vector<Node*> queue;
        for (Node* hole : holes) {
            if (hole == nullptr) continue;
            if (hole == hole->next) hole->steiner = true;
            queue.push_back(leftmost(hole));
        }
        std::sort(queue.begin(), queue.end(), [](const Node* a, const Node* b) {
            return a->x != b->x ? a->x < b->x : a->y < b->y;
        });
        for (Node* hole : queue) {
            Node* bridge = find_bridge(hole, outer);
            if (bridge == nullptr) continue;
            Node* reverse = split_polygon(bridge, hole);
            filter(reverse, reverse->next);
            outer = filter(bridge, bridge->next);
        }
        return outer;
    }

    std::deque<Node> arena_;
    std::vector<std::uint32_t>& out_;
    bool hashed_ = false;
    double min_x_ = 0, min_y_ = 0, inv_size_ = 0;
};

struct Box {
    double x0, y0, x1, y1;
};

Box box_of(std::span<const Point2> contour) {
    Box box{contour[0][0], contour[0][1], contour[0][0], contour[0][1]};
    for (const Point2& p : contour) {
        box.x0 = std::min(box.x0, p[0]), box.x1 = std::max(box.x1, p[0]);
        box.y0 = std::min(box.y0, p[1]), box.y1 = std::max(box.y1, p[1]);
    }
    return box;
}

// Whether any edge of one contour properly crosses an edge of the other.
bool contours_cross(std::span<const Point2> a, std::span<const Point2> b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Point2& p = a[i];
        const Point2& q = a[(i + 1) % a.size()];
        for (std::size_t j = 0; j < b.size(); ++j) {
            const Point2& r = b[j];
            const Point2& s = b[(j + 1) % b.size()];
            const int d1 = orient2d_sign(p, q, r), d2 = orient2d_sign(p, q, s);
            const int d3 = orient2d_sign(r, s, p), d4 = orient2d_sign(r, s, q);
            if (d1 * d2 < 0 && d3 * d4 < 0) return true;
        }
    }
    return false;
}

bool on_boundary(const Point2& p, std::span<const Point2> contour) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const Point2& a = contour[i];
        const Point2& b = contour[(i + 1) % contour.size()];
        if (orient2d_sign(a, b, p) == 0 && p[0] >= std::min(a[0], b[0]) && p[0] <= std::max(a[0], b[0]) &&
            p[1] >= std::min(a[1], b[1]) && p[1] <= std::max(a[1], b[1])) {
            return true;
        }
    }
    return false;
}

// Whether contour `inner` lies inside `outer`, asked at its first vertex or edge midpoint that is not on
// `outer`'s boundary (contours may touch, as the points of an outlined star touch its frame).
bool inside_contour(std::span<const Point2> inner, std::span<const Point2> outer) {
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const Point2& a = inner[i];
        const Point2& b = inner[(i + 1) % inner.size()];
        for (const Point2& probe : {a, Point2{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}}) {
            if (!on_boundary(probe, outer)) return point_in_ring(probe, outer);
        }
    }
    return false;
}

}  // namespace

std::vector<std::uint32_t> tessellate_contours(std::span<const Contour> contours) {
    std::size_t count = contours.size();
    std::vector<double> size(count);
    std::vector<std::uint32_t> first(count);
    std::uint32_t next_index = 0;
    for (std::size_t i = 0; i < count; ++i) {
        first[i] = next_index;
        next_index += static_cast<std::uint32_t>(contours[i].size());
        size[i] = contours[i].size() >= 3 ? std::abs(twice_signed_area(contours[i])) : 0.0;
    }
    // Nesting depth and innermost container of every contour. A container is always the larger contour, so
    // equal or smaller contours are never asked. Contours that cross each other (overlapping components, as
    // in some accented letters) are never nested: each is filled on its own, and the two fills overlap.
    std::vector<int> depth(count, 0);
    std::vector<std::ptrdiff_t> parent(count, -1);
    std::vector<Box> boxes(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (size[i] != 0) boxes[i] = box_of(contours[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (size[i] == 0) continue;
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i || size[j] <= size[i]) continue;
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            if (a.x0 < b.x0 || a.x1 > b.x1 || a.y0 < b.y0 || a.y1 > b.y1) {
                continue;  // not inside j's box, so not inside j
            }
            if (inside_contour(contours[i], contours[j]) && !contours_cross(contours[i], contours[j])) {
                ++depth[i];
                if (parent[i] < 0 || size[j] < size[static_cast<std::size_t>(parent[i])]) {
                    parent[i] = static_cast<std::ptrdiff_t>(j);
                }
            }
        }
    }
    std::vector<std::uint32_t> out;
    Clipper clipper(out);
    for (std::size_t i = 0; i < count; ++i) {
        if (size[i] == 0 || depth[i] % 2 != 0) continue;
        Node* outer = clipper.ring(contours[i], first[i], true);
        std::vector<Node*> holes;
        for (std::size_t h = 0; h < count; ++h) {
            if (size[h] == 0 || depth[h] % 2 == 0 || parent[h] != static_cast<std::ptrdiff_t>(i)) continue;
            holes.push_back(clipper.ring(contours[h], first[h], false));
        }
        clipper.run(outer, std::move(holes));
    }
    return out;
}

bool contours_overlap(std::span<const Contour> contours) {
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (contours[i].size() < 3) continue;
        // A contour that crosses itself (a star drawn in one stroke) counts too; neighbouring edges share
        // only their end point, which is no crossing.
        if (contours_cross(contours[i], contours[i])) return true;
        Box a = box_of(contours[i]);
        for (std::size_t j = i + 1; j < contours.size(); ++j) {
            if (contours[j].size() < 3) continue;
            Box b = box_of(contours[j]);
            if (a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0) continue;
            if (contours_cross(contours[i], contours[j])) return true;
        }
    }
    return false;
}

void drop_repeated_contours(std::vector<Contour>& contours) {
    // Canonical form: counter-clockwise, starting at the smallest point.
    auto canonical = [](Contour c) {
        if (twice_signed_area(c) < 0) std::reverse(c.begin(), c.end());
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        return c;
    };
    std::vector<Contour> forms;
    forms.reserve(contours.size());
    for (const Contour& c : contours) forms.push_back(canonical(c));
    std::vector<bool> drop(contours.size(), false);
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (drop[i] || contours[i].size() < 3) continue;
        for (std::size_t j = i + 1; j < contours.size(); ++j) {
            if (drop[j] || forms[j] != forms[i]) continue;
            bool same_direction = (twice_signed_area(contours[i]) > 0) == (twice_signed_area(contours[j]) > 0);
            drop[j] = true;
            if (!same_direction) {
                drop[i] = true;
                break;
            }
        }
    }
    std::size_t k = 0;
    std::erase_if(contours, [&](const Contour&) { return drop[k++]; });
}

std::vector<Contour> nonzero_outline(std::span<const Contour> contours) {
    struct Edge {
        Point2 a, b;
    };
    std::vector<Edge> edges;
    for (const Contour& contour : contours) {
        if (contour.size() < 3) continue;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Point2& a = contour[i];
            const Point2& b = contour[(i + 1) % contour.size()];
            if (a != b) edges.push_back({a, b});
        }
    }
    // Cut every edge where another crosses it; both get the very same point, so the pieces join exactly.
    std::vector<std::vector<std::pair<double, Point2>>> cuts(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        double rx = e.b[0] - e.a[0], ry = e.b[1] - e.a[1];
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const Edge& f = edges[j];
            if (std::max(e.a[0], e.b[0]) < std::min(f.a[0], f.b[0]) ||
                std::max(f.a[0], f.b[0]) < std::min(e.a[0], e.b[0]) ||
                std::max(e.a[1], e.b[1]) < std::min(f.a[1], f.b[1]) ||
                std::max(f.a[1], f.b[1]) < std::min(e.a[1], e.b[1])) {
                continue;
            }
            double sx = f.b[0] - f.a[0], sy = f.b[1] - f.a[1];
            double denom = rx * sy - ry * sx;
            if (denom == 0) continue;
            double qx = f.a[0] - e.a[0], qy = f.a[1] - e.a[1];
            double t = (qx * sy - qy * sx) / denom;
            double u = (qx * ry - qy * rx) / denom;
            if (t > 0 && t < 1 && u > 0 && u < 1) {
                Point2 p{e.a[0] + t * rx, e.a[1] + t * ry};
                cuts[i].emplace_back(t, p);
                cuts[j].emplace_back(u, p);
            }
        }
    }
    // Winding number of the original edges around p, edge `skip` left out, along a ray to +x (or to +y for
    // `vertical`, by turning the plane a quarter turn, which keeps orientation).
    auto winding = [&](Point2 p, std::size_t skip, bool vertical) {
        auto turn = [vertical](const Point2& q) { return vertical ? Point2{q[1], -q[0]} : q; };
        p = turn(p);
        int w = 0;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            if (k == skip) continue;
            Point2 a = turn(edges[k].a), b = turn(edges[k].b);
            const int side = orient2d_sign(a, b, p);
            if (a[1] <= p[1]) {
                if (b[1] > p[1] && side > 0) ++w;
            } else if (b[1] <= p[1] && side < 0) {
                --w;
            }
        }
        return w;
    };
    std::vector<Edge> kept;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        auto& points = cuts[i];
        std::sort(points.begin(), points.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<Point2> chain{edges[i].a};
        for (const auto& [t, p] : points) chain.push_back(p);
        chain.push_back(edges[i].b);
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            Point2 a = chain[k], b = chain[k + 1];
            if (a == b) continue;
            double dx = b[0] - a[0], dy = b[1] - a[1];
            bool vertical = std::abs(dy) < std::abs(dx);  // a flat piece is asked along a vertical ray
            double along = vertical ? -dx : dy;             // the piece's direction across the ray
            int w0 = winding({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}, i, vertical);
            // w0 is the winding on the ray's far side of the piece; crossing it towards its left adds one.
            int left = along > 0 ? w0 + 1 : w0;
            int right = left - 1;
            if ((left != 0) == (right != 0)) continue;
            if (left != 0) kept.push_back({a, b});
            else kept.push_back({b, a});
        }
    }
    // Join the kept pieces into loops; where several leave one point, take the sharpest right turn, which
    // keeps loops that only touch apart.
    std::multimap<Point2, std::size_t> starts;
    for (std::size_t i = 0; i < kept.size(); ++i) starts.emplace(kept[i].a, i);
    std::vector<bool> used(kept.size(), false);
    std::vector<Contour> loops;
    for (std::size_t first = 0; first < kept.size(); ++first) {
        if (used[first]) continue;
        Contour loop;
        std::size_t current = first;
        while (true) {
            used[current] = true;
            loop.push_back(kept[current].a);
            const Point2 end = kept[current].b;
            if (end == kept[first].a) break;
            std::optional<std::size_t> next;
            double best = 0;
            double ix = end[0] - kept[current].a[0], iy = end[1] - kept[current].a[1];
            auto [from, to] = starts.equal_range(end);
            for (auto it = from; it != to; ++it) {
                if (used[it->second]) continue;
                double ox = kept[it->second].b[0] - end[0], oy = kept[it->second].b[1] - end[1];
                double angle = std::atan2(ix * oy - iy * ox, ix * ox + iy * oy);  // left turns positive
                if (!next || angle < best) {
                    next = it->second;
                    best = angle;
                }
            }
            if (!next) break;  // an open chain (numerically lost piece): close it as it is
            current = *next;
        }
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return loops;
}

}  // namespace vantric::platform::geometry
