// ZubConnectService for the tests of its install switch: the same program,
// with the unit folder and the systemctl program given as the first two
// arguments instead of the system's (an empty systemctl leaves that step
// out). Built for the tests only; the shipped program has no such seam.
//
// usage: service_with_unit_dir <unit folder> <systemctl> [service arguments]

#include "ServiceProgram.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <unit folder> <systemctl> [arguments]\n", argv[0]);
        return 2;
    }
    const ServiceProgram::UnitPlaces places{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
    // The service sees its own name and then its arguments.
    argv[2] = argv[0];
    int rest = argc - 2;
    return ServiceProgram::run(rest, argv + 2, places);
}
