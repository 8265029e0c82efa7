// The service's HTTP front alone, serving the 600-record benchmark road on a loopback port with its
// access log on standard error, for load generators outside this process (road_vs_nginx.py).
//
//     road_server <port> <file>   writes the road's /api/svgdata bytes to <file>, then serves until
//                                 ended

#include "road_fixture.hpp"

#include "shell/http_server.hpp"
#include "shell/routes.hpp"

#include "base/config.hpp"
#include "base/log.hpp"

#include <cstdio>
#include <fstream>
#include <string>

using namespace orvane;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: road_server <port> <file>\n", stderr);
        return 2;
    }
    setConfig(ServiceConfig{"BenchKeyBenchKeyBenchKey1", "s", "", ""});
    road::updateSvgData(bench::sixHundredRecords());
    std::ofstream(argv[2], std::ios::binary) << road::toJson(*road::publishedRoad()) << '\n';
    auto server = shell::listen("127.0.0.1", static_cast<std::uint16_t>(std::stoi(argv[1])), shell::buildRouteTable(),
                                shell::frontOptions());
    if (!server) {
        log::printf("%v", server.error());
        return 1;
    }
    log::printf("serving on %d", (*server)->port());
    (void)(*server)->serve();
    return 0;
}
