// What the notch's outline costs the render thread at each frame of a motion:
// a lake's entrance changes the outline's size, corners and shadow at every
// frame, so the body's fill, the content's erasure and the shadow are all
// made anew for each. One iteration is a whole entrance of 48 frames (from
// the compact strip to an open lake, out-cubic); the figure is per frame.
//   BM_OutlineEntranceFrame/part:0 everything a frame makes (an opaque body's
//   inside and edge, the erasure, the shadow); part:1 the shadow alone, part:2
//   the body's inside and edge and the erasure alone.
#include "Halvana_Tessaro/NotchSurface/TessaroNotchOutlineItem.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchShadowItem.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Frame {
    double width, height, top, bottom, blur;
};

std::vector<Frame> entrance()
{
    std::vector<Frame> frames;
    constexpr int count = 48;
    for (int i = 1; i <= count; ++i) {
        const double t = 1 - std::pow(1 - double(i) / count, 3);
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        frames.push_back({mix(200, 620), mix(32, 310), mix(10, 24), mix(17, 34), mix(0, 20)});
    }
    return frames;
}

void BM_OutlineEntranceFrame(benchmark::State& state)
{
    const int part = int(state.range(0));
    const auto frames = entrance();
    TessaroNotchShadowItem shape;
    std::size_t made = 0;
    for (auto _ : state) {
        for (const Frame& f : frames) {
            shape.setSize({f.width, f.height});
            shape.setTopCornerRadius(f.top);
            shape.setBottomCornerRadius(f.bottom);
            shape.setBlurRadius(f.blur);
            if (part != 1) {
                // The opaque body's inside, its edge and the erasure each make
                // their polygon, as the items do.
                const TessaroOutlineMesh inside =
                    TessaroOutlineMesh::of(shape.polygon(), 1, TessaroOutlineMesh::Parts::interior);
                const TessaroOutlineMesh edge = TessaroOutlineMesh::of(shape.polygon(), 1, TessaroOutlineMesh::Parts::fringe);
                const TessaroOutlineMesh erasure = TessaroOutlineMesh::outsideOf(shape.polygon(), f.width, f.height);
                made += inside.vertices.size() + edge.vertices.size() + erasure.vertices.size();
            }
            if (part != 2) {
                const TessaroShadowGrid grid =
                    TessaroShadowGrid::of(shape.polygon(), f.width, f.height, shape.deviation(), shape.reach(), 4);
                made += grid.mesh(true).vertices.size();
            }
        }
    }
    benchmark::DoNotOptimize(made);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(frames.size()));
    state.counters["frames_per_iteration"] = double(frames.size());
    // The vertices made per frame: what the meshes hold.
    state.counters["vertices_per_frame"] = double(made) / double(std::max<std::int64_t>(1, state.iterations() * std::int64_t(frames.size())));
}

BENCHMARK(BM_OutlineEntranceFrame)->ArgName("part")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
