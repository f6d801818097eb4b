// The registry scripts of both classes and the type library's registration,
// under HKEY_CLASSES_ROOT, pointing at this library's own file.
#pragma once

#include <platform/types.h>

HRESULT RegisterModule();
HRESULT UnregisterModule();
