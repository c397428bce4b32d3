// Reading DXF: a 50 MB text drawing of polylines and a 20 MB binary one, parsed alone and parsed and
// converted into a design store; and, for comparison on the same files, ezdxf's reading time (when Debian's
// python3-ezdxf is installed). Throughput is reported as bytes per second of input.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "formats/dxf/dxf_loading.h"
#include "platform/dxf/dxf.h"

namespace {

namespace pdxf = vantric::platform::dxf;

// Keep freed memory in the process between runs, as a long-running program's heap does: otherwise every run
// that frees a few hundred megabytes at the top of the heap hands them back and faults them in again, and
// the figures measure the kernel's page zeroing more than the reader.
const bool heap_kept = [] {
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

// Survey-like polylines in a mine grid: 100 vertices each, some with arcs, on a few layers.
const std::string& text_drawing() {
    static const std::string text = [] {
        pdxf::OutputDrawing drawing;
        for (int l = 0; l < 8; ++l) drawing.layers.push_back({"Bench_" + std::to_string(l), 1 + l, true, "Continuous"});
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> step(-2.0, 2.0);
        std::string out;
        int polyline = 0;
        for (;;) {
            pdxf::LwPolylineEntity e;
            e.style.layer = "Bench_" + std::to_string(polyline % 8);
            e.elevation = 1200.0 + (polyline % 50) * 10.0;
            double x = 512000.0 + (polyline % 100) * 37.1, y = 7012000.0 + (polyline / 100) * 11.3;
            for (int v = 0; v < 100; ++v) {
                x += step(rng), y += step(rng);
                e.vertices.push_back({std::round(x * 1000) / 1000, std::round(y * 1000) / 1000, 0, 0, v % 10 == 0 ? 0.25 : 0});
            }
            drawing.entities.push_back(std::move(e));
            if (++polyline % 1000 == 0) {
                auto written = pdxf::write_drawing_to_string(drawing);
                if (written->size() >= 50u * 1000 * 1000) return *written;
            }
        }
    }();
    return text;
}

void put16(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put_string(std::string& s, int code, std::string_view v) {
    put16(s, code);
    s.append(v);
    s.push_back('\0');
}
void put_real(std::string& s, int code, double v) {
    put16(s, code);
    char b[8];
    std::memcpy(b, &v, 8);
    s.append(b, 8);
}
void put_int(std::string& s, int code, std::int64_t v, int bytes) {
    put16(s, code);
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string fmt_handle(int h) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", h);
    return buffer;
}

// The same kind of content as a 2-byte-code binary drawing of about 20 MB.
const std::string& binary_drawing() {
    static const std::string bytes = [] {
        std::string s("AutoCAD Binary DXF\r\n\x1a\0", 22);
        put_string(s, 0, "SECTION");
        put_string(s, 2, "HEADER");
        put_string(s, 9, "$ACADVER");
        put_string(s, 1, "AC1018");
        put_string(s, 9, "$HANDSEED");
        put_string(s, 5, "FFFFFF");
        put_string(s, 0, "ENDSEC");
        put_string(s, 0, "SECTION");
        put_string(s, 2, "ENTITIES");
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> step(-2.0, 2.0);
        for (int polyline = 0; s.size() < 20u * 1000 * 1000; ++polyline) {
            put_string(s, 0, "LWPOLYLINE");
            put_string(s, 5, fmt_handle(polyline + 0x100));
            put_string(s, 100, "AcDbEntity");
            put_string(s, 8, "Bench_" + std::to_string(polyline % 8));
            put_string(s, 100, "AcDbPolyline");
            put_int(s, 90, 100, 4);
            put_int(s, 70, 0, 2);
            put_real(s, 38, 1200.0 + (polyline % 50) * 10.0);
            double x = 512000.0 + (polyline % 100) * 37.1, y = 7012000.0 + (polyline / 100) * 11.3;
            for (int v = 0; v < 100; ++v) {
                x += step(rng), y += step(rng);
                put_real(s, 10, x);
                put_real(s, 20, y);
            }
        }
        put_string(s, 0, "ENDSEC");
        put_string(s, 0, "EOF");
        return s;
    }();
    return bytes;
}

// One untimed run first, so that every timed run finds the allocator as warm as the others.
void parse(benchmark::State& state, const std::string& bytes) {
    benchmark::DoNotOptimize(pdxf::read_drawing(bytes));
    for (auto _ : state) {
        auto drawing = pdxf::read_drawing(bytes);
        if (!drawing) state.SkipWithError(drawing.error().chain().c_str());
        benchmark::DoNotOptimize(drawing);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseText50MB(benchmark::State& state) { parse(state, text_drawing()); }
void BM_ParseBinary20MB(benchmark::State& state) { parse(state, binary_drawing()); }
BENCHMARK(BM_ParseText50MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseBinary20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void parse_and_convert(benchmark::State& state, const std::string& bytes) {
    benchmark::DoNotOptimize(vantric::formats::dxf::load_dxf_bytes(bytes, "bench.dxf"));
    for (auto _ : state) {
        auto imported = vantric::formats::dxf::load_dxf_bytes(bytes, "bench.dxf");
        if (!imported) state.SkipWithError(imported.error().chain().c_str());
        benchmark::DoNotOptimize(imported);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
void BM_ParseConvertText50MB(benchmark::State& state) { parse_and_convert(state, text_drawing()); }
void BM_ParseConvertBinary20MB(benchmark::State& state) { parse_and_convert(state, binary_drawing()); }
BENCHMARK(BM_ParseConvertText50MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseConvertBinary20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// ezdxf's readfile on the same bytes, timed inside Python (interpreter start and import excluded): the
// wall-clock time is the benchmark's time, the processor time of the Python process a counter beside it.
void ezdxf_read(benchmark::State& state, const std::string& bytes, const char* name) {
    if (::access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("no /usr/bin/python3");
        return;
    }
    auto dir = std::filesystem::temp_directory_path() / ("vantric-dxf-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string command =
        "/usr/bin/python3 -c \"import time, ezdxf; t = time.perf_counter(); c = time.process_time(); ezdxf.readfile('" +
        path.string() + "'); print(time.perf_counter() - t, time.process_time() - c)\" 2>/dev/null";
    double cpu_seconds = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = -1, cpu = 0;
        if (pipe) {
            if (std::fscanf(pipe, "%lf %lf", &seconds, &cpu) != 2) seconds = -1;
            ::pclose(pipe);
        }
        cpu_seconds += cpu;
        if (seconds < 0) {
            state.SkipWithError("ezdxf is not installed or could not read the file");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["ezdxf_cpu_ms"] = benchmark::Counter(cpu_seconds * 1000, benchmark::Counter::kAvgIterations);
    std::filesystem::remove_all(dir);
}
void BM_EzdxfReadText50MB(benchmark::State& state) { ezdxf_read(state, text_drawing(), "text.dxf"); }
void BM_EzdxfReadBinary20MB(benchmark::State& state) { ezdxf_read(state, binary_drawing(), "binary.dxf"); }
BENCHMARK(BM_EzdxfReadText50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EzdxfReadBinary20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
