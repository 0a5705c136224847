// ZubConnectService: answers the Wordlark clients' discovery requests while
// the console is not running (see ServiceProgram for the command line). The
// install switch writes the unit to the system's unit folder and asks
// systemctl; nothing in the environment redirects either.

#include "ServiceProgram.h"

int main(int argc, char *argv[])
{
    return ServiceProgram::run(argc, argv, ServiceProgram::UnitPlaces::system());
}
