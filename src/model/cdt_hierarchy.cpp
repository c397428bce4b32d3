// The constraint hierarchy (crossings from the constraints as inserted), and the triangulation that stands
// in for it until it is needed.
//
// The hierarchy keeps a list of vertices for every constraint and a map from every constrained edge to the
// constraints along it, which costs several times the triangulation itself. Its answers differ from the
// plain triangulation's only once a constraint crosses another away from a vertex (the point is made from
// the constraints as inserted) or lies along a constrained edge (the constraints along it are counted one by
// one). Until then the plain triangulation gives the same numbers, faces and face order, with each
// constraint's edges found by a walk from its first end; the operations are recorded, and the first one
// that crosses or overlaps replays them all into the hierarchy, which carries on from there. That pays
// where constraints are about as many as the points (surfaces from polylines), which the caller says.
#include "model/detail/cdt_triangulation.h"

namespace vantric::model::detail {

namespace {

// The plain triangulation that also lists each constraint's edges and tells when a constraint crossed or
// overlapped another, which it cannot answer as the hierarchy would.
class ChainingTriangulation final : public Triangulation<SplittingCdt> {
public:
    using Vertex = SplittingCdt::Vertex_handle;

    std::uint32_t insert(Vec2 point) override {
        const std::uint32_t n = Triangulation::insert(point);
        if (constrained_) recount(vertices_[n]);
        return n;
    }

    std::size_t place(std::span<const Vec2> points) override {
        const std::size_t n = Triangulation::place(points);
        // A point placed on a constrained edge splits it: the new vertex has two constrained edges.
        if (constrained_)
            for (std::size_t i = 0; i < n; ++i) recount(placed_[i]);
        return n;
    }

    // The constraint's edges from `a` to `b` into `edges`; false when the triangulator failed; `crossed`
    // when the constraint crossed or overlapped another (or the triangulation is not yet two-dimensional),
    // which leaves this triangulation unusable for the hierarchy's answers.
    bool insert_chained(std::uint32_t a, std::uint32_t b, std::vector<CdtEdge>& edges, bool& crossed) {
        crossed = true;
        if (a == b || a >= vertices_.size() || b >= vertices_.size() || cdt_.dimension() < 2) return false;
        const Vertex va = vertices_[a], vb = vertices_[b];
        // Constraints mostly follow the vertex numbers, as along a polyline: the faces around a vertex a
        // few numbers on are requested ahead.
        if (a + 8 < vertices_.size()) __builtin_prefetch(&*vertices_[a + 8]->face());
        // Most constraints of a surface are already an edge of the triangulation: one not yet constrained
        // holds no vertex and crosses no constrained edge, so marking it is the whole insertion, and its
        // chain is that edge alone.
        SplittingCdt::Face_handle f;
        int i = 0;
        if (cdt_.is_edge(va, vb, f, i) && !f->is_constrained(i)) {
            f->set_constraint(i, true);
            f->neighbor(i)->set_constraint(cdt_.mirror_index(f, i), true);
            ++va->info().constrained_edges;
            ++vb->info().constrained_edges;
            constrained_ = true;
            crossed = false;
            edges.push_back({a, b});
            return true;
        }
        const std::size_t before = cdt_.number_of_vertices();
        try {
            cdt_.insert_constraint(va, vb);
        } catch (...) {
            return false;
        }
        constrained_ = true;
        if (cdt_.number_of_vertices() != before) return false;  // a crossing was made

        // Walk the constrained edges from a along the segment to b. A vertex gains one constrained edge at
        // each end and two inside unless some piece was constrained already, which is an overlap.
        const Point& pa = va->point();
        const Point& pb = vb->point();
        chain_.clear();
        for (Vertex u = va;;) {
            chain_.push_back(u);
            if (u == vb) break;
            Vertex next;
            const std::uint32_t count = constrained_edges(u, [&](Vertex w) {
                if (next != Vertex()) return;
                if (w == vb || (CGAL::orientation(pa, pb, w->point()) == CGAL::COLLINEAR &&
                                CGAL::collinear_are_strictly_ordered_along_line(u->point(), w->point(), pb)))
                    next = w;
            });
            if (next == Vertex() || !gained(u, count, u == va ? 1 : 2)) return false;
            u = next;
        }
        if (!gained(vb, constrained_edges(vb, [](Vertex) {}), 1)) return false;

        crossed = false;
        std::uint32_t previous = unnumbered;
        for (const Vertex v : chain_) {
            const std::uint32_t n = number(v);
            if (previous != unnumbered) edges.push_back({previous, n});
            previous = n;
        }
        return true;
    }

    std::size_t waiting() const { return waiting_; }

private:
    // The constrained edges at v, each other end handed to `visit`.
    template <typename Visit>
    std::uint32_t constrained_edges(Vertex v, Visit&& visit) const {
        std::uint32_t count = 0;
        auto e = cdt_.incident_edges(v);
        const auto end = e;
        do {
            if (!e->first->is_constrained(e->second)) continue;
            ++count;
            const Vertex w = e->first->vertex(SplittingCdt::ccw(e->second)) == v ? e->first->vertex(SplittingCdt::cw(e->second))
                                                                                  : e->first->vertex(SplittingCdt::ccw(e->second));
            if (!cdt_.is_infinite(w)) visit(w);
        } while (++e != end);
        return count;
    }

    bool gained(Vertex v, std::uint32_t count, std::uint32_t expected) {
        const bool fresh = count == v->info().constrained_edges + expected;
        v->info().constrained_edges = count;
        return fresh;
    }

    void recount(Vertex v) { v->info().constrained_edges = constrained_edges(v, [](Vertex) {}); }

