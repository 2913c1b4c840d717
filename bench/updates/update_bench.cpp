// The update facility's two costs: a check against a loopback HTTPS release server, and
// verifying a 100 MiB package's signature against `minisign -V` on the same file, in turns.
// Run by hand: build/bench/updates/update_bench [runs]
#include "bench/timing.h"
#include "host/updates/tests/minisign_tool.h"
#include "host/updates/updater.h"
#include "platform/tests/scoped_env.h"
#include "publisher/tests/loopback.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace quorvello;
using namespace std::chrono_literals;

constexpr std::size_t kPackageBytes = 100u * 1024 * 1024;

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    host::updates::testing::MinisignTool tool;
    platform::testing::TempFolder folder;

    // A 100 MiB package of varied bytes, signed by the real tool.
    std::string bytes(kPackageBytes, '\0');
    std::uint32_t state = 2463534242u;
    for (char &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    const auto package = folder.write("quorvello_0.6.0_amd64.deb", bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    const std::string signature = tool.sign(package, "version:0.6.0");
    const auto signature_file = folder.write("package.minisig", signature);
    const host::updates::ReleaseVersion version{0, 6, 0};

    // Verification, ours and the tool's taking turns so that both see the same load.
    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(bench::median_ms(1, [&] {
            if (!host::updates::verify_update_file(package, signature, tool.public_key_setting(),
                                                   version)) {
                std::fputs("our verification failed\n", stderr);
                std::exit(1);
            }
        }));
        peer.push_back(bench::median_ms(1, [&] {
            if (!tool.tool_verifies(package, signature_file)) {
                std::fputs("minisign -V failed\n", stderr);
                std::exit(1);
            }
        }));
    }
    const double ours_ms = median(ours);
    const double peer_ms = median(peer);
    std::printf("verify 100 MiB: ours %.1f ms, minisign -V %.1f ms, ratio %.2f (limit 1.50)\n",
                ours_ms, peer_ms, ours_ms / peer_ms);

    // A check: the manifest over a fresh TLS connection to a loopback server, each time.
    platform::testing::ScopedEnv trust("SSL_CERT_FILE",
                                       publisher::testing::TestCa::instance().ca_file.string());
    std::string manifest;
    publisher::testing::HttpsServer server([&](const publisher::testing::ReceivedRequest &) {
        return publisher::testing::http_answer(200, manifest);
    });
    manifest =
        nlohmann::json{
            {"version", "0.6.0"},
            {"notes", std::string(4000, 'n')},
            {"platforms",
             {{"linux-x86_64", {{"url", server.base() + "/q.deb"}, {"signature", signature}}}}}}
            .dump();
    auto settings = host::updates::default_update_settings();
    settings.endpoint = server.base() + "/updates/stable.json";
    settings.pubkey = tool.public_key_setting();
    host::updates::Updater updater(settings, {0, 5, 0});
    const auto checks = bench::samples_ms(runs * 3, [&] {
        const auto found = updater.check(15s);
        if (!found || !found->has_value()) {
            std::fputs("the check found nothing\n", stderr);
            std::exit(1);
        }
    });
    std::printf("check on loopback: median %.1f ms, slowest %.1f ms (limit 50 ms)\n",
                checks[checks.size() / 2], checks.back());
    return 0;
}
