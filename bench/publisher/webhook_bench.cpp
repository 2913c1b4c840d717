// Median time of one signed Webhook delivery (run_next: lock, sending mark, signing, the HTTPS
// exchange with a loopback receiver, the history save) against the curl tool posting the same
// signed body to the same receiver.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "publisher/crypto.h"
#include "publisher/engine.h"
#include "publisher/tests/loopback.h"
#include "publisher/webhook.h"

namespace {

using namespace quorvello::publisher;
using namespace quorvello::publisher::testing;
using nlohmann::json;
using Steady = std::chrono::steady_clock;

// Odd, so median returns one real middle run.
constexpr int kRuns = 25;
// One secret serves three roles: the engine signs with it through the credentials, the loopback
// receiver checks signatures with it, and curl's requests are signed with it.
const std::string kSecret = "bench-signing-secret-0123456789abcdef-0123";

// Sorts a copy and returns the element at size/2; for 25 runs that is the 13th smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms_since(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

std::string article() {
    // Grows the article one paragraph at a time and stops at the first size of at least 8,192
    // bytes, so it can exceed 8 KiB by part of a paragraph.
    std::string markdown;
    for (int i = 0; markdown.size() < 8192; ++i) {
        markdown += "Paragraph " + std::to_string(i) +
                    " with *emphasis*, a [link](https://e.example/x) and plain text.\n\n";
    }
    return markdown;
}

/// Processor time of the calling thread (the engine and libcurl; not the receiver's thread).
double thread_cpu_ms() {
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so the receiver thread's work is
    // left out.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// Processor time of finished child processes.
double children_cpu_ms() {
    // RUSAGE_CHILDREN covers only children that have been waited for. std::system waits for its
    // shell, so each curl run is counted once it returns, with user and system time summed.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

int main() {
    // The temporary folder is the data directory for every request below.
    TempFolder scratch;
    HttpsServer server(
        [](const ReceivedRequest &request) { return platform_double(request, kSecret); });
    // SSL_CERT_FILE points certificate checks at the test CA. The proxy variables are removed so
    // requests go straight to the loopback receiver.
    setenv("SSL_CERT_FILE", TestCa::instance().ca_file.c_str(), 1);
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    // The engine's target and curl both post to this one endpoint.
    const std::string endpoint = server.base() + "/hook";
    const std::string markdown = article();
    const json target = {{"platform", "webhook"}, {"mode", "webhook"}, {"endpoint", endpoint}};

    std::vector<double> ours;
    std::vector<double> ours_cpu;
    // Each run submits a new job outside the timing, then times only run_next.
    for (int i = 0; i < kRuns; ++i) {
        const std::string id = "bench-" + std::to_string(i);
        const json submit = {{"op", "submit"},
                             {"submission",
                              {{"id", id},
                               {"title", "Bench"},
                               {"markdown", markdown},
                               {"targets", json::array({target})}}}};
        if (!handle_request(scratch.path(), submit, NetworkAccess::Allowed)) {
            std::fprintf(stderr, "submit failed\n");
            return 1;
        }
        // A real delivery needs confirmation, the webhook credential and a network mode; all three
        // are given here.
        const json run = {{"op", "run_next"},
                          {"id", id},
                          {"confirmed", true},
                          {"credentials", {{"webhook", kSecret}}},
                          {"network", {{"mode", "direct"}}}};
        const auto start = Steady::now();
        const double cpu_start = thread_cpu_ms();
        const auto job = handle_request(scratch.path(), run, NetworkAccess::Allowed);
        ours_cpu.push_back(thread_cpu_ms() - cpu_start);
        ours.push_back(ms_since(start));
        // Any run whose first delivery is not "accepted" stops the bench with code 1, printing
        // either that delivery or the request's error.
        if (!job || (*job)["deliveries"][0]["status"] != "accepted") {
            std::fprintf(stderr, "delivery not accepted: %s\n",
                         job ? (*job)["deliveries"][0].dump().c_str()
                             : job.error().message.c_str());
            return 1;
        }
        // Archiving keeps the history small, as the deliveries of a real session are.
        handle_request(scratch.path(), {{"op", "archive"}, {"id", id}}, NetworkAccess::Allowed);
    }

    // The same run_next without the exchange: what the history lock and saves cost alone.
    std::vector<double> local;
    // The same article and steps, but with a simulation target and an empty network object. The
    // difference from the first loop approximates the exchange alone; results here are not
    // checked.
    for (int i = 0; i < kRuns; ++i) {
        const std::string id = "local-" + std::to_string(i);
        json simulation = target;
        simulation["mode"] = "simulation";
        const json submit = {{"op", "submit"},
                             {"submission",
                              {{"id", id},
                               {"title", "Bench"},
                               {"markdown", markdown},
                               {"targets", json::array({simulation})}}}};
        handle_request(scratch.path(), submit, NetworkAccess::Allowed);
        const auto start = Steady::now();
        handle_request(scratch.path(),
                       {{"op", "run_next"}, {"id", id}, {"network", json::object()}},
                       NetworkAccess::Allowed);
        local.push_back(ms_since(start));
        handle_request(scratch.path(), {{"op", "archive"}, {"id", id}}, NetworkAccess::Allowed);
    }

    // The peer posts an equally large, equally signed body with the curl tool.
    const std::string body = json{
        {"content", {{"markdown", markdown}, {"title", "Bench"}}},
        {"event", "publication.requested"},
        {"idempotency_key", "peer-webhook"},
        {"job_id", "peer"},
        {"version", 1}}.dump();
    // Written once, so curl sends exactly these bytes through --data-binary.
    write_bytes(scratch.path() / "body.json", body);
    std::vector<double> peer;
    std::vector<double> peer_cpu;
    for (int i = 0; i < kRuns; ++i) {
        // A fresh timestamp per run; the signature covers secret, timestamp and body, computed by
        // the engine's webhook_signature.
        const std::string timestamp = std::to_string(std::time(nullptr));
        const std::string command =
            "curl -sS -o /dev/null --noproxy '*' --cacert '" + TestCa::instance().ca_file.string() +
            "' -H 'Content-Type: application/json' -H 'X-Quorvello-Timestamp: " + timestamp +
            "' -H 'X-Quorvello-Signature: " + webhook_signature(kSecret, timestamp, body) +
            "' -H 'Idempotency-Key: peer-webhook' --data-binary @'" +
            (scratch.path() / "body.json").string() + "' '" + endpoint + "'";
        // Timing covers the shell, curl's start-up, the TLS handshake and the post.
        const auto start = Steady::now();
        const double cpu_start = children_cpu_ms();
        // A non-zero status from the shell stops the bench with code 1.
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        peer_cpu.push_back(children_cpu_ms() - cpu_start);
        peer.push_back(ms_since(start));
    }
    const double ours_median = median(ours);
    const double peer_median = median(peer);
    std::printf("webhook delivery (run_next, %zu-byte article): median %.2f ms (goal <= 30 ms)\n",
                markdown.size(), ours_median);
    std::printf("  of which history lock and saves (simulation run_next): median %.2f ms\n",
                median(local));
    std::printf("curl tool posting the same signed body: median %.2f ms\n", peer_median);
    std::printf("ratio ours / curl: %.2f\n", ours_median / peer_median);
    // The processor ratio sets this thread's time against curl and its shell together.
    std::printf("processor time: ours %.2f ms (this thread), curl %.2f ms (tool and shell); "
                "ratio %.2f\n",
                median(ours_cpu), median(peer_cpu), median(ours_cpu) / median(peer_cpu));
    // Exit code 2 means the median delivery missed the 30 ms goal; earlier failures have already
    // returned 1.
    return ours_median <= 30.0 ? 0 : 2;
}