    bool constrained_ = false;  // some constraint is in
    std::vector<Vertex> chain_;
};

class HierarchyOnDemand final : public ConstrainedTriangulation::Impl {
public:
    // Until told that constraints will be dense, it is the hierarchy from the start: with few constraints
    // among many points the hierarchy costs little, and rebuilding it from the steps would cost more.
    void expect_dense_constraints() override {
        if (!touched_ && hierarchy_) {
            hierarchy_.reset();
            plain_ = std::make_unique<ChainingTriangulation>();
        }
    }

    std::uint32_t insert(Vec2 point) override {
        touched_ = true;
        if (hierarchy_) return hierarchy_->insert(point);
        record(Step::insert, static_cast<std::uint32_t>(points_.size()));
        points_.push_back(point);
        return plain_->insert(point);
    }

    std::size_t place(std::span<const Vec2> points) override {
        touched_ = true;
        if (hierarchy_) return hierarchy_->place(points);
        // Each point is about to be inserted and to start a constraint, as the caller said.
        if (const std::size_t need = log_.size() + 2 * points.size() + 1; log_.capacity() < need)
            log_.reserve(std::max(need, 2 * log_.capacity()));
        record(Step::place, static_cast<std::uint32_t>(placements_.size()));
        placements_.emplace_back(points.begin(), points.end());
        return plain_->place(points);
    }

    std::uint32_t insert_placed(std::size_t i) override {
        touched_ = true;
        if (hierarchy_) return hierarchy_->insert_placed(i);
        const std::uint32_t n = plain_->insert_placed(i);  // refuses an index out of range before it is recorded
        record(Step::insert_placed, static_cast<std::uint32_t>(i));
        return n;
    }

    // As the hierarchy's: the waiting points numbered, then the new ones placed and inserted in order.
    bool insert_distinct(std::span<const Vec2> points) override {
        touched_ = true;
        if (hierarchy_) return hierarchy_->insert_distinct(points);
        const std::size_t base = vertex_count();
        if (base + points.size() >= unnumbered) index_too_big();
        if (place(points) != points.size()) return false;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (insert_placed(i) != base + i) return false;
        return true;
    }

    bool insert_constraint(std::uint32_t a, std::uint32_t b, std::vector<CdtEdge>& edges) override {
        touched_ = true;
        if (hierarchy_) return hierarchy_->insert_constraint(a, b, edges);
        bool crossed = false;
        const bool inserted = plain_->insert_chained(a, b, edges, crossed);
        if (!crossed) {
            record(Step::constraint, a, b);
            return inserted;
        }
        edges.clear();
        switch_to_hierarchy();
        return hierarchy_->insert_constraint(a, b, edges);
    }

    std::size_t vertex_count() override {
        number_waiting();
        return current().vertex_count();
    }

    Vec2 position(std::uint32_t vertex) override { return current().position(vertex); }

    std::vector<Vec2> positions() override {
        number_waiting();
        return current().positions();
    }

    std::vector<triangulation::Face> faces() override {
        number_waiting();
        return current().faces();
    }

    std::pair<std::vector<triangulation::Face>, std::vector<std::uint32_t>> faces_and_crossing_levels() override {
        number_waiting();
        return current().faces_and_crossing_levels();
    }

    std::vector<std::uint32_t> face_crossing_levels() override {
        number_waiting();
        return current().face_crossing_levels();
    }

private:
    enum class Step : std::uint8_t {
        insert,         // a: index into points_
        place,          // a: index into placements_
        insert_placed,  // a: index in the latest placement
        constraint,     // a, b: its ends
        number_waiting, // every placed point not yet numbered gets its number
    };
    struct Recorded {
        Step step;
        std::uint32_t a, b;
    };

    void record(Step step, std::uint32_t a, std::uint32_t b = 0) { log_.push_back({step, a, b}); }

    ConstrainedTriangulation::Impl& current() {
        touched_ = true;
        return hierarchy_ ? static_cast<ConstrainedTriangulation::Impl&>(*hierarchy_) : *plain_;
    }

    // Reading the count or the faces numbers the waiting points, which the replay must do at the same moment.
    void number_waiting() {
        touched_ = true;
        if (!hierarchy_ && plain_->waiting() > 0) record(Step::number_waiting, 0);
    }

    void switch_to_hierarchy() {
        plain_.reset();
        hierarchy_ = std::make_unique<Triangulation<HierarchyCdt>>();
        std::vector<CdtEdge> edges;
        for (const Recorded& r : log_) {
            switch (r.step) {
                case Step::insert: hierarchy_->insert(points_[r.a]); break;
                case Step::place: hierarchy_->place(placements_[r.a]); break;
                case Step::insert_placed: hierarchy_->insert_placed(r.a); break;
                case Step::constraint:
                    edges.clear();
                    hierarchy_->insert_constraint(r.a, r.b, edges);
                    break;
                case Step::number_waiting: hierarchy_->vertex_count(); break;
            }
        }
        log_ = {};
        points_ = {};
        placements_ = {};
    }

    std::unique_ptr<ChainingTriangulation> plain_;
    std::unique_ptr<Triangulation<HierarchyCdt>> hierarchy_ = std::make_unique<Triangulation<HierarchyCdt>>();
    bool touched_ = false;  // something was asked of it
    std::vector<Recorded> log_;
    std::vector<Vec2> points_;
    std::vector<std::vector<Vec2>> placements_;
};

}  // namespace

std::unique_ptr<ConstrainedTriangulation::Impl> make_hierarchy_triangulation() {
    return std::make_unique<Triangulation<HierarchyCdt>>();
}

std::unique_ptr<ConstrainedTriangulation::Impl> make_hierarchy_on_demand_triangulation() {
    return std::make_unique<HierarchyOnDemand>();
}

}  // namespace vantric::model::detail
