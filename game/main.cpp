// Program entry of kelvor.
#include "engine/Log.h"

int main(int argc, char** argv)
{
    LogCreate("kelvor.log");
    return 0;
}
