// Program entry of kelvor.
#include "engine/Config.h"
#include "engine/Log.h"

#include <cstring>

namespace {

// The application name: "Kelvor", or app_name of the system configuration.
char szAppName[64] = "Kelvor";

} // namespace

int main(int argc, char** argv)
{
    LogCreate("kelvor.log");
    pSystemConfig = new CConfig("system.binary", 0, 0);
    char name[kConfigValueSize];
    if (pSystemConfig->GetString("application", "app_name", name)) {
        std::strncpy(szAppName, name, sizeof szAppName - 1);
        szAppName[sizeof szAppName - 1] = 0;
    }
    LogString("NAME_OF_THE_APP =", szAppName);
    return 0;
}
