// Measures the typesetter against the same MathJax bundle run by node, in one run:
// loading into a fresh context, warm typesetting of one typical equation, and the preview of
// a document with 128 distinct equations, cold and after a one-equation edit.
// Usage: math_bench
#include "engine/math/equation_vector.h"
#include "engine/math/office_math.h"
#include "engine/math/preview_math.h"
#include "engine/render/preview.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quorvello::math::Display;
using quorvello::math::Equation;
using quorvello::math::MathEngine;
using quorvello::math::PreviewMathCache;
using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// CPU time of the whole process (JavaScriptCore's helper threads included), in ms. On a
/// shared machine it says more than wall time, which grows with the other processes' load.
double process_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// Medians of wall and CPU time.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

Timing measure(const std::function<void()> &run, int times) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < times; ++i) {
        const auto start = Clock::now();
        const double cpu_start = process_cpu_ms();
        run();
        cpu.push_back(process_cpu_ms() - cpu_start);
        wall.push_back(elapsed_ms(start));
    }
    return {median(wall), median(cpu)};
}

std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// One of 128 distinct, typical equations; `variant` changes its content.
std::string equation_tex(int index, int variant) {
    const std::string k = std::to_string(index + 1000 * variant);
    switch (index % 4) {
    case 0:
        return R"(\sum_{i=1}^{)" + k + R"(} x_i^2)";
    case 1:
        return R"(\frac{a_{)" + k + R"(}}{b + c})";
    case 2:
        return R"(\int_0^{)" + k + R"(} f(x)\,dx)";
    default:
        return R"(\begin{pmatrix} a & b \\ c & )" + k + R"( \end{pmatrix})";
    }
}

/// A Markdown document with 128 distinct equations, one in eight a display; `changed` (when
/// not negative) is the index of the one equation edited.
std::string document(int changed) {
    std::string text = "# Equations\n\n";
    for (int i = 0; i < 128; ++i) {
        const std::string tex = equation_tex(i, i == changed ? 1 : 0);
        if (i % 8 == 7) {
            text += "$$\n" + tex + "\n$$\n\n";
        } else {
            text += "Paragraph " + std::to_string(i) + " states $" + tex +
                    "$ and goes on with some ordinary words.\n\n";
        }
    }
    return text;
}

void preview(const std::string &text, const MathEngine &engine, PreviewMathCache &cache) {
    quorvello::render::PreviewRequest request;
    request.text = text;
    request.preview = true;
    quorvello::math::fill_preview_math(request, engine, cache);
    const auto response = quorvello::render::render_preview(request);
    if (!response.blocks || request.math.size() != 128) {
        std::cerr << "unexpected preview: " << request.math.size() << " equations\n";
    }
}

std::string run_peer(const std::string &equations_path) {
    const std::string command = "node '" QUORVELLO_SOURCE_DIR
                                "/bench/math/peer.mjs' '" QUORVELLO_MATHJAX_BUNDLE "' '" +
                                equations_path + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    ::pclose(pipe);
    return out;
}

std::string equations_json(const std::vector<Equation> &equations) {
    std::string json = "[";
    for (const Equation &equation : equations) {
        json += json.size() > 1 ? "," : "";
        json += "[\"";
        for (const char c : equation.tex) {
            json += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        json += equation.display == Display::Block ? "\",true]" : "\",false]";
    }
    return json + "]";
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line + "\n";
}

void print(const char *label, Timing timing, const char *goal) {
    std::printf("%-34s %9.3f ms wall %9.3f ms cpu  %s\n", label, timing.wall, timing.cpu, goal);
}

} // namespace

int main() {
    const std::string script = read_file(QUORVELLO_MATHJAX_BUNDLE);
    const std::string typical = R"(\sum_{i=1}^{n} x_i^2)";

    const MathEngine engine(script);
    if (auto loaded = engine.load(); !loaded) {
        std::cerr << "the typesetter does not load from " QUORVELLO_MATHJAX_BUNDLE ": "
                  << loaded.error().detail << "\n";
        return 1;
    }
    // A fresh engine each time means a fresh JavaScriptCore context on this thread.
    const Timing load = measure([&] { (void)MathEngine(script).load(); }, 5);

    for (int i = 0; i < 50; ++i) {
        (void)engine.svg(typical, Display::InlineMath, 16);
    }
    const Timing warm_svg =
        measure([&] { (void)engine.svg(typical, Display::InlineMath, 16); }, 200);
    const Timing warm_preview = measure(
        [&] {
            (void)quorvello::math::preview_equation(engine, {typical, Display::InlineMath});
        },
        200);
    const Timing warm_vector = measure(
        [&] { (void)quorvello::math::equation_vector(engine, typical, Display::InlineMath); }, 200);
    const Timing warm_office = measure(
        [&] { (void)quorvello::math::equation_office(engine, typical, Display::Block); }, 200);

    // The preview worker keeps its engine and cache for the whole run: after the cold render
    // the user edits one equation at a time, so each later render differs from the one
    // before in one equation. The third such render is timed (the helper thread has warmed up
    // by then, as it has when someone types).
    const std::string original = document(-1);
    const std::string edited = document(64);
    struct PreviewTimes {
        Timing cold;
        Timing edit;
    };
    const auto preview_times = [&](quorvello::math::BatchHelper helper) {
        std::vector<double> cold_wall, cold_cpu, edit_wall, edit_cpu;
        for (int round = 0; round < 5; ++round) {
            const MathEngine fresh(script, helper);
            PreviewMathCache cache;
            const Timing cold = measure([&] { preview(original, fresh, cache); }, 1);
            preview(edited, fresh, cache);
            preview(original, fresh, cache);
            const Timing edit = measure([&] { preview(edited, fresh, cache); }, 1);
            cold_wall.push_back(cold.wall);
            cold_cpu.push_back(cold.cpu);
            edit_wall.push_back(edit.wall);
            edit_cpu.push_back(edit.cpu);
        }
        return PreviewTimes{{median(cold_wall), median(cold_cpu)},
                            {median(edit_wall), median(edit_cpu)}};
    };
    const PreviewTimes two_threads = preview_times(quorvello::math::BatchHelper::WhenWarm);
    const PreviewTimes one_thread = preview_times(quorvello::math::BatchHelper::Never);
    const auto equations = quorvello::math::equations_in(original);
    const Timing batch = measure(
        [&] {
            for (const Equation &equation : equations) {
                (void)engine.svg(equation.tex, equation.display, 16);
            }
        },
        5);

    char path[] = "/tmp/math_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    std::string peer;
    if (fd >= 0) {
        ::close(fd);
        std::ofstream(path) << equations_json(equations);
        peer = run_peer(path);
        ::unlink(path);
    }

    print("load into a fresh context", load, "(goal <= 200)");
    print("warm svg, typical equation", warm_svg, "(goal <= 2)");
    print("warm preview_equation", warm_preview, "");
    print("warm equation_vector", warm_vector, "");
    print("warm equation_office", warm_office, "");
    print("128 equations, svg only, warm", batch, "");
    print("preview of 128 equations, cold", two_threads.cold, "(goal <= 1500)");
    print("preview after one edit", two_threads.edit, "(goal <= 150)");
    print("  same, cold, one thread only", one_thread.cold, "");
    print("  same, one edit, one thread only", one_thread.edit, "");
    std::printf("peer (node, same bundle): %s", peer.empty() ? "unavailable\n" : peer.c_str());
    std::printf("cores online: %ld; load average at the end: %s", ::sysconf(_SC_NPROCESSORS_ONLN),
                load_average().c_str());
    return 0;
}
